#include "formats/doc_drawings.h"

#include "formats/doc_blips.h"

namespace vellumor::formats::doc {

namespace {

constexpr std::uint16_t BLIP_STORE = 0xF001;
constexpr std::uint16_t SHAPE = 0xF00A;
constexpr std::uint16_t SHAPE_OPTIONS = 0xF00B;
constexpr std::uint16_t PICTURE_PROPERTY = 0x0104;  // pib
constexpr std::uint16_t PROPERTY_IS_BLIP = 0x4000;
// Groups nest shapes in groups; real drawings stay a few levels deep.
constexpr int MAX_DEPTH = 16;

bool is_drawing_record(std::uint16_t type) { return type >= 0xF000 && type <= 0xF3FF; }

}  // namespace

Drawings::Drawings(const Content& content) : delay_(content.word_document.get()) {
  const FcLcb place = content.fib.drawings;
  if (!content.fib.word97 || place.lcb == 0 || !content.table_stream.holds(place.fc, place.lcb)) return;
  const Bytes drawings = content.table_stream.slice(place.fc, place.lcb, "drawing group");
  // The group's container, then each drawing's container after a byte that says whose it is
  // (the main text's or the headers').
  std::uint64_t position = 0;
  while (position < drawings.size()) {
    const std::optional<RecordHeader> header = record_header(drawings, position);
    if (!header || !header->is_container() || !is_drawing_record(header->type)) {
      ++position;
      continue;
    }
    read_records(drawings, position + 8, position + 8 + header->length, header->type, 0);
    position += 8ull + header->length;
  }
}

void Drawings::read_records(const Bytes& bytes, std::uint64_t begin, std::uint64_t end, std::uint16_t parent,
                            int depth) {
  if (depth > MAX_DEPTH) return;
  if (parent == SHAPE_CONTAINER) read_shape(bytes, begin, end);
  std::uint64_t position = begin;
  while (position + 8 <= end) {
    const std::optional<RecordHeader> header = record_header(bytes, position);
    if (!header || position + 8 + header->length > end) return;
    if (parent == BLIP_STORE && header->type == BLIP_STORE_ENTRY) {
      store_.push_back(bytes.slice(position, 8ull + header->length, "blip store"));
    } else if (header->is_container()) {
      read_records(bytes, position + 8, position + 8 + header->length, header->type, depth + 1);
    }
    position += 8ull + header->length;
  }
}

void Drawings::read_shape(const Bytes& bytes, std::uint64_t begin, std::uint64_t end) {
  std::optional<std::uint32_t> shape_id;
  std::uint32_t picture = 0;
  std::uint64_t position = begin;
  while (position + 8 <= end) {
    const std::optional<RecordHeader> header = record_header(bytes, position);
    if (!header || position + 8 + header->length > end) break;
    const std::uint64_t body = position + 8;
    if (header->type == SHAPE && header->length >= 4) {
      shape_id = bytes.u32(body, "shape");
    } else if (header->type == SHAPE_OPTIONS) {
      // instance properties of 6 bytes each: an id with flags, then a value
      for (std::uint64_t i = 0; i < header->instance && 6 * (i + 1) <= header->length; ++i) {
        const std::uint16_t id = bytes.u16(body + 6 * i, "shape options");
        if ((id & 0x3FFF) == PICTURE_PROPERTY && (id & PROPERTY_IS_BLIP) != 0) picture = bytes.u32(body + 6 * i + 2, "shape options");
      }
    }
    position = body + header->length;
  }
  if (shape_id && picture != 0) pictures_by_shape_[*shape_id] = picture;
}

std::uint32_t Drawings::picture_of_shape(std::uint32_t shape_id) const {
  const auto found = pictures_by_shape_.find(shape_id);
  return found == pictures_by_shape_.end() ? 0 : found->second;
}

std::optional<std::vector<std::uint8_t>> Drawings::blip(std::uint32_t index) const {
  if (index == 0 || index > store_.size()) return std::nullopt;
  const Bytes& entry = store_[index - 1];
  const std::optional<BlipPlace> place = blip_place(entry);
  if (!place) return std::nullopt;
  if (place->embedded) {
    const Bytes blip = entry.slice(place->offset, place->length, "blip");
    return std::vector<std::uint8_t>(blip.data(), blip.data() + blip.size());
  }
  if (delay_ == nullptr || place->offset > delay_->size() || place->length > delay_->size() - place->offset) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> blip(static_cast<std::size_t>(place->length));
  if (delay_->read_at(place->offset, blip) != blip.size()) return std::nullopt;
  return blip;
}

}  // namespace vellumor::formats::doc
