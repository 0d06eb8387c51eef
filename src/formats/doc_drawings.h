#pragma once
// The drawing group of a .doc (the table stream's office drawing content): which picture of the
// blip store each shape shows, and where that picture's bytes are.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "formats/doc_bytes.h"
#include "formats/doc_content.h"

namespace vellumor::formats::doc {

class Drawings {
 public:
  // A drawing group that cannot be read gives no shapes: the text's pictures are then inline ones only.
  explicit Drawings(const Content& content);

  // The blip store index (1-based) of the picture the shape shows; 0 when it shows none.
  std::uint32_t picture_of_shape(std::uint32_t shape_id) const;

  // The blip record of a store entry: inside the store, or in the WordDocument stream for a
  // delayed one. Nothing for an entry that is missing or points outside.
  std::optional<std::vector<std::uint8_t>> blip(std::uint32_t index) const;

 private:
  void read_records(const Bytes& bytes, std::uint64_t begin, std::uint64_t end, std::uint16_t parent, int depth);
  void read_shape(const Bytes& bytes, std::uint64_t begin, std::uint64_t end);

  ByteSource* delay_;
  std::vector<Bytes> store_;
  std::unordered_map<std::uint32_t, std::uint32_t> pictures_by_shape_;
};

}  // namespace vellumor::formats::doc
