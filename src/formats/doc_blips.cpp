#include "formats/doc_blips.h"

#include <libdeflate.h>

#include <memory>
#include <string>

namespace vellumor::formats::doc {

namespace {

constexpr const char* DRAWING = "drawing record";

// A metafile inflates to what its header says, within the ratio deflate can reach: a header that
// claims more is damage and allocates nothing.
constexpr std::uint64_t MAX_INFLATE_RATIO = 1032;
constexpr std::uint64_t MAX_PICTURE_SIZE = 256ull << 20;

struct DecompressorFree {
  void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

std::string as_string(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

bool starts_with(const Bytes& bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.data(),
                                                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The bytes tell the kind more surely than the record does: Word stores a GIF under the PNG type.
std::string sniffed_type(const Bytes& bytes) {
  if (starts_with(bytes, "\x89PNG")) return "image/png";
  if (starts_with(bytes, "\xFF\xD8\xFF")) return "image/jpeg";
  if (starts_with(bytes, "GIF8")) return "image/gif";
  if (starts_with(bytes, "BM")) return "image/bmp";
  if (starts_with(bytes, std::string_view("II*\0", 4)) || starts_with(bytes, std::string_view("MM\0*", 4))) return "image/tiff";
  return {};
}

// A device-independent bitmap as a .bmp file: the file header says where the pixels start, after
// the info header and the colour table.
std::optional<WordPicture> bitmap_file(const Bytes& dib) {
  if (dib.size() < 40) return std::nullopt;
  const std::uint32_t header_size = dib.u32(0, DRAWING);
  if (header_size < 12 || header_size > dib.size()) return std::nullopt;
  std::uint64_t palette = 0;
  if (header_size >= 40) {
    const std::uint16_t bits = dib.u16(14, DRAWING);
    const std::uint32_t compression = dib.u32(16, DRAWING);
    const std::uint32_t colours = dib.u32(32, DRAWING);
    palette = 4ull * (colours != 0 ? colours : (bits <= 8 ? (1u << bits) : 0));
    if (header_size == 40 && (compression == 3 || compression == 6)) palette += compression == 3 ? 12 : 16;
  } else {
    const std::uint16_t bits = dib.u16(10, DRAWING);
    palette = bits <= 8 ? 3ull * (1u << bits) : 0;
  }
  const std::uint64_t pixels = 14 + header_size + palette;
  const std::uint64_t file_size = 14 + dib.size();
  if (pixels > file_size) return std::nullopt;
  std::string file = "BM";
  for (const std::uint64_t value : {file_size, std::uint64_t{0}, pixels}) {
    for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
  file += as_string(dib);
  return WordPicture{std::move(file), "image/bmp"};
}

std::optional<WordPicture> metafile(const Bytes& body, std::uint16_t type) {
  // A 34-byte header: the inflated size, bounds, size in EMUs, the stored size, the compression.
  if (body.size() < 34) return std::nullopt;
  const std::uint64_t inflated_size = body.u32(0, DRAWING);
  const std::uint64_t stored_size = body.u32(28, DRAWING);
  const std::uint8_t compression = body.u8(32, DRAWING);
  if (!body.holds(34, stored_size)) return std::nullopt;
  const Bytes stored = body.slice(34, stored_size, DRAWING);
  const char* content_type = type == 0xF01A ? "image/x-emf" : (type == 0xF01B ? "image/x-wmf" : "image/x-pict");
  if (compression == 0xFE) return WordPicture{as_string(stored), content_type};
  if (compression != 0 || inflated_size == 0 || inflated_size > MAX_PICTURE_SIZE ||
      inflated_size > stored_size * MAX_INFLATE_RATIO) {
    return std::nullopt;
  }
  const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) return std::nullopt;
  std::string inflated(static_cast<std::size_t>(inflated_size), '\0');
  std::size_t actual = 0;
  const libdeflate_result result = libdeflate_zlib_decompress(decompressor.get(), stored.data(), stored.size(),
                                                              inflated.data(), inflated.size(), &actual);
  if (result != LIBDEFLATE_SUCCESS && result != LIBDEFLATE_SHORT_OUTPUT) return std::nullopt;
  inflated.resize(actual);
  return WordPicture{std::move(inflated), content_type};
}

}  // namespace

std::optional<RecordHeader> record_header(const Bytes& bytes, std::uint64_t offset) {
  if (!bytes.holds(offset, 8)) return std::nullopt;
  RecordHeader header;
  const std::uint16_t version_instance = bytes.u16(offset, DRAWING);
  header.version = version_instance & 0x000F;
  header.instance = static_cast<std::uint16_t>(version_instance >> 4);
  header.type = bytes.u16(offset + 2, DRAWING);
  header.length = bytes.u32(offset + 4, DRAWING);
  if (!bytes.holds(offset + 8, header.length)) return std::nullopt;
  return header;
}

std::optional<WordPicture> blip_picture(const Bytes& record) {
  const std::optional<RecordHeader> header = record_header(record, 0);
  if (!header || header->type < 0xF018 || header->type > 0xF117) return std::nullopt;
  const Bytes body = record.slice(8, header->length, DRAWING);
  // Each kind has two instance numbers, the odd one for a record that keeps a second identifier.
  const std::uint64_t identifiers = (header->instance & 1) != 0 ? 32 : 16;
  switch (header->type) {
    case 0xF01A:  // EMF
    case 0xF01B:  // WMF
    case 0xF01C:  // PICT
      if (!body.holds(identifiers, 0)) return std::nullopt;
      return metafile(body.tail(identifiers, DRAWING), header->type);
    case 0xF01D:  // JPEG
    case 0xF01E:  // PNG
    case 0xF01F:  // DIB
    case 0xF029:  // TIFF
    case 0xF02A: {  // JPEG in CMYK
      if (!body.holds(identifiers + 1, 0)) return std::nullopt;
      const Bytes image = body.tail(identifiers + 1, DRAWING);
      if (image.empty()) return std::nullopt;
      std::string content_type = sniffed_type(image);
      if (header->type == 0xF01F && content_type.empty()) return bitmap_file(image);
      if (content_type.empty()) {
        content_type = header->type == 0xF01E ? "image/png" : (header->type == 0xF029 ? "image/tiff" : "image/jpeg");
      }
      return WordPicture{as_string(image), std::move(content_type)};
    }
    default:
      return std::nullopt;
  }
}

std::optional<BlipPlace> blip_place(const Bytes& entry) {
  const std::optional<RecordHeader> header = record_header(entry, 0);
  // The entry's fixed part: two blip types, an identifier, a tag, the size, the reference count,
  // the delay offset, then a name length and the name.
  constexpr std::uint64_t FIXED = 36;
  if (!header || header->type != BLIP_STORE_ENTRY || header->length < FIXED) return std::nullopt;
  const std::uint64_t size = entry.u32(8 + 20, DRAWING);
  const std::uint64_t delay_offset = entry.u32(8 + 28, DRAWING);
  const std::uint64_t name_length = entry.u8(8 + 33, DRAWING);
  const std::uint64_t embedded_at = 8 + FIXED + name_length;
  if (8ull + header->length > embedded_at) {
    return BlipPlace{true, embedded_at, 8ull + header->length - embedded_at};
  }
  if (size == 0) return std::nullopt;
  return BlipPlace{false, delay_offset, size};
}

}  // namespace vellumor::formats::doc
