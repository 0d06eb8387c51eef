/*
 * Builds .xls files record by record and checks the cells, sheet names, notes and refusal reasons
 * that XlsWorkbook gives. Most tests describe a workbook with XlsFixture, open its bytes with
 * from_bytes and compare the whole cell map, so an extra cell fails as surely as a missing one.
 * Streams the fixture does not cover, such as those of Excel 2 to 95, are put together by hand
 * from biff_record. The last tests run over corpus files and are skipped when none are there.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "formats/xls_fixture.h"
#include "formats/xls_workbook.h"
#include "formats/zip_fixture.h"
#include "support/corpus_files.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::biff_record;
using testing::u16le;
using testing::u32le;
using testing::u8le;
using testing::XlsFixture;
using Cells = std::map<std::pair<std::uint32_t, std::uint32_t>, std::string>;

// Collects one sheet by position, so the order of the records does not matter. Were a position
// visited twice, the later text would win.
Cells cells_of(XlsWorkbook& workbook, std::size_t sheet) {
  Cells cells;
  workbook.read_cells(sheet, [&](std::uint32_t row, std::uint32_t column, std::string_view text) {
    cells[{row, column}] = std::string(text);
  });
  return cells;
}

// The workbook lives only for this call; the map holds copies of the texts and can be returned.
Cells cells_of(const XlsFixture& fixture, std::size_t sheet = 0) {
  const auto workbook = XlsWorkbook::from_bytes(fixture.bytes());
  return cells_of(*workbook, sheet);
}

// Reads each sheet after opening, because some damage shows only when the cells are read. An
// exception of another type is not caught and fails the test.
std::string reason_for(const std::string& bytes) {
  try {
    const auto workbook = XlsWorkbook::from_bytes(bytes);
    for (std::size_t i = 0; i < workbook->sheet_names().size(); ++i) cells_of(*workbook, i);
  } catch (const SpreadsheetError& error) {
    return error.what();
  }
  return "read without complaint";
}

struct CellCase {
  const char* what;
  std::string records;
  std::string expected;  // the text of cell (0, 0); empty when there is no such cell
};

TEST(XlsWorkbook, CellRecordsGiveTheSameTextsAsTheXlsxRules) {
  using namespace testing;
  // XF 1 shows a date (built-in 14), XF 2 a custom date-time, XF 3 a time of day (built-in 21).
  const std::vector<CellCase> cases = {
      {"a number in shortest round-trip form", number_cell(0, 0, 0.1 + 0.2), "0.30000000000000004"},
      {"an integral number without .0", number_cell(0, 0, 42.0), "42"},
      {"a very large number", number_cell(0, 0, 1e20), "1e+20"},
      {"RK integer", rk_cell(0, 0, rk_integer(-7)), "-7"},
      {"RK integer with the x100 bit", rk_cell(0, 0, rk_integer(1234, true)), "12.34"},
      {"RK double", rk_cell(0, 0, rk_double(1.5)), "1.5"},
      {"RK double with the x100 bit", rk_cell(0, 0, rk_double(12.5, true)), "0.125"},
      {"a date by its built-in format", number_cell(0, 0, 45000, 1), "2023-03-15"},
      {"a date-time by a custom format", rk_cell(0, 0, rk_double(45000.5), 2), "2023-03-15 12:00:00"},
      {"a time of day", number_cell(0, 0, 0.75, 3), "18:00:00"},
      {"a shared string", sst_cell(0, 0, 1), "zweite"},
      {"a LABEL with Latin-1 text", label_cell(0, 0, "Grüße"), "Grüße"},
      {"a LABEL with wide text", label_cell(0, 0, "日本語 ✓"), "日本語 ✓"},
      {"boolean TRUE", boolerr_cell(0, 0, 1, false), "TRUE"},
      {"boolean FALSE", boolerr_cell(0, 0, 0, false), "FALSE"},
      {"an error value", boolerr_cell(0, 0, 0x07, true), "#DIV/0!"},
      {"formula: cached number", formula_cell(0, 0, number_result(2.25)), "2.25"},
      {"formula: cached date", formula_cell(0, 0, number_result(45000), 1), "2023-03-15"},
      {"formula: string in the following STRING record",
       formula_cell(0, 0, special_result(0)) + biff_record(0x04BC, "shared formula") + string_record("joined"),
       "joined"},
      {"formula: boolean", formula_cell(0, 0, special_result(1, 1)), "TRUE"},
      {"formula: error", formula_cell(0, 0, special_result(2, 0x2A)), "#N/A"},
      {"formula: empty string", formula_cell(0, 0, special_result(3)), ""},
      {"a STRING record without its formula is no cell", string_record("stray"), ""},
      {"blank cells are no cells", blank_cell(0, 0), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The order of the xf calls sets the indices the cases use. The first call makes XF 1, as XF 0
    // is already there and leaves numbers plain.
    const auto fixture = XlsFixture()
                             .format(164, "yyyy-mm-dd hh:mm")
                             .xf(14)
                             .xf(164)
                             .xf(21)
                             .shared_strings({"erste", "zweite"})
                             .sheet("S", c.records);
    const Cells cells = cells_of(fixture);
    // Checks the whole map rather than (0, 0), so a cell given at a wrong position is noticed too.
    if (c.expected.empty()) {
      EXPECT_TRUE(cells.empty());
    } else {
      // Stops here when the cell is missing, since at() would otherwise end the test with an
      // exception that says less.
      ASSERT_EQ(cells.count({0, 0}), 1u);
      EXPECT_EQ(cells.at({0, 0}), c.expected);
    }
  }
}

TEST(XlsWorkbook, MultipleRkRecordsFillTheirRun) {
  using namespace testing;
  // One record fills row 2 from column 1 on. Each value brings its own XF, so only the fourth
  // becomes a date, and 300 with the x100 bit gives 3.
  const auto fixture = XlsFixture().xf(14).sheet(
      "S",
      mulrk_cells(2, 1, {{0, rk_integer(1)}, {0, rk_double(2.5)}, {0, rk_integer(300, true)}, {1, rk_integer(45000)}}));
  const Cells expected = {{{2, 1}, "1"}, {{2, 2}, "2.5"}, {{2, 3}, "3"}, {{2, 4}, "2023-03-15"}};
  EXPECT_EQ(cells_of(fixture), expected);
}

TEST(XlsWorkbook, DatesOfA1904Workbook) {
  using namespace testing;
  // Serial 0 is the first day of 1904. The same 45000 that reads as 2023-03-15 elsewhere falls
  // 1,462 days later here, and the added .25 is six in the morning.
  const auto fixture =
      XlsFixture().date_1904().xf(14).xf(22).sheet("S", number_cell(0, 0, 0, 1) + number_cell(0, 1, 45000.25, 2));
  const Cells expected = {{{0, 0}, "1904-01-01"}, {{0, 1}, "2027-03-16 06:00:00"}};
  EXPECT_EQ(cells_of(fixture), expected);
}

TEST(XlsWorkbook, SharedStringsSplitAcrossContinueRecords) {
  using namespace testing;
  // String 2 breaks after "abc" (8-bit); its CONTINUE starts with a flag switching to 16-bit.
  // String 3 is rich text whose formatting runs straddle the next split; string 4 carries
  // phonetic data and follows in that CONTINUE record.
  const std::string first = u32le(4) + u32le(4) + biff8_string("first") + u16le(6) + u8le(0) + "abc";
  // The leading 1 is the new width flag, followed by the three missing characters. String 3 then
  // announces two formatting runs of four bytes each, eight in all, of which three stand here.
  const std::string second = u8le(1) + u16le(0x0109) + u16le('d') + u16le('e') +
                             /* rich: */ u16le(3) + u8le(0x08) + u16le(2) + "run" + std::string(3, '\x01');
  // The other five formatting bytes come first, with no width flag before them: the flag appears
  // only where characters are split. Taking one of these bytes for a flag would shift the strings
  // after it. String 4 announces three phonetic bytes, which follow its text and must be skipped.
  const std::string third =
      std::string(5, '\x02') + /* phonetic: */ u16le(4) + u8le(0x04) + u32le(3) + "last" + "\x7F\x7F\x7F";
  const auto fixture = XlsFixture()
                           .shared_string_records({first, second, third})
                           .sheet("S", sst_cell(0, 0, 0) + sst_cell(0, 1, 1) + sst_cell(0, 2, 2) + sst_cell(0, 3, 3));
  const Cells expected = {{{0, 0}, "first"}, {{0, 1}, "abcĉde"}, {{0, 2}, "run"}, {{0, 3}, "last"}};
  EXPECT_EQ(cells_of(fixture), expected);
}

TEST(XlsWorkbook, FormulaStringGoesOnInContinueRecords) {
  using namespace testing;
  // The string announces ten characters: four 8-bit ones in the STRING record and six 16-bit ones
  // after the flag in the CONTINUE record. The number cell behind them shows that reading picks up
  // again at the right record.
  const std::string records =
      formula_cell(0, 0, special_result(0)) + biff_record(0x0207, u16le(10) + u8le(0) + "long") +
      biff_record(0x003C, u8le(1) + u16le(' ') + u16le('t') + u16le(0x00EB) + u16le('x') + u16le('t') + u16le('!')) +
      number_cell(0, 1, 1);
  const Cells expected = {{{0, 0}, "long tëxt!"}, {{0, 1}, "1"}};
  EXPECT_EQ(cells_of(XlsFixture().sheet("S", records)), expected);
}

TEST(XlsWorkbook, SheetsInWorkbookOrderWithHiddenOnesReadAndChartsWithoutCells) {
  using namespace testing;
  // Sheets without cells stay in the list, so an index into sheet_names is also the right index
  // for read_cells.
  const auto fixture = XlsFixture()
                           .sheet("Übersicht", number_cell(0, 0, 1))
                           .sheet("Verborgen", number_cell(0, 0, 2), 0, 1)
                           .sheet("Diagramm", "", 2)
                           .sheet("Makro", number_cell(0, 0, 3), 1);
  const auto workbook = XlsWorkbook::from_bytes(fixture.bytes());
  EXPECT_EQ(workbook->sheet_names(), (std::vector<std::string>{"Übersicht", "Verborgen", "Diagramm", "Makro"}));
  EXPECT_EQ(cells_of(*workbook, 1), (Cells{{{0, 0}, "2"}}));
  EXPECT_TRUE(cells_of(*workbook, 2).empty());
  // This sheet does hold a number record; it is the sheet's kind that keeps it from being read as
  // cells.
  EXPECT_TRUE(cells_of(*workbook, 3).empty());
  // The spreadsheet layer may read a sheet twice; both reads agree.
  EXPECT_EQ(cells_of(*workbook, 0), cells_of(*workbook, 0));
  EXPECT_TRUE(workbook->notes().empty());
}

TEST(XlsWorkbook, Excel95TextInTheWorkbooksCodePage) {
  using namespace testing;
  const std::string sheet_name = "\xCB\xE8\xF1\xF2\x31";    // "Лист1" in Windows-1251
  const std::string greeting = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет"
  // The two XF records give index 0 the general format and index 1 the custom date format 164,
  // which the RK cell below uses.
  std::string globals = bof_record(kBiff5, 0x0005) + biff_record(0x0042, u16le(1251)) +
                        biff_record(0x041E, u16le(164) + u8le(10) + "DD.MM.YYYY") +
                        biff_record(0x00E0, u16le(0) + u16le(0) + std::string(12, '\0')) +
                        biff_record(0x00E0, u16le(0) + u16le(164) + std::string(12, '\0'));
  const std::string boundsheet_body_tail =
      u8le(0) + u8le(0) + u8le(static_cast<std::uint8_t>(sheet_name.size())) + sheet_name;
  // The record that lists the sheet contains the sheet's own position, so the position is worked
  // out first: the globals so far, a 4-byte record header, the 4-byte position, the rest of the
  // body and the 4-byte end record.
  const std::size_t sheet_offset = globals.size() + 4 + 4 + boundsheet_body_tail.size() + 4;
  globals += biff_record(0x0085, u32le(static_cast<std::uint32_t>(sheet_offset)) + boundsheet_body_tail) + eof_record();
  const std::string sheet =
      bof_record(kBiff5, 0x0010) +
      biff_record(0x0204, cell_head(0, 0, 0) + u16le(static_cast<std::uint16_t>(greeting.size())) + greeting) +
      rk_cell(1, 0, rk_integer(45000), 1) + eof_record();
  // Guards the sum above. A wrong position would otherwise show up as a puzzling reading error.
  ASSERT_EQ(globals.size(), sheet_offset);
  // Excel 95 names its stream "Book", not "Workbook", so this also checks that the reader looks
  // for both.
  const auto workbook = XlsWorkbook::from_bytes(CompoundFixture().stream("Book", globals + sheet).bytes());
  EXPECT_EQ(workbook->sheet_names(), std::vector<std::string>{"Лист1"});
  const Cells expected = {{{0, 0}, "Привет"}, {{1, 0}, "2023-03-15"}};
  EXPECT_EQ(cells_of(*workbook, 0), expected);
}

TEST(XlsWorkbook, ExcelTwoToFourSingleSheetsAndTheFormatsNotSupported) {
  using namespace testing;
  // Excel 3: the simple cell records of a bare record stream.
  const std::string excel3 = biff_record(0x0209, u16le(0) + u16le(0x0010)) +
                             biff_record(0x0203, cell_head(0, 0, 0) + f64le(1.5)) +
                             biff_record(0x0204, cell_head(0, 1, 0) + u16le(3) + "abc") + eof_record();
  auto workbook = XlsWorkbook::from_bytes(excel3);
  EXPECT_EQ(workbook->sheet_names(), std::vector<std::string>{"Sheet1"});
  EXPECT_EQ(cells_of(*workbook, 0), (Cells{{{0, 0}, "1.5"}, {{0, 1}, "abc"}}));

  // Excel 2: three attribute bytes, the second naming the number format (12 is a date there).
  const std::string attributes = std::string(1, '\0') + u8le(12) + std::string(1, '\0');
  // In these records the attributes take the place of an XF index, so the date is recognised from
  // the cell alone. The last record holds a value byte and then a zero marking it as a boolean,
  // not an error.
  const std::string excel2 = biff_record(0x0009, u16le(2) + u16le(0x0010)) +
                             biff_record(0x0004, u16le(0) + u16le(0) + std::string(3, '\0') + u8le(4) + "when") +
                             biff_record(0x0003, u16le(1) + u16le(0) + attributes + f64le(45000)) +
                             biff_record(0x0002, u16le(1) + u16le(1) + std::string(3, '\0') + u16le(7)) +
                             biff_record(0x0005, u16le(1) + u16le(2) + std::string(3, '\0') + u8le(1) + u8le(0)) +
                             eof_record();
  workbook = XlsWorkbook::from_bytes(excel2);
  EXPECT_EQ(cells_of(*workbook, 0), (Cells{{{0, 0}, "when"}, {{1, 0}, "2023-03-15"}, {{1, 1}, "7"}, {{1, 2}, "TRUE"}}));

  // Same version as a readable sheet could have, but the start record names another kind of
  // content. The file must be refused with a reason, not read as an empty sheet.
  const std::string excel4_workbook = biff_record(0x0409, u16le(0) + u16le(0x0100)) + eof_record();
  EXPECT_NE(reason_for(excel4_workbook).find("older Excel format not supported"), std::string::npos);
  const std::string excel4_chart = biff_record(0x0409, u16le(0) + u16le(0x0020)) + eof_record();
  EXPECT_NE(reason_for(excel4_chart).find("older Excel format not supported"), std::string::npos);
}

TEST(XlsWorkbook, HostileCountsAndLengthsAreRefusedWithAReason) {
  using namespace testing;
  // The two string counts meet different limits: 50 million exceeds a fixed ceiling, while 3
  // million passes that and is refused by comparison with the workbook. The short cell has two
  // bytes where a number needs eight. Column 20000 counts from zero, so the message says 20001.
  // The last record announces 65,535 bytes and brings five.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {XlsFixture().shared_string_records({u32le(50'000'000) + u32le(50'000'000)}).sheet("S", "").bytes(),
       "declares 50000000 strings, more than the reader accepts"},
      {XlsFixture().shared_string_records({u32le(3'000'000) + u32le(3'000'000)}).sheet("S", "").bytes(),
       "declares 3000000 strings, more than the workbook's"},
      {XlsFixture().shared_strings({"only"}).sheet("S", sst_cell(0, 0, 7)).bytes(),
       "shared string 7 does not exist (the workbook has 1)"},
      {XlsFixture().sheet("S", biff_record(0x0203, cell_head(0, 0, 0) + "\x01\x02")).bytes(),
       "is too short for its cell"},
      {XlsFixture().sheet("S", number_cell(0, 20000, 1)).bytes(), "cell column 20001 lies outside the sheet's grid"},
      {XlsFixture().sheet("S", u16le(0x0203) + u16le(0xFFFF) + "short").bytes(), "runs past the end of its stream"},
  };
  for (const auto& [bytes, reason] : cases) {
    const std::string got = reason_for(bytes);
    EXPECT_NE(got.find(reason), std::string::npos) << got;
  }
}

TEST(XlsWorkbook, ASheetListThatPointsSheetsAtOneAnotherReadsNoRecordTwice) {
  using namespace testing;
  std::string stream = XlsFixture()
                           .sheet("One", number_cell(0, 0, 1))
                           .sheet("Two", number_cell(0, 0, 2))
                           .sheet("Three", number_cell(0, 0, 3))
                           .workbook_stream();
  // Point the second and third sheets at the first one's records.
  std::vector<std::size_t> positions;
  // Walks the stream by record headers, as searching for the bytes of 0x0085 could also hit the
  // inside of a body. The characters are made unsigned first, or bytes from 0x80 up would turn
  // negative and spoil the type and length.
  for (std::size_t at = 0; at + 4 <= stream.size();) {
    const auto type = static_cast<std::uint16_t>(static_cast<unsigned char>(stream[at]) |
                                                 (static_cast<unsigned char>(stream[at + 1]) << 8));
    const std::size_t length =
        static_cast<unsigned char>(stream[at + 2]) | (static_cast<unsigned char>(stream[at + 3]) << 8);
    // The position field is the first thing in the body, right after the 4-byte header.
    if (type == 0x0085) positions.push_back(at + 4);
    at += 4 + length;
  }
  ASSERT_EQ(positions.size(), 3u);
  // Overwrites exactly four bytes, so the stream keeps its length and the other positions stay
  // right.
  stream.replace(positions[1], 4, stream.substr(positions[0], 4));
  stream.replace(positions[2], 4, stream.substr(positions[0], 4));
  const auto workbook = XlsWorkbook::from_bytes(CompoundFixture().stream("Workbook", stream).bytes());
  // The damaged list does not stop the workbook from opening, and the first sheet can still be
  // read; only the sheets that share its start are refused.
  EXPECT_EQ(cells_of(*workbook, 0), (Cells{{{0, 0}, "1"}}));
  for (std::size_t sheet : {1u, 2u}) {
    try {
      cells_of(*workbook, sheet);
      // Does not end the test, so the third sheet is tried even if the second one was wrongly
      // read.
      ADD_FAILURE() << "sheet " << sheet << " read";
    } catch (const SpreadsheetError& error) {
      EXPECT_EQ(std::string(error.what()),
                "the sheet starts where sheet 'One' starts (the workbook's sheet list is damaged)");
    }
  }
}

TEST(XlsWorkbook, FilesThatAreNoXlsWorkbookGiveReasons) {
  testing::TempDir dir;
  const auto html = dir.write("export.xls", "<html><body><table><tr><td>1</td></tr></table></body></html>");
  const auto csv = dir.write("data.xls", "a,b,c\n1,2,3\n");
  const auto empty = dir.write("empty.xls", "");
  testing::ZipFixture().add("x.txt", "zip").write(dir / "zipped.xls");
  const std::string whole = XlsFixture().sheet("S", testing::number_cell(0, 0, 1)).bytes();
  // Half of a real workbook: the container still starts as it should, but much of what it refers
  // to is cut off.
  const auto truncated = dir.write("truncated.xls", whole.substr(0, whole.size() / 2));
  testing::CompoundFixture().stream("WordDocument", "not a workbook").write(dir / "letter.xls");
  testing::CompoundFixture().stream("EncryptedPackage", "sealed").write(dir / "sealed.xls");

  const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
      {html, "HTML"},
      {csv, "text (CSV)"},
      {empty, "empty"},
      {dir / "zipped.xls", "zip package"},
      {truncated, "damaged or truncated"},
      {dir / "letter.xls", "the container holds no readable Excel workbook"},
      {dir / "sealed.xls", "file is password-protected"},
      {testing::corpus_dir() / "bad" / "poi-password.xls", "password-protected"},
      {testing::corpus_dir() / "bad" / "made-html-table.xls", "HTML"},
  };
  for (const auto& [path, reason] : cases) {
    // The corpus files may not be installed. The files written above exist in any case, so the
    // test never runs empty.
    if (!std::filesystem::exists(path)) continue;
    try {
      XlsWorkbook workbook(path);
      // A reason may come from opening the file or from reading a sheet; both count.
      for (std::size_t i = 0; i < workbook.sheet_names().size(); ++i) cells_of(workbook, i);
      ADD_FAILURE() << "read " << path.filename();
    } catch (const SpreadsheetError& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << path.filename() << ": " << error.what();
    }
  }
}

TEST(XlsWorkbook, OpensTheSameFromAFileAndFromMemory) {
  testing::TempDir dir;
  // A shared string and a plain number, so the comparison covers the workbook's globals as well as
  // the sheet's own records.
  const auto fixture =
      XlsFixture().shared_strings({"a"}).sheet("S", testing::sst_cell(0, 0, 0) + testing::number_cell(1, 0, 2));
  fixture.write(dir / "book.xls");
  XlsWorkbook from_file(dir / "book.xls");
  const auto from_memory = XlsWorkbook::from_bytes(fixture.bytes());
  EXPECT_EQ(from_file.sheet_names(), from_memory->sheet_names());
  EXPECT_EQ(cells_of(from_file, 0), cells_of(*from_memory, 0));
}

TEST(XlsWorkbook, EveryCorpusWorkbookYieldsItsSheets) {
  const auto files = testing::corpus_files("xls", ".xls");
  if (files.empty()) GTEST_SKIP() << "corpus folder xls missing (" << testing::corpus_dir() << ")";
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    // Caught for each file, so one unreadable workbook is reported and the others are still tried.
    try {
      XlsWorkbook workbook(path);
      EXPECT_FALSE(workbook.sheet_names().empty());
      for (std::size_t i = 0; i < workbook.sheet_names().size(); ++i) cells_of(workbook, i);
    } catch (const SpreadsheetError& error) {
      ADD_FAILURE() << error.what();
    }
  }
}

TEST(XlsWorkbook, BadAndMutatedFilesEndInAResultOrAReason) {
  std::vector<std::filesystem::path> files = testing::corpus_files("bad", ".xls");
  const auto findings = testing::corpus_dir().parent_path() / "findings";
  std::error_code error;
  // With an error code a missing folder gives an empty range instead of an exception, so the
  // findings are optional.
  for (const auto& entry : std::filesystem::directory_iterator(findings, error)) {
    if (entry.path().extension() == ".xls") files.push_back(entry.path());
  }
  if (files.empty()) GTEST_SKIP() << "corpus folder bad and findings missing (" << testing::corpus_dir() << ")";
  for (const auto& path : files) {
    try {
      XlsWorkbook workbook(path);
      // Sheets fail one by one: a reason for one does not keep the next from being read. No cells
      // are compared, as either outcome is accepted; an exception of another type, a crash or a
      // reason without text is what fails here.
      for (std::size_t i = 0; i < workbook.sheet_names().size(); ++i) {
        try {
          cells_of(workbook, i);
        } catch (const SpreadsheetError& sheet_error) {
          EXPECT_FALSE(std::string(sheet_error.what()).empty()) << path;
        }
      }
    } catch (const SpreadsheetError& open_error) {
      EXPECT_FALSE(std::string(open_error.what()).empty()) << path;
    }
  }
}

}  // namespace
}  // namespace vellumor
