#pragma once
// Office drawing records (the record header every drawing structure starts with) and the
// pictures ("blips") they store, turned into files a viewer opens: a device-independent bitmap
// gets its file header, a compressed metafile is inflated.

#include <cstdint>
#include <optional>

#include "formats/doc_bytes.h"
#include "formats/word_body.h"

namespace vellumor::formats::doc {

struct RecordHeader {
  std::uint16_t version = 0;   // 0xF: a container of further records
  std::uint16_t instance = 0;
  std::uint16_t type = 0;
  std::uint32_t length = 0;    // of the body after the 8-byte header

  bool is_container() const { return version == 0xF; }
};

constexpr std::uint16_t SHAPE_CONTAINER = 0xF004;
constexpr std::uint16_t BLIP_STORE_ENTRY = 0xF007;  // FBSE

// The header at offset, or nothing when it or its body would run past the end.
std::optional<RecordHeader> record_header(const Bytes& bytes, std::uint64_t offset);

// The picture of a blip record (header included); nothing for a damaged one or a kind of picture
// that is no file of its own.
std::optional<WordPicture> blip_picture(const Bytes& record);

// Where the blip of a blip store entry is: inside the entry, or at an offset of the stream that
// holds delayed blips. The entry is its record, header included.
struct BlipPlace {
  bool embedded = false;
  std::uint64_t offset = 0;  // embedded: within the entry; else within the delay stream
  std::uint64_t length = 0;
};
std::optional<BlipPlace> blip_place(const Bytes& entry);

}  // namespace vellumor::formats::doc
