/*
 * Pins down the text CsvWriter puts on disk. The quoting rules are checked on csv_record alone;
 * the writer tests then go through a file in a temporary directory: construct, write records,
 * close, read the bytes back. Line ends are compared through LINE_END because they differ by
 * platform.
 */
#include "formats/csv_writer.h"

#include <gtest/gtest.h>

#include "core/text_file.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

struct RecordCase {
  std::vector<std::string> fields;
  std::string expected;
};

TEST(CsvRecord, QuotesOnlyWhatMustBeQuoted) {
  const std::vector<RecordCase> cases = {
      {{"a", "b", "c"}, "a,b,c"},
      {{"1,5", "x"}, "\"1,5\",x"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"two\nlines", "cr\rhere"}, "\"two\nlines\",\"cr\rhere\""},
      {{"  padded  ", "semi;colon", "tab\there"}, "  padded  ,semi;colon,tab\there"},
      {{"", "", ""}, ",,"},
      {{""}, "\"\""},  // a lone empty field must still read back as one field
      {{"NA", "null", "N/A"}, "NA,null,N/A"},
      {{"Grüße", "日本"}, "Grüße,日本"},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_record(c.fields), c.expected) << c.expected;
}

TEST(CsvWriter, WritesUtf8WithoutBomAndPlatformLineEnds) {
  testing::TempDir dir;
  const auto path = dir / "out.csv";
  CsvWriter writer(path);
  writer.write_record({"Name", "Note"});
  writer.write_record({"Ünïcode", "a, b"});
  writer.write_record({""});
  // Reading back waits for close, so the comparison does not depend on when records reach the
  // disk.
  writer.close();
  const std::string end(LINE_END);
  EXPECT_EQ(testing::read_file(path), "Name,Note" + end + "Ünïcode,\"a, b\"" + end + "\"\"" + end);
}

TEST(CsvWriter, ReplacesAnEarlierFile) {
  testing::TempDir dir;
  // The old content is longer than the new record, so a file overwritten without being truncated
  // would show a leftover tail.
  const auto path = dir.write("out.csv", "old content that is longer");
  CsvWriter writer(path);
  writer.write_record({"new"});
  writer.close();
  EXPECT_EQ(testing::read_file(path), "new" + std::string(LINE_END));
}

TEST(CsvWriter, UnwritablePathThrowsNamingTheFile) {
  testing::TempDir dir;
  // The directory "missing" is not created, so the constructor itself has to throw.
  const auto path = dir / "missing" / "out.csv";
  try {
    CsvWriter writer(path);
    FAIL() << "expected an error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("out.csv"), std::string::npos);
  }
}

}  // namespace
}  // namespace vellumor
