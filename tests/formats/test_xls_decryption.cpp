/*
 * Checks that XlsWorkbook opens workbooks sealed with Excel's default password and refuses those
 * sealed otherwise. One test reads a saved file; the XOR and RC4 CryptoAPI tests build a plain
 * record stream holding a FILEPASS record, encrypt it here and pass it to from_bytes. Encryption
 * has to be the last step before the container is made, because FILEPASS marks where it begins and
 * the record positions feed into it. The refused cases need no encryption, as the FILEPASS record
 * alone decides.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "formats/gsf_library.h"
#include "formats/rc4_cipher.h"
#include "formats/xls_decryption.h"
#include "formats/xls_fixture.h"
#include "formats/xls_workbook.h"
#include "support/repository_fixtures.h"

namespace vellumor {
namespace {

using testing::biff_record;
using testing::u16le;
using testing::u32le;
using testing::XlsFixture;

// No test hands a password to the reader, so a workbook sealed with this one opens only if the
// reader tries it by itself.
constexpr const char* kDefaultPassword = "VelvetSweatshop";

// Collects the first sheet by position. The text arrives as a view and is copied, so the map does
// not depend on the reader's buffers.
std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> cells_of(XlsWorkbook& workbook) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> cells;
  workbook.read_cells(0, [&](std::uint32_t row, std::uint32_t column, std::string_view text) {
    cells[{row, column}] = std::string(text);
  });
  return cells;
}

// Gives the refusal's text, or "opened", which matches no expected reason and so fails the
// comparison with a readable message.
std::string open_failure(const std::string& bytes) {
  try {
    XlsWorkbook::from_bytes(bytes);
  } catch (const SpreadsheetError& error) {
    return error.what();
  }
  return "opened";
}

// The bodies of these record types are not encrypted, yet they still take up room in the stream:
// the ciphers below work from stream offsets, not from a count of encrypted bytes.
bool stays_plain(std::uint16_t type) {
  return type == 0x0809 || type == 0x002F || type == 0x0194 || type == 0x0195 || type == 0x00E1 || type == 0x0196 ||
         type == 0x0138;
}

// Encrypts every record after FILEPASS as Excel does: record headers, the plain records and the
// sheet positions in BOUNDSHEET stay readable. encrypt(body offset, body) works in place.
std::string encrypt_records(std::string stream,
                            const std::function<void(std::uint64_t, std::span<std::uint8_t>)>& encrypt) {
  bool after_filepass = false;
  for (std::size_t at = 0; at + 4 <= stream.size();) {
    const auto* header = reinterpret_cast<const std::uint8_t*>(stream.data() + at);
    const auto type = static_cast<std::uint16_t>(header[0] | (header[1] << 8));
    const std::size_t length = static_cast<std::size_t>(header[2] | (header[3] << 8));
    if (after_filepass && !stays_plain(type)) {
      std::span<std::uint8_t> body(reinterpret_cast<std::uint8_t*>(stream.data() + at + 4), length);
      // A BOUNDSHEET body starts with the four-byte position of its sheet. The cipher runs over
      // the whole body to keep its place, then the plain position is put back. For other types
      // nothing is kept and the replace changes nothing.
      std::string kept(stream, at + 4, type == 0x0085 ? 4 : 0);
      encrypt(at + 4, body);
      stream.replace(at + 4, kept.size(), kept);
    }
    // Set after the check above, so encryption starts with the record that follows FILEPASS.
    if (type == 0x002F) after_filepass = true;
    at += 4 + length;
  }
  return stream;
}

// Hashes the parts as if they were joined. Lengths are passed explicitly, so zero bytes inside a
// part count, which the UTF-16 password needs.
std::string sha1(std::initializer_list<std::string> parts) {
  const auto& glib = formats::gsf_library();
  GChecksum* checksum = glib.checksum_new(G_CHECKSUM_SHA1);
  for (const auto& part : parts) {
    glib.checksum_update(checksum, reinterpret_cast<const guchar*>(part.data()), static_cast<gssize>(part.size()));
  }
  std::string digest(20, '\0');
  // In and out parameter: the room available going in, the bytes written coming out.
  gsize length = digest.size();
  glib.checksum_get_digest(checksum, reinterpret_cast<guint8*>(digest.data()), &length);
  glib.checksum_free(checksum);
  return digest;
}

// Little-endian and without a terminator: "ab" becomes 61 00 62 00. Holds for ASCII only.
std::string utf16(std::string_view ascii) {
  std::string bytes;
  for (const char c : ascii) bytes += std::string(1, c) + '\0';
  return bytes;
}

// Returns the caller's own fixture, which must outlive the result. The 1,500-character label is
// longer than a 1,024-byte key block, so at least one change of key falls inside a single record.
const XlsFixture& sample_sheet(XlsFixture& fixture) {
  fixture.shared_strings({"Kunde", "Betrag"})
      .sheet("Geschützt", testing::sst_cell(0, 0, 0) + testing::sst_cell(0, 1, 1) +
                              testing::label_cell(1, 0, std::string(1500, 'k')) + testing::number_cell(1, 1, 12.5));
  return fixture;
}

void expect_sample_cells(XlsWorkbook& workbook) {
  EXPECT_EQ(workbook.sheet_names(), std::vector<std::string>{"Geschützt"});
  const auto cells = cells_of(workbook);
  EXPECT_EQ(cells.at({0, 0}), "Kunde");
  EXPECT_EQ(cells.at({1, 0}), std::string(1500, 'k'));
  EXPECT_EQ(cells.at({1, 1}), "12.5");
}

TEST(XlsDecryption, Rc4WorkbookWithExcelsDefaultPasswordIsReadWithANote) {
  // Saved by LibreOffice Calc with "VelvetSweatshop" as its password: what Excel writes for a
  // workbook protected against changes only.
  XlsWorkbook workbook(testing::repository_fixture("rc4_default_password.xls"));
  ASSERT_EQ(workbook.notes().size(), 1u);
  EXPECT_NE(workbook.notes()[0].find("default password"), std::string::npos);
  EXPECT_NE(workbook.notes()[0].find("RC4"), std::string::npos);
  const auto cells = cells_of(workbook);
  EXPECT_EQ(cells.at({0, 0}), "name");
  EXPECT_EQ(cells.at({3, 0}), "gamma, with comma");
  EXPECT_EQ(cells.at({3, 1}), "1e+20");
  EXPECT_EQ(cells.at({59, 1}), "14.75");  // past several 1,024-byte key blocks
}

TEST(XlsDecryption, XorObfuscatedWorkbookWithTheDefaultPassword) {
  const xls::XorPasswordKey key = xls::xor_password_key(kDefaultPassword);
  XlsFixture fixture;
  // Method 0 is XOR; the key and verifier let the reader test a password before it decrypts
  // anything.
  fixture.globals_record(biff_record(0x002F, u16le(0) + u16le(key.key) + u16le(key.verifier)));
  const std::string stream =
      encrypt_records(sample_sheet(fixture).workbook_stream(), [&](std::uint64_t offset, auto body) {
        // The starting place depends on the record's end: a body of 10 bytes at offset 20 starts
        // at (20 + 10) % 16 = 14, then goes on with 15, 0, 1.
        std::size_t index = static_cast<std::size_t>((offset + body.size()) % 16);
        for (auto& byte : body) {
          // Rotates left by five bits before the XOR, 0x81 becoming 0x30. The reader has to undo
          // the two steps in the opposite order.
          const auto rotated = static_cast<std::uint8_t>((byte << 5) | (byte >> 3));
          byte = static_cast<std::uint8_t>(rotated ^ key.obfuscation_array[index]);
          index = (index + 1) % 16;
        }
      });
  const auto workbook = XlsWorkbook::from_bytes(testing::CompoundFixture().stream("Workbook", stream).bytes());
  ASSERT_EQ(workbook->notes().size(), 1u);
  EXPECT_NE(workbook->notes()[0].find("XOR obfuscation"), std::string::npos);
  expect_sample_cells(*workbook);
}

TEST(XlsDecryption, Rc4CryptoApiWorkbookWithTheDefaultPassword) {
  const std::string salt = "0123456789abcdef";
  const std::string base = sha1({salt, utf16(kDefaultPassword)});
  // Each block has its own key: the first five bytes of the hash over the base and the block
  // number.
  auto block_key = [&](std::uint32_t block) {
    std::string key = sha1({base, u32le(block)}).substr(0, 5);
    return key + std::string(11, '\0');  // 40-bit keys are padded as CryptoAPI does
  };
  auto rc4 = [](const std::string& key) {
    return xls::Rc4Cipher(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
  };
  const std::string verifier = "fedcba9876543210";
  // The 16-byte verifier and its 20-byte hash are encrypted in one run, so the hash continues the
  // key stream at byte 16. Two separate runs would give bytes the reader cannot match.
  std::string sealed = verifier + sha1({verifier});
  rc4(block_key(0)).apply(std::span(reinterpret_cast<std::uint8_t*>(sealed.data()), sealed.size()));

  std::string provider = utf16("Microsoft Base Cryptographic Provider v1.0") + std::string(2, '\0');
  const std::string header =
      u32le(0x04) + u32le(0) + u32le(0x6801) + u32le(0x8004) + u32le(40) + u32le(1) + u32le(0) + u32le(0) + provider;
  // The salt and the hash are each preceded by their length, 16 and 20, and the sealed bytes are
  // split at 16 to fit around the second one.
  const std::string filepass = u16le(1) + u16le(4) + u16le(2) + u32le(0x04) +
                               u32le(static_cast<std::uint32_t>(header.size())) + header + u32le(16) + salt +
                               sealed.substr(0, 16) + u32le(20) + sealed.substr(16);
  XlsFixture fixture;
  fixture.globals_record(biff_record(0x002F, filepass));
  const std::string stream =
      encrypt_records(sample_sheet(fixture).workbook_stream(), [&](std::uint64_t offset, auto body) {
        // Builds a new cipher for each byte and skips to its place: position 2500 uses block 2 and
        // skips 452 bytes. Slow, but it needs no state across records or block borders.
        for (std::size_t i = 0; i < body.size(); ++i) {
          const std::uint64_t position = offset + i;
          auto cipher = rc4(block_key(static_cast<std::uint32_t>(position / 1024)));
          cipher.skip(static_cast<std::size_t>(position % 1024));
          cipher.apply(body.subspan(i, 1));
        }
      });
  const auto workbook = XlsWorkbook::from_bytes(testing::CompoundFixture().stream("Workbook", stream).bytes());
  ASSERT_EQ(workbook->notes().size(), 1u);
  EXPECT_NE(workbook->notes()[0].find("RC4 CryptoAPI"), std::string::npos);
  expect_sample_cells(*workbook);
}

TEST(XlsDecryption, AnyOtherPasswordLeavesTheWorkbookClosed) {
  const xls::XorPasswordKey other = xls::xor_password_key("letmein");
  // A wrong password, a verifier that cannot match, an unknown method and a record with 20 bytes
  // where the RC4 case has 48 must end in the same kind of refusal.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"XOR obfuscation", u16le(0) + u16le(other.key) + u16le(other.verifier)},
      {"RC4", u16le(1) + u16le(1) + u16le(1) + std::string(48, '\x11')},
      {"an unknown method", u16le(7)},
      {"a record cut short", u16le(1) + u16le(1) + u16le(1) + std::string(20, '\x11')},
  };
  for (const auto& [what, filepass] : cases) {
    SCOPED_TRACE(what);
    XlsFixture fixture;
    fixture.globals_record(biff_record(0x002F, filepass)).sheet("S", testing::number_cell(0, 0, 1));
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(open_failure(fixture.bytes()).rfind("file is password-protected", 0), 0u)
        << open_failure(fixture.bytes());
  }
}

}  // namespace
}  // namespace vellumor
