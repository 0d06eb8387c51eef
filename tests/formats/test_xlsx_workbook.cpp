/*
 * Writes small .xlsx packages into a temporary folder, reads them back and compares cells, dates,
 * errors and drawings with what went in. XlsxFixture builds the package, XlsxWorkbook opens it,
 * and read_cells hands zero-based rows and columns to a callback, which cells_of turns into a map
 * keyed by names such as B2. The XlsxText tests call the text helpers directly and need no
 * package. The last test opens files from a shared corpus folder instead, and is skipped where
 * that folder is missing.
 */
#include "formats/xlsx_workbook.h"

#include <gtest/gtest.h>

#include <charconv>
#include <map>
#include <random>

#include "support/corpus_files.h"
#include "formats/cell_text.h"
#include "formats/ooxml_error.h"
#include "formats/spreadsheet.h"
#include "formats/xlsx_drawings.h"
#include "formats/xlsx_fixture.h"
#include "formats/xlsx_text.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::inline_cell;
using testing::number_cell;
using testing::row;

// "A1" -> text of every cell the reader gives for sheet_index.
std::map<std::string, std::string> cells_of(XlsxWorkbook& workbook, std::size_t sheet_index) {
  // A map loses the order of delivery and keeps only the last text given for a reference, so a
  // cell delivered twice goes unnoticed here. A test that cares about order or repeats has to
  // collect into a vector.
  std::map<std::string, std::string> cells;
  workbook.read_cells(sheet_index, [&](std::uint32_t r, std::uint32_t c, std::string_view text) {
    std::string ref;
    // Column letters are base 26 without a zero digit, hence the n - 1 in both places. Column 27
    // starts as n = 28: 27 % 26 = 1 gives B, then n = 27 / 26 = 1 puts A in front, making AB.
    for (std::uint32_t n = c + 1; n > 0; n = (n - 1) / 26) ref.insert(ref.begin(), static_cast<char>('A' + (n - 1) % 26));
    cells[ref + std::to_string(r + 1)] = std::string(text);
  });
  return cells;
}

TEST(XlsxText, CellReferences) {
  EXPECT_EQ(xlsx::parse_cell_reference("A1")->column, 0u);
  EXPECT_EQ(xlsx::parse_cell_reference("AB12")->column, 27u);
  EXPECT_EQ(xlsx::parse_cell_reference("AB12")->row, 11u);
  // Counted from one, XFD is 24 * 676 + 6 * 26 + 4 = 16384, so the last column has index 16383, as
  // the last row, 1048576, has index 1048575.
  EXPECT_EQ(xlsx::parse_cell_reference("XFD1048576")->column, 16383u);
  EXPECT_EQ(xlsx::parse_cell_reference("XFD1048576")->row, 1048575u);
  // These cover a missing part, row zero, one column past XFD, one row past 1048576, too many
  // letters, and characters that don't belong.
  for (const char* bad : {"", "A", "1", "A0", "XFE1", "A1048577", "AAAA1", "A1B", "A-1"}) {
    EXPECT_FALSE(xlsx::parse_cell_reference(bad).has_value()) << bad;
  }
}

TEST(XlsxText, PlainDecimalsShowAsNumberTextWouldShowThem) {
  // The slow way, which sets the expected text. from_chars leaves number at 0 when it can't parse,
  // as with an empty string or a leading plus, but the result is compared only for values that
  // append_plain_decimal accepts.
  const auto through_double = [](const std::string& value) {
    double number = 0;
    std::from_chars(value.data(), value.data() + value.size(), number);
    return cell_text::number_text(number);
  };
  // Hand-picked edges: signed zero, padding zeros, fifteen against sixteen digits, tiny fractions,
  // a bare point at either end, and strings that aren't plain decimals. None has a fixed verdict,
  // since the loop below takes either an exact match or a refusal.
  std::vector<std::string> values = {"0", "-0", "00012.500", "0.000001", "0.0000001", "-0.5", "123456789012345",
                                     "1234567890123456", "99999999999999.9", "0.1", "40001", "1.", ".5", "1e5",
                                     "+1", "1.2.3", "", "-", "0.000123456789012345"};
  // The fixed seed keeps the values the same from run to run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string value = random() % 4 == 0 ? "-" : "";
    const int whole = static_cast<int>(random() % 18);
    // Up to 17 digits. For the first one, about half the draws are taken modulo 1, which gives 0,
    // so whole parts with leading zeros such as 012 are common.
    for (int k = 0; k < whole; ++k) value += static_cast<char>('0' + random() % (k == 0 && random() % 2 ? 1 : 10));
    if (whole == 0) value += '0';
    if (random() % 3 != 0) {
      value += '.';
      const int fraction = 1 + static_cast<int>(random() % 12);
      // One digit in three is forced to 0, which makes zeros at the start and end of the fraction
      // frequent.
      for (int k = 0; k < fraction; ++k) value += static_cast<char>('0' + (random() % 3 == 0 ? 0 : random() % 10));
    }
    values.push_back(value);
  }
  int plain = 0;
  for (const auto& value : values) {
    // The x stands for text already in the buffer: an accepted value must go after it, and a
    // refused one must leave the buffer as it was, with no half-written digits.
    std::string out = "x";
    if (xlsx::append_plain_decimal(out, value)) {
      ++plain;
      EXPECT_EQ(out, "x" + through_double(value)) << value;
    } else {
      EXPECT_EQ(out, "x") << value;
    }
  }
  EXPECT_GT(plain, 5000);  // the quick path is taken, not just declined
}

TEST(XlsxText, Escapes) {
  // _x005F_ is an escaped underscore, so the x000D_ behind it stays literal text. D83D and DE00
  // are a surrogate pair that joins into U+1F600, while a lone half becomes the replacement
  // character U+FFFD. An escape without four hex digits is left as written.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"a_x000D_b", "a\rb"},
      {"_x005F_x000D_", "_x000D_"},
      {"_x00e9_", "é"},
      {"_xD83D__xDE00_", "😀"},
      {"_xD83D_", "\xEF\xBF\xBD"},
      {"_x12_ and _xZZZZ_", "_x12_ and _xZZZZ_"},
  };
  for (const auto& [escaped, expected] : cases) {
    std::string out;
    xlsx::append_unescaped(out, escaped);
    EXPECT_EQ(out, expected) << escaped;
  }
}

TEST(XlsxWorkbook, CellTypesBecomeFieldText) {
  testing::TempDir dir;
  testing::XlsxFixture()
      .shared_strings({"shared", "NA", "null"})
      .sheet("Types",
             row(1, "<c r=\"A1\" t=\"s\"><v>0</v></c>" + inline_cell("B1", "inline") +
                        "<c r=\"C1\" t=\"str\"><f>A1&amp;\"x\"</f><v>sharedx</v></c>") +
                 row(2, number_cell("A2", "42") + number_cell("B2", "0.1") + number_cell("C2", "1.5E-3")) +
                 row(3, "<c r=\"A3\" t=\"b\"><v>1</v></c><c r=\"B3\" t=\"b\"><v>0</v></c>"
                        "<c r=\"C3\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>") +
                 row(4, "<c r=\"A4\"><f>SUM(A2:B2)</f><v>42.1</v></c><c r=\"B4\" t=\"s\"><v>1</v></c>"
                        "<c r=\"C4\" t=\"s\"><v>2</v></c>") +
                 row(5, number_cell("A5", "45292", testing::kDate) + number_cell("B5", "45292.5", testing::kDateTime) +
                        number_cell("C5", "0.75", testing::kTime)) +
                 row(6, number_cell("A6", "1.25", testing::kDuration) + inline_cell("B6", "a_x000D_b") +
                        "<c r=\"C6\"><f>NA()</f></c>") +
                 // cells without references follow the previous one
                 "<row><c t=\"inlineStr\"><is><t>p</t></is></c><c t=\"inlineStr\"><is><r><t>q</t></r><r><t>r</t></r>"
                 "<rPh><t>phonetic</t></rPh></is></c></row>")
      .write(dir / "types.xlsx");
  XlsxWorkbook workbook(dir / "types.xlsx");
  ASSERT_EQ(workbook.sheet_names(), std::vector<std::string>{"Types"});
  // The maps must match exactly, so an extra cell fails too. C6 has a formula but no stored value
  // and must not be delivered. The row without a number follows row 6 and becomes row 7; B7 joins
  // its two runs and leaves out the phonetic text. Dates are day counts: 0.75 is 18 hours, and
  // 1.25 as a duration is 30 hours, not a day and 06:00.
  const std::map<std::string, std::string> expected = {
      {"A1", "shared"},     {"B1", "inline"},     {"C1", "sharedx"},
      {"A2", "42"},         {"B2", "0.1"},        {"C2", "0.0015"},
      {"A3", "TRUE"},       {"B3", "FALSE"},      {"C3", "#DIV/0!"},
      {"A4", "42.1"},       {"B4", "NA"},         {"C4", "null"},
      {"A5", "2024-01-01"}, {"B5", "2024-01-01 12:00:00"}, {"C5", "18:00:00"},
      {"A6", "30:00:00"},   {"B6", "a\rb"},
      {"A7", "p"},          {"B7", "qr"},
  };
  EXPECT_EQ(cells_of(workbook, 0), expected);
}

TEST(XlsxWorkbook, DatesFollowTheWorkbooksDateSystem) {
  testing::TempDir dir;
  // Both workbooks hold the same numbers and differ only in the date system flag. The systems lie
  // 1462 days apart: 43830 + 1462 = 45292, which the default system shows as 2024-01-01.
  const std::string data = row(1, number_cell("A1", "0", testing::kDate) + number_cell("B1", "43830", testing::kDate));
  testing::XlsxFixture().sheet("S", data).date_1904().write(dir / "mac.xlsx");
  testing::XlsxFixture().sheet("S", data).write(dir / "pc.xlsx");
  XlsxWorkbook mac(dir / "mac.xlsx");
  XlsxWorkbook pc(dir / "pc.xlsx");
  EXPECT_EQ(cells_of(mac, 0), (std::map<std::string, std::string>{{"A1", "1904-01-01"}, {"B1", "2024-01-01"}}));
  EXPECT_EQ(cells_of(pc, 0), (std::map<std::string, std::string>{{"A1", "1899-12-31"}, {"B1", "2019-12-31"}}));
}

TEST(XlsxWorkbook, HugeDimensionWithFewCellsFramesOnlyTheCells) {
  testing::TempDir dir;
  // The override replaces the sheet's XML with one whose dimension claims the whole grid, 16384
  // columns by 1048576 rows, though only A1 and A2 exist. A table sized from that claim would be
  // enormous.
  testing::XlsxFixture()
      .sheet("S", row(1, inline_cell("A1", "h")) + row(2, inline_cell("A2", "v")))
      .override_part("xl/worksheets/sheet1.xml",
                     "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                     "<dimension ref=\"A1:XFD1048576\"/><sheetData>" +
                         row(1, inline_cell("A1", "h")) + row(2, inline_cell("A2", "v")) + "</sheetData></worksheet>")
      .write(dir / "big.xlsx");
  Spreadsheet workbook(std::make_unique<XlsxWorkbook>(dir / "big.xlsx"));
  const SheetTable table = workbook.read_sheet(0);
  // Two rows are filled but one is counted, as the first row serves as the header.
  EXPECT_EQ(table.data_row_count(), 1u);
  EXPECT_EQ(table.column_count(), 1u);
}

TEST(XlsxWorkbook, BadCellsFailTheSheetWithAReason) {
  // The string table holds one entry, so index 7 has no target. XFE is one column past the last.
  // The third cell has no reference, so the row number alone must trigger the error.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>", "shared string 7 does not exist"},
      {"<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>", "outside the sheet's grid"},
      {"<row r=\"1048577\"><c><v>1</v></c></row>", "outside the sheet's grid"},
  };
  for (const auto& [data, reason] : cases) {
    testing::TempDir dir;
    testing::XlsxFixture().shared_strings({"only"}).sheet("S", data).write(dir / "bad.xlsx");
    XlsxWorkbook workbook(dir / "bad.xlsx");
    try {
      cells_of(workbook, 0);
      ADD_FAILURE() << "no error for " << data;
    } catch (const SpreadsheetError& error) {
      // Looks for the reason inside the message, so the wording around it may change freely.
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
  }
}

TEST(XlsxWorkbook, AWorksheetThatInflatesPastTheCeilingStops) {
  testing::TempDir dir;
  // Two MiB of blanks deflate to a few KiB; the reader's ceiling here is one MiB.
  testing::XlsxFixture()
      .sheet("S", "")
      .override_part("xl/worksheets/sheet1.xml",
                     "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                         std::string(2 << 20, ' ') + "</sheetData></worksheet>")
      .write(dir / "bomb.xlsx");
  // Opening has to succeed, as it stands outside EXPECT_THROW. The limit strikes only once the
  // worksheet is inflated for its cells.
  XlsxWorkbook workbook(dir / "bomb.xlsx", formats::ZipLimits{1 << 20, 1 << 30});
  EXPECT_THROW(cells_of(workbook, 0), formats::PackageError);
}

TEST(XlsxWorkbook, ASheetTheQuickReaderLeavesMidwayReadsTheSame) {
  testing::TempDir dir;
  // The CDATA section in the third row sends the part to expat after two rows were delivered.
  testing::XlsxFixture()
      .sheet("S", row(1, inline_cell("A1", "a") + number_cell("B1", "1")) +
                      row(2, inline_cell("A2", "b") + number_cell("B2", "2")) +
                      row(3, "<c r=\"A3\" t=\"inlineStr\"><is><t><![CDATA[x<y]]></t></is></c>" + number_cell("B3", "3")))
      .write(dir / "cdata.xlsx");
  XlsxWorkbook workbook(dir / "cdata.xlsx");
  std::vector<std::string> cells;  // in order, so a cell given twice would show
  workbook.read_cells(0, [&](std::uint32_t r, std::uint32_t c, std::string_view text) {
    cells.push_back(std::to_string(r) + "," + std::to_string(c) + "=" + std::string(text));
  });
  // Rows and columns are zero-based here. If expat's second pass over the part weren't held back
  // for what was already delivered, 0,0=a would appear again after 1,1=2.
  EXPECT_EQ(cells, (std::vector<std::string>{"0,0=a", "0,1=1", "1,0=b", "1,1=2", "2,0=x<y", "2,1=3"}));
}

TEST(XlsxWorkbook, ChartSheetsHaveNoCells) {
  testing::TempDir dir;
  testing::XlsxFixture().sheet("Data", row(1, inline_cell("A1", "x"))).chart_sheet("Chart").write(dir / "c.xlsx");
  XlsxWorkbook workbook(dir / "c.xlsx");
  EXPECT_EQ(workbook.sheet_names(), (std::vector<std::string>{"Data", "Chart"}));
  // A chart sheet keeps its place in the sheet list, so index 1 is valid and gives no cells
  // instead of an error.
  EXPECT_TRUE(cells_of(workbook, 1).empty());
}

TEST(XlsxDrawings, ChartsAndPicturesPerSheet) {
  testing::TempDir dir;
  // Charts and pictures belong to the sheet added just before them, so Two stays without drawings
  // and the last picture goes to Three.
  testing::XlsxFixture()
      .sheet("One", "")
      .charts(2)
      .picture("PNG1")
      .picture("JPEG", "jpeg")
      .sheet("Two", "")
      .chart_sheet("Three")
      .picture("", "png", true)
      .write(dir / "d.xlsx");
  // A failed ASSERT returns from this lambda only, so the second way of getting the drawings is
  // still checked after the first one fails.
  const auto check = [](const XlsxDrawings& drawings) {
    ASSERT_EQ(drawings.sheet_names().size(), 3u);
    const auto one = drawings.sheet_drawings(0);
    EXPECT_EQ(one.chart_count, 2u);
    ASSERT_EQ(one.pictures.size(), 2u);
    EXPECT_EQ(drawings.picture_bytes(one.pictures[0]), "PNG1");
    EXPECT_EQ(drawings.picture_bytes(one.pictures[1]), "JPEG");
    EXPECT_EQ(drawings.sheet_drawings(1).chart_count, 0u);
    const auto three = drawings.sheet_drawings(2);
    // The chart sheet counts as one chart although charts() was never called for it.
    EXPECT_EQ(three.chart_count, 1u);
    ASSERT_EQ(three.pictures.size(), 1u);
    // The picture is still listed, but its bytes can't be had: an empty optional, as opposed to an
    // empty string.
    EXPECT_FALSE(drawings.picture_bytes(three.pictures[0]).has_value());
  };
  check(XlsxDrawings(dir / "d.xlsx"));
  // From the workbook the cells are read from, sharing its open package.
  const XlsxWorkbook workbook(dir / "d.xlsx");
  check(workbook.drawings());
}

TEST(XlsxWorkbook, BadPackagesGiveReasons) {
  const auto bad = testing::corpus_dir() / "bad";
  if (!std::filesystem::is_directory(bad)) GTEST_SKIP() << "the shared corpus folder is missing: " << bad;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"poi-protected_passtika.xlsx", "password-protected"},
      {"made-plain-zip.xlsx", "not a valid .xlsx file"},
      {"wrongext-readxl-datasets.xls.xlsx", "not a valid .xlsx file"},
      {"poi-poc-xmlbomb.xlsx", "DOCTYPE"},
      {"poi-clusterfuzz-testcase-minimized-XLSX2CSVFuzzer-5636439151607808.xlsx", "not a valid .xlsx file"},
  };
  for (const auto& [name, reason] : cases) {
    // A corpus may hold only some of these files; absent ones are passed over without a message.
    if (!std::filesystem::exists(bad / name)) continue;
    try {
      // The constructor itself has to throw. No cells are read, so a package that fails only later
      // would count as opened.
      XlsxWorkbook workbook(bad / name);
      ADD_FAILURE() << "opened " << name;
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << name << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace vellumor
