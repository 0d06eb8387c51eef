/*
 * Feeds hand-built picture records to blip_picture and checks the content type and the file bytes
 * that come out. record adds the header that goes before a body, metafile wraps stored data in the
 * header of a metafile, and zlib deflates the data where a case needs it. One table holds the good
 * and the damaged records, and picture_of turns each string into the byte span the reader takes.
 */
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <optional>

#include "formats/doc_blips.h"
#include "formats/xls_fixture.h"

namespace vellumor {
namespace {

using formats::WordPicture;
using formats::doc::blip_picture;
using formats::doc::Bytes;
using testing::u16le;
using testing::u32le;
using testing::u8le;

// The header is 8 bytes: instance and version share the first 16 bits, then come the type and the
// body's length. The shift leaves the low four version bits zero, so instance 0x6E0 is stored as
// 0x6E00.
std::string record(std::uint16_t instance, std::uint16_t type, const std::string& body) {
  return u16le(static_cast<std::uint16_t>(instance << 4)) + u16le(type) + u32le(static_cast<std::uint32_t>(body.size())) + body;
}

std::optional<WordPicture> picture_of(const std::string& bytes) {
  return blip_picture(Bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

std::string zlib(const std::string& bytes) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  // The buffer starts at the worst-case size and is then cut to the length the compressor reports,
  // so no padding follows the stream.
  std::string out(libdeflate_zlib_compress_bound(compressor, bytes.size()), '\0');
  out.resize(libdeflate_zlib_compress(compressor, bytes.data(), bytes.size(), out.data(), out.size()));
  libdeflate_free_compressor(compressor);
  return out;
}

// The 34-byte header of a stored metafile: sizes, bounds, compression.
std::string metafile(const std::string& stored, std::uint32_t inflated_size, std::uint8_t compression) {
  // The 16 bytes of 'u' are the identifier ahead of the 34-byte header. The inflated size is
  // passed apart from the stored data so that a case can make the two disagree.
  return std::string(16, 'u') + u32le(inflated_size) + std::string(16, '\0') + std::string(8, '\0') +
         u32le(static_cast<std::uint32_t>(stored.size())) + u8le(compression) + u8le(0xFE) + stored;
}

struct BlipCase {
  const char* what;
  std::string record;
  std::string content_type;  // empty: no picture
  std::string bytes;
};

TEST(DocBlips, StoredPicturesBecomeFilesOfTheirKind) {
  const std::string png = "\x89PNG\r\n\x1A\n rest of a png";
  const std::string jpeg = "\xFF\xD8\xFF\xE0 rest of a jpeg";
  const std::string gif = "GIF89a rest of a gif";
  const std::string emf = std::string(" EMF", 4) + std::string(60, 'e');
  // A 2 x 1 bitmap of 24 bits: 40-byte header, then one row of 6 bytes padded to 8.
  const std::string dib = u32le(40) + u32le(2) + u32le(1) + u16le(1) + u16le(24) + u32le(0) + u32le(8) +
                          std::string(16, '\0') + std::string(8, 'p');
  // The file header takes 14 bytes, so the pixels start at 14 + 40 = 54 and the whole file is 14 +
  // 48 = 62 bytes long.
  const std::string bmp = "BM" + u32le(14 + static_cast<std::uint32_t>(dib.size())) + u32le(0) + u32le(54) + dib;
  // Instance 0x46B carries 32 identifier bytes where the other bitmaps carry 16, and one more byte
  // precedes the image in both. The record cut to 20 bytes keeps its header but only 12 bytes of
  // the body it announces.
  const std::vector<BlipCase> cases = {
      {"PNG", record(0x6E0, 0xF01E, std::string(16, 'u') + u8le(0xFF) + png), "image/png", png},
      {"JPEG keeping a second identifier", record(0x46B, 0xF01D, std::string(32, 'u') + u8le(0xFF) + jpeg),
       "image/jpeg", jpeg},
      {"a GIF stored as PNG", record(0x6E0, 0xF01E, std::string(16, 'u') + u8le(0xFF) + gif), "image/gif", gif},
      {"a bitmap gets its file header", record(0x7A8, 0xF01F, std::string(16, 'u') + u8le(0xFF) + dib), "image/bmp", bmp},
      {"a deflated EMF is inflated", record(0x3D4, 0xF01A, metafile(zlib(emf), static_cast<std::uint32_t>(emf.size()), 0)),
       "image/x-emf", emf},
      {"a WMF kept as it is", record(0x216, 0xF01B, metafile("wmf bytes", 9, 0xFE)), "image/x-wmf", "wmf bytes"},
      {"a metafile claiming more than deflate can give", record(0x3D4, 0xF01A, metafile(zlib(emf), 0x7FFFFFFF, 0)), "", ""},
      {"a metafile whose data is no deflate stream", record(0x3D4, 0xF01A, metafile("not deflate", 100, 0)), "", ""},
      {"a record longer than its bytes", record(0x6E0, 0xF01E, std::string(16, 'u') + u8le(0xFF) + png).substr(0, 20), "", ""},
      {"a record with no image after its identifier", record(0x6E0, 0xF01E, std::string(16, 'u') + u8le(0xFF)), "", ""},
      {"a record of no picture kind", record(0, 0xF00B, std::string(24, 'x')), "", ""},
  };
  for (const BlipCase& c : cases) {
    const std::optional<WordPicture> picture = picture_of(c.record);
    if (c.content_type.empty()) {
      EXPECT_FALSE(picture.has_value()) << c.what;
      continue;
    }
    ASSERT_TRUE(picture.has_value()) << c.what;
    EXPECT_EQ(picture->content_type, c.content_type) << c.what;
    EXPECT_EQ(picture->bytes, c.bytes) << c.what;
  }
}

}  // namespace
}  // namespace vellumor
