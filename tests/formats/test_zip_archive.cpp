/*
 * Runs the zip package reader over archives built in a temporary directory and checks what comes
 * back, or which PackageError is raised and with what text. Most tests write a file with
 * ZipFixture, open it through ZipArchive, and then read parts whole, as a stream or through
 * ZipReadAhead. Errors can surface at two points: files that are no usable package fail in the
 * constructor, while limits, damage and encrypted entries show only when a part is read.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "support/corpus_files.h"
#include "formats/zip_archive.h"
#include "formats/zip_fixture.h"
#include "formats/zip_read_ahead.h"
#include "support/temp_dir.h"

namespace vellumor::formats {
namespace {

using testing::TempDir;
using testing::ZipFixture;

// Opens the archive only for the error its constructor throws. A successful open gives "(opened)",
// so a wrong success shows up as a readable text mismatch, and *kind is then left as the caller
// set it.
std::string message_of(const std::filesystem::path& path, PackageError::Kind* kind = nullptr) {
  try {
    ZipArchive archive(path);
  } catch (const PackageError& error) {
    if (kind) *kind = error.kind();
    return error.what();
  }
  return "(opened)";
}

TEST(ZipArchive, ReadsEntriesWholeAndInChunksAndIgnoresCase) {
  TempDir dir;
  std::string big(300'000, 'x');
  // Every seventh byte becomes a letter: 'a' at 0, 'h' at 7, 'c' at 28. The pattern repeats after
  // 182 bytes, which does not divide the 1000-byte chunk, so swapped neighbouring chunks would be
  // noticed.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  ZipFixture().add("word/document.xml", "<doc/>").add("word/media/Big.bin", big).write(dir / "a.zip");

  ZipArchive archive(dir / "a.zip");
  EXPECT_EQ(archive.entry_names(), (std::vector<std::string>{"word/document.xml", "word/media/Big.bin"}));
  EXPECT_EQ(archive.read("word/document.xml"), "<doc/>");
  // The lookup ignores case but returns the name as the archive spells it.
  EXPECT_EQ(archive.find("WORD/MEDIA/big.BIN"), "word/media/Big.bin");
  EXPECT_FALSE(archive.contains("word/missing.xml"));

  auto stream = archive.open("word/media/big.bin");
  std::string streamed;
  // Far smaller than the 300,000-byte part, so the stream has to carry its position across many
  // reads. A read of 0 bytes ends the loop.
  std::array<char, 1000> chunk;
  while (const auto got = stream->read(chunk.data(), chunk.size())) streamed.append(chunk.data(), got);
  EXPECT_EQ(streamed, big);

  try {
    archive.read("word/missing.xml");
    FAIL();
  } catch (const PackageError& error) {
    EXPECT_EQ(error.kind(), PackageError::Kind::missing_part);
    EXPECT_STREQ(error.what(), "part 'word/missing.xml' is missing from the package");
  }
}

TEST(ZipArchive, StreamOutlivesTheArchiveObject) {
  TempDir dir;
  ZipFixture().add("a.xml", std::string(100'000, 'a')).write(dir / "a.zip");
  // Declared outside the block so that the archive is destroyed before the first read; the stream
  // must keep what it needs alive by itself.
  std::unique_ptr<ZipEntryStream> stream;
  {
    ZipArchive archive(dir / "a.zip");
    stream = archive.open("a.xml");
  }
  std::array<char, 4096> chunk;
  std::size_t total = 0;
  while (const auto got = stream->read(chunk.data(), chunk.size())) total += got;
  EXPECT_EQ(total, 100'000u);
}

TEST(ZipArchive, InflationCeilingStopsZipBombs) {
  TempDir dir;
  // Two MiB of zeros deflate to a few KiB: a bomb in miniature against a one MiB ceiling.
  ZipFixture().add("bomb.xml", std::string(2 << 20, '\0')).add("small.xml", std::string(600 << 10, 'a'))
      .add("small2.xml", std::string(600 << 10, 'b')).write(dir / "bomb.zip");
  // The first limit holds for a single part, the second for all parts read from the archive
  // together. Here only the first is tight.
  ZipArchive archive(dir / "bomb.zip", ZipLimits{1 << 20, 1 << 30});
  try {
    archive.read("bomb.xml");
    FAIL();
  } catch (const PackageError& error) {
    EXPECT_EQ(error.kind(), PackageError::Kind::too_large);
    EXPECT_STREQ(error.what(), "part 'bomb.xml' inflates past the 1 MiB limit");
  }
  auto stream = archive.open("small.xml");  // within the ceiling
  std::array<char, 65536> chunk;
  while (stream->read(chunk.data(), chunk.size()) != 0) {
  }

  // The declared size may lie; the bytes actually inflated are what count, also across parts.
  ZipArchive budget(dir / "bomb.zip", ZipLimits{1 << 30, 1 << 20});
  // Each part is 600 KiB and fits the 1024 KiB budget alone; the second brings the sum to 1200 KiB
  // and must fail.
  EXPECT_NO_THROW(budget.read("small.xml"));
  EXPECT_THROW(budget.read("small2.xml"), PackageError);
}

TEST(ZipArchive, DamagedEntryDataIsReportedNotReturned) {
  TempDir dir;
  std::string text;
  // Numbered lines keep the deflated data long enough for the larger offset damaged below.
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
  ZipFixture().add("part.xml", text).write(dir / "good.zip");
  ASSERT_EQ(ZipArchive(dir / "good.zip").read("part.xml"), text);

  // Flip bytes inside the deflated data (the entry's local header is 30 bytes plus its name).
  std::string bytes = testing::read_file(dir / "good.zip");
  // The 8 is the length of "part.xml", so the damaged bytes are at 78 and 2038. Renaming the part
  // means changing it.
  for (std::size_t at : {std::size_t{30 + 8 + 40}, std::size_t{30 + 8 + 2000}}) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
    dir.write("damaged.zip", damaged);
    ZipArchive archive(dir / "damaged.zip");
    try {
      const std::string read = archive.read("part.xml");
      // Does not leave the test as FAIL() would, so the second offset is still tried.
      ADD_FAILURE() << "read damaged data of " << read.size() << " bytes";
    } catch (const PackageError& error) {
      EXPECT_EQ(error.kind(), PackageError::Kind::damaged) << error.what();
    }
  }
}

TEST(ZipReadAhead, HandsOutTheEntryInOrderAndItsFailureAtTheSamePoint) {
  TempDir dir;
  std::string text;
  // Gives 1,988,890 bytes, well past the 1 MiB ceiling used further down.
  for (int i = 0; i < 300000; ++i) text += std::to_string(i) + ",";
  ZipFixture().add("part.xml", text).write(dir / "big.zip");

  ZipArchive archive(dir / "big.zip");
  std::string read;
  {
    ZipReadAhead reader(archive.open("part.xml"), 4096);
    // An empty piece marks the end of the entry.
    for (std::string_view piece = reader.next(); !piece.empty(); piece = reader.next()) read.append(piece);
  }
  EXPECT_EQ(read, text);

  // A ceiling passed halfway: everything before it arrives, then the error.
  ZipArchive limited(dir / "big.zip", ZipLimits{1 << 30, 1 << 20});
  ZipReadAhead reader(limited.open("part.xml"), 4096);
  // Lives outside the try block because the count is checked after the exception.
  std::size_t handed_out = 0;
  try {
    for (std::string_view piece = reader.next(); !piece.empty(); piece = reader.next()) handed_out += piece.size();
    FAIL();
  } catch (const PackageError& error) {
    EXPECT_EQ(error.kind(), PackageError::Kind::too_large);
  }
  // The ceiling is 1,048,576 bytes. One piece of 4096 may be lost to the error, so 1,044,480 is
  // the least that must arrive.
  EXPECT_GE(handed_out, (1u << 20) - 4096);
  EXPECT_LE(handed_out, 1u << 20);

  // Left after the first piece: the reader stops and its thread ends.
  ZipReadAhead abandoned(archive.open("part.xml"), 4096);
  EXPECT_FALSE(abandoned.next().empty());
}

TEST(ZipArchive, FilesThatAreNoZipSayWhy) {
  TempDir dir;
  ZipFixture().add("a.xml", std::string(50'000, 'q')).add("b.xml", "b").write(dir / "whole.zip");
  // Cutting this in half removes the zip directory at the end but keeps the entry signature at the
  // start, which is why that case counts as damaged and not as no zip.
  const std::string whole = testing::read_file(dir / "whole.zip");
  const std::string ole_head("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  std::string encrypted_name;
  // Puts a zero byte after each letter, giving UTF-16LE, the form in which OLE2 directories store
  // names.
  for (char c : std::string("EncryptedPackage")) encrypted_name += {c, '\0'};

  struct Case {
    const char* name;
    std::string content;
    PackageError::Kind kind;
    const char* message;
  };
  // The last two cases share the OLE2 signature and zero padding. Only the stream name at offset
  // 3008 makes the second one password-protected.
  const Case cases[] = {
      {"empty.docx", "", PackageError::Kind::not_a_package, "the file is empty"},
      {"text.docx", "just some text, no zip here", PackageError::Kind::not_a_package, "not a zip package"},
      {"truncated.docx", whole.substr(0, whole.size() / 2), PackageError::Kind::damaged,
       "the zip package is truncated or damaged"},
      {"legacy.docx", ole_head + std::string(1000, '\0'), PackageError::Kind::not_a_package,
       "it is a legacy binary Office file, not an Office Open XML package"},
      {"locked.docx", ole_head + std::string(3000, '\0') + encrypted_name + std::string(100, '\0'),
       PackageError::Kind::password_protected, "file is password-protected"},
  };
  for (const auto& c : cases) {
    const auto path = dir.write(c.name, c.content);
    PackageError::Kind kind{};
    EXPECT_EQ(message_of(path, &kind), c.message) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
  }
  EXPECT_EQ(message_of(dir / "does-not-exist.docx"), "cannot read the file (not a regular file)");
}

TEST(ZipArchive, EncryptedEntriesArePasswordProtected) {
  // AES depends on how libzip was built, so this is asked at run time.
  if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1)) GTEST_SKIP() << "libzip without AES";
  TempDir dir;
  const auto path = dir / "locked.zip";
  int code = 0;
  zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr);
  // libzip reads the buffer only in zip_close, so it has to stay alive until then. The final 0
  // passed to zip_source_buffer keeps libzip from freeing it, and the -1 drops the terminating
  // zero.
  static const char content[] = "<secret/>";
  zip_source_t* source = zip_source_buffer(archive, content, sizeof content - 1, 0);
  const auto index = zip_file_add(archive, "secret.xml", source, 0);
  ASSERT_GE(index, 0);
  ASSERT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "pw"), 0);
  // Nothing is written to disk before this call.
  ASSERT_EQ(zip_close(archive), 0);

  // Outside the try block on purpose: opening must succeed, and only reading the entry asks for a
  // password.
  ZipArchive locked(path);
  try {
    locked.read("secret.xml");
    FAIL();
  } catch (const PackageError& error) {
    EXPECT_EQ(error.kind(), PackageError::Kind::password_protected);
    EXPECT_STREQ(error.what(), "file is password-protected");
  }
}

TEST(ZipArchive, CorpusPasswordProtectedDocumentIsRecognised) {
  const auto bad = testing::corpus_dir() / "bad";
  // Only the folder is checked. If it exists but one of the files is gone, the test fails instead
  // of being skipped.
  if (!std::filesystem::exists(bad)) GTEST_SKIP() << "corpus not present";
  EXPECT_EQ(message_of(bad / "poi-bug53475-password-is-pass.docx"), "file is password-protected");
  EXPECT_EQ(message_of(bad / "wrongext-poi-SampleDoc.doc.docx"),
            "it is a legacy binary Office file, not an Office Open XML package");
}

}  // namespace
}  // namespace vellumor::formats
