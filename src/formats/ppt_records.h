#pragma once
// The record layer of a PowerPoint 97-2003 document stream. Every record starts with an 8-byte
// header (version and instance packed in one 16-bit word, the type, the body's length); a
// container's body is its children laid end to end. The OfficeArt drawing records inside a slide
// use the same header, so one reader serves both.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vellumor::formats {
class ByteSource;
}  // namespace vellumor::formats

namespace vellumor::formats::ppt {

using Bytes = std::span<const std::uint8_t>;

namespace record_type {
inline constexpr std::uint16_t kDocument = 0x03E8;
inline constexpr std::uint16_t kSlide = 0x03EE;
inline constexpr std::uint16_t kSlideAtom = 0x03EF;
inline constexpr std::uint16_t kNotes = 0x03F0;
inline constexpr std::uint16_t kNotesAtom = 0x03F1;
inline constexpr std::uint16_t kSlidePersistAtom = 0x03F3;
inline constexpr std::uint16_t kDrawing = 0x040C;
inline constexpr std::uint16_t kPlaceholderAtom = 0x0BC3;
inline constexpr std::uint16_t kOutlineTextRefAtom = 0x0F9E;
inline constexpr std::uint16_t kTextHeaderAtom = 0x0F9F;
inline constexpr std::uint16_t kTextCharsAtom = 0x0FA0;
inline constexpr std::uint16_t kTextBytesAtom = 0x0FA8;
inline constexpr std::uint16_t kSlideListWithText = 0x0FF0;
inline constexpr std::uint16_t kUserEditAtom = 0x0FF5;
inline constexpr std::uint16_t kCurrentUserAtom = 0x0FF6;
inline constexpr std::uint16_t kPersistDirectoryAtom = 0x1772;
inline constexpr std::uint16_t kCryptSession = 0x2F14;
// OfficeArt records of a slide's drawing.
inline constexpr std::uint16_t kDrawingContainer = 0xF002;
inline constexpr std::uint16_t kGroupContainer = 0xF003;
inline constexpr std::uint16_t kShapeContainer = 0xF004;
inline constexpr std::uint16_t kShapeAtom = 0xF00A;
inline constexpr std::uint16_t kShapeOptions = 0xF00B;
inline constexpr std::uint16_t kTertiaryShapeOptions = 0xF122;
inline constexpr std::uint16_t kClientTextbox = 0xF00D;
inline constexpr std::uint16_t kChildAnchor = 0xF00F;
inline constexpr std::uint16_t kClientData = 0xF011;
}  // namespace record_type

inline constexpr std::size_t kHeaderSize = 8;

struct RecordHeader {
  std::uint16_t version = 0;
  std::uint16_t instance = 0;
  std::uint16_t type = 0;
  std::uint32_t length = 0;
};

// Little-endian fields; the caller has checked that they lie inside the bytes.
inline std::uint16_t u16_at(Bytes bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
inline std::uint32_t u32_at(Bytes bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// The header at the start of the bytes, which hold at least kHeaderSize.
RecordHeader header_of(Bytes bytes);

struct Record {
  RecordHeader header;
  Bytes body;
  std::size_t offset = 0;  // of the header, within the range the cursor walks
};

// The records laid end to end in a range, in order. A record that runs past the range ends the
// walk: what follows it cannot be found, and what precedes it is still good.
class RecordCursor {
 public:
  explicit RecordCursor(Bytes bytes) : bytes_(bytes) {}
  std::optional<Record> next();
  // Where the next record would start.
  std::size_t offset() const { return offset_; }

 private:
  Bytes bytes_;
  std::size_t offset_ = 0;
};

// The first child of the type in a container's body.
std::optional<Record> first_child(Bytes body, std::uint16_t type);

// The document stream, read by offset. Every read is checked against the stream's size and a
// failure of the container below becomes PptError. Small reads go through a few windows of the
// stream held in memory: the container below pays for every read however small, and slides in
// order read forward through the slides' records and, apart from them, through the notes'.
class DocumentStream {
 public:
  explicit DocumentStream(ByteSource& source);
  std::uint64_t size() const { return size_; }
  // The header at the offset, or nothing when fewer than kHeaderSize bytes are left there.
  std::optional<RecordHeader> header_at(std::uint64_t offset) const;
  // The body of the record whose header is at the offset, cut at the stream's end (a truncated
  // file keeps what it has).
  std::vector<std::uint8_t> body_at(std::uint64_t offset, const RecordHeader& header) const;
  // Exactly the bytes asked for; throws PptError when they are not all there.
  std::vector<std::uint8_t> read(std::uint64_t offset, std::uint64_t length) const;

 private:
  struct Window {
    std::uint64_t start = 0;
    std::vector<std::uint8_t> bytes;
    std::uint64_t last_use = 0;
  };
  void read_through_windows(std::uint64_t offset, std::span<std::uint8_t> bytes) const;
  void read_source(std::uint64_t offset, std::span<std::uint8_t> bytes) const;

  ByteSource& source_;
  std::uint64_t size_;
  mutable std::array<Window, 4> windows_;
  mutable std::uint64_t uses_ = 0;
};

}  // namespace vellumor::formats::ppt
