/*
 * Scans the main text of a Word 97 document for two character codes and hands the images behind
 * them to a callback in text order. An inline code leads through the character's properties to a
 * descriptor in the Data stream. A drawn-object code leads through its anchor to a shape and then
 * to an entry of the picture store. The constructor locates the tables, read() drives both paths,
 * and they end in give(). The sets of places already seen and the byte budget last for one reader,
 * so duplicates are dropped across the whole document.
 */
#include "formats/doc_pictures.h"

#include <set>
#include <vector>

#include "formats/doc_blips.h"
#include "formats/doc_drawings.h"
#include "formats/doc_fkp.h"
#include "formats/doc_sprms.h"

namespace vellumor::formats::doc {

namespace {

constexpr std::uint8_t PICTURE = 0x01;
constexpr std::uint8_t DRAWN_OBJECT = 0x08;
constexpr std::uint16_t SHAPE_IN_PICTURE = 0x64;       // the picture is an inline shape
constexpr std::uint16_t SHAPE_FILE_IN_PICTURE = 0x66;  // the same, after a file name
constexpr std::uint64_t ANCHOR_SIZE = 26;              // FSPA

// Keeps references to the content and the callback and a plain pointer to the Data stream, so all
// of them must outlive the reader.
class PictureReader {
 public:
  PictureReader(const Content& content, ByteSource* data,
                const std::function<void(WordPicture, std::string_view)>& receive)
      : content_(content), data_(data), receive_(receive), drawings_(content) {
    const FcLcb bins = content.fib.character_bins;
    if (content.table_stream.holds(bins.fc, bins.lcb)) {
      characters_ = FormattedPages(FormattedPages::Kind::characters, content.fib,
                                   content.table_stream.slice(bins.fc, bins.lcb, "bin table"), *content.word_document);
    }
    const FcLcb anchors = content.fib.shape_anchors;
    // The table holds n + 1 positions of 4 bytes and n entries of 26, so its length is 4 + 30n: 64
    // bytes make two anchors. When the length does not fit, the count stays 0 and floating
    // pictures are skipped.
    if (anchors.lcb >= 4 && (anchors.lcb - 4) % (4 + ANCHOR_SIZE) == 0 &&
        content.table_stream.holds(anchors.fc, anchors.lcb)) {
      anchors_ = content.table_stream.slice(anchors.fc, anchors.lcb, "shape anchors");
      anchor_count_ = (anchors.lcb - 4) / (4 + ANCHOR_SIZE);
    }
    if (data != nullptr) data_budget_ = data->size();
  }

  void read() {
    // Inline pictures live in the Data stream, floating ones are anchored: without either the
    // text need not be read.
    if ((data_ == nullptr || data_->size() == 0) && anchor_count_ == 0) return;
    std::vector<std::uint8_t> buffer;
    for_each_text_chunk(content_, buffer,
                        [this](const Piece& piece, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count) {
                          const std::uint32_t width = piece.compressed ? 1 : 2;
                          for (std::uint32_t i = 0; i < count; ++i) {
                            const std::uint8_t low = bytes[i * width];
                            // In 16-bit text the high byte must be zero too, or a character such
                            // as U+0801, stored as 01 08, would pass for a picture.
                            if ((low != PICTURE && low != DRAWN_OBJECT) || (width == 2 && bytes[2 * i + 1] != 0)) continue;
                            if (low == PICTURE) {
                              // Properties are looked up by byte offset, anchors by character
                              // position. For the sixth character of a 16-bit piece with fc 1000
                              // and cp_begin 20, this passes 1010 and the other branch 25.
                              inline_picture(piece.fc + (offset + i) * width);
                            } else {
                              floating_picture(piece.cp_begin + offset + i);
                            }
                          }
                        });
  }

 private:
  void inline_picture(std::uint32_t fc) {
    const std::optional<Bytes> properties = characters_.properties_at(fc);
    if (!properties || data_ == nullptr) return;
    // Optional because offset 0 is a valid location and must differ from having none.
    std::optional<std::uint32_t> location;
    bool form_data = false;
    for_each_sprm(*properties, true, [&](std::uint16_t opcode, const Bytes& operand) {
      // The walk goes on to the end, so a later location replaces an earlier one.
      if (opcode == sprm::CHARACTER_PICTURE_LOCATION && operand.size() == 4) location = operand.u32(0, "character properties");
      if (opcode == sprm::CHARACTER_DATA && operand.size() == 1 && operand.data()[0] != 0) form_data = true;
      return true;
    });
    // The location is recorded last, only once the character is known to show a picture, and
    // before the read, so a damaged descriptor is not tried again.
    if (!location || form_data || !seen_locations_.insert(*location).second) return;
    const std::vector<std::uint8_t> picture = read_data(*location);
    if (!picture.empty()) inline_blips(Bytes(picture), inline_picture_source(*location));
  }

  // The picture descriptor at offset of the Data stream, its own length long; empty when damaged.
  // Real descriptors do not overlap, so all of them together are no longer than the stream: past
  // that, descriptors that claim the same bytes over and over are not read.
  std::vector<std::uint8_t> read_data(std::uint64_t offset) {
    // Four bytes of length, then the two bytes of header size that inline_blips reads at offset 4.
    std::vector<std::uint8_t> head(6);
    if (offset >= data_->size() || data_->read_at(offset, head) != head.size()) return {};
    const std::uint64_t length = Bytes(head).u32(0, "picture");
    // The offset was checked against the stream size above, so the subtraction cannot wrap. With a
    // 1000-byte stream, a first descriptor of 600 leaves a budget of 400 and a second of 600 is
    // refused before its buffer is allocated.
    if (length < 6 || length > data_->size() - offset || length > data_budget_) return {};
    data_budget_ -= length;
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(length));
    if (data_->read_at(offset, picture) != picture.size()) return {};
    return picture;
  }

  void inline_blips(const Bytes& picture, const std::string& source) {
    const std::uint64_t header_size = picture.u16(4, "picture");
    // read_data promises only 6 bytes, and the mapping needs 8.
    if (!picture.holds(header_size, 0) || picture.size() < 8) return;
    const std::uint16_t mapping = picture.u16(6, "picture");
    std::uint64_t position = header_size;
    if (mapping == SHAPE_FILE_IN_PICTURE) {
      if (!picture.holds(position, 1)) return;
      // Skips the length byte and the name: a header of 68 bytes and a name of 12 put the first
      // record at 81.
      position += 1ull + picture.u8(position, "picture");
    } else if (mapping != SHAPE_IN_PICTURE) {
      return;  // a bare metafile of an older Word, which no viewer opens as it is stored
    }
    // The shape, then the store entries of the pictures it shows.
    while (position < picture.size()) {
      const std::optional<RecordHeader> header = record_header(picture, position);
      if (!header) return;
      const Bytes record = picture.slice(position, 8ull + header->length, "picture");
      // A store entry wraps its image, so the image is cut out first. Records other than the shape
      // itself go to blip_picture whole.
      if (header->type == BLIP_STORE_ENTRY) {
        const std::optional<BlipPlace> place = blip_place(record);
        if (place && place->embedded) give(blip_picture(record.slice(place->offset, place->length, "picture")), source);
      } else if (header->type != SHAPE_CONTAINER) {
        give(blip_picture(record), source);
      }
      position += 8ull + header->length;
    }
  }

  void floating_picture(std::uint32_t cp) {
    if (anchor_count_ == 0) return;
    // The anchor at exactly this character position.
    std::size_t low = 0;
    // Finds the first anchor not before cp, which relies on the positions being in ascending
    // order.
    std::size_t high = anchor_count_;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (anchors_.u32(4 * middle, "shape anchors") < cp) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    if (low >= anchor_count_ || anchors_.u32(4 * low, "shape anchors") != cp) return;
    // The entries start after the n + 1 positions, each with its shape id in the first four bytes.
    // With two anchors the second id is at 12 + 26 = 38.
    const std::uint32_t shape_id = anchors_.u32(4 * (anchor_count_ + 1) + ANCHOR_SIZE * low, "shape anchors");
    const std::uint32_t index = drawings_.picture_of_shape(shape_id);
    // Index 0 means the shape has no picture. Two shapes may share a store entry, which is then
    // given once.
    if (index == 0 || !seen_store_entries_.insert(index).second) return;
    if (const std::optional<std::vector<std::uint8_t>> blip = drawings_.blip(index)) {
      give(blip_picture(Bytes(*blip)), floating_picture_source(index));
    }
  }

  void give(std::optional<WordPicture> picture, std::string_view source) {
    if (picture) receive_(std::move(*picture), source);
  }

  const Content& content_;
  ByteSource* data_;
  const std::function<void(WordPicture, std::string_view)>& receive_;
  Drawings drawings_;
  FormattedPages characters_;
  Bytes anchors_;
  std::size_t anchor_count_ = 0;
  // Bytes of the Data stream that descriptors may still claim; read_data lowers it before reading
  // the body.
  std::uint64_t data_budget_ = 0;
  std::set<std::uint32_t> seen_locations_;
  std::set<std::uint32_t> seen_store_entries_;
};

}  // namespace

// The prefix keeps offsets and store indexes apart: "data:3" and "store:3" are different pictures.
std::string inline_picture_source(std::uint32_t location) { return "data:" + std::to_string(location); }

std::string floating_picture_source(std::uint32_t store_index) { return "store:" + std::to_string(store_index); }

void read_pictures(const Content& content, ByteSource* data,
                   const std::function<void(WordPicture, std::string_view)>& receive) {
  // Word 6/95 kept pictures in a form of their own, not read here.
  if (!content.fib.word97) return;
  PictureReader(content, data, receive).read();
}

}  // namespace vellumor::formats::doc
