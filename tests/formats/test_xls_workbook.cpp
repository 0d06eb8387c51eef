#include "formats/xls_workbook.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "support/corpus_files.h"
#include "formats/zip_fixture.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> cells_of(XlsWorkbook& workbook, std::size_t sheet) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> cells;
  workbook.read_cells(sheet, [&](std::uint32_t row, std::uint32_t column, std::string_view text) {
    cells[{row, column}] = std::string(text);
  });
  return cells;
}

const std::filesystem::path& xls_dir() {
  static const auto dir = testing::corpus_dir() / "xls";
  return dir;
}

TEST(XlsWorkbook, ReadsSheetNamesAndCells) {
  const auto path = xls_dir() / "markitdown-test.xls";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
  XlsWorkbook workbook(path);
  ASSERT_EQ(workbook.sheet_names().size(), 2u);
  EXPECT_EQ(workbook.sheet_names()[0], "Sheet1");
  const auto cells = cells_of(workbook, 0);
  EXPECT_EQ(cells.at({0, 0}), "Alpha");
  EXPECT_EQ(cells.at({1, 0}), "89");  // integral numbers without ".0"
}

TEST(XlsWorkbook, DatesInThe1904SystemAsIsoText) {
  const auto path = xls_dir() / "libxls-dates-1904.xls";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
  XlsWorkbook workbook(path);
  const auto cells = cells_of(workbook, 0);
  EXPECT_EQ(cells.at({0, 0}), "2000-01-01");
  EXPECT_EQ(cells.at({0, 4}), "2000-01-01 00:00:00");
}

TEST(XlsWorkbook, FilesThatAreNoXlsWorkbookGiveReasons) {
  testing::TempDir dir;
  const auto html = dir.write("export.xls", "<html><body><table><tr><td>1</td></tr></table></body></html>");
  const auto csv = dir.write("data.xls", "a,b,c\n1,2,3\n");
  const auto empty = dir.write("empty.xls", "");
  testing::ZipFixture().add("x.txt", "zip").write(dir / "zipped.xls");

  std::string original;
  {
    std::ifstream in(xls_dir() / "markitdown-test.xls", std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto truncated = dir.write("truncated.xls", original.substr(0, original.size() / 3));

  const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
      {html, "HTML"},
      {csv, "text (CSV)"},
      {empty, "empty"},
      {dir / "zipped.xls", "zip package"},
      {truncated, "damaged or truncated"},
      {testing::corpus_dir() / "bad" / "poi-password.xls", "password-protected"},
      {testing::corpus_dir() / "bad" / "made-html-table.xls", "HTML"},
  };
  for (const auto& [path, reason] : cases) {
    if (!std::filesystem::exists(path)) continue;
    try {
      XlsWorkbook workbook(path);
      // Some damage only shows when the cells are read.
      for (std::size_t i = 0; i < workbook.sheet_names().size(); ++i) cells_of(workbook, i);
      ADD_FAILURE() << "read " << path.filename();
    } catch (const SpreadsheetError& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << path.filename() << ": " << error.what();
    }
  }
}

TEST(XlsWorkbook, EveryCorpusWorkbookOpensOrFailsWithAReason) {
  std::vector<std::filesystem::path> files = testing::corpus_files("xls", ".xls");
  for (const auto& path : testing::corpus_files("bad", ".xls")) files.push_back(path);
  for (const auto& path : files) {
    try {
      XlsWorkbook workbook(path);
      for (std::size_t i = 0; i < workbook.sheet_names().size(); ++i) cells_of(workbook, i);
    } catch (const SpreadsheetError& error) {
      EXPECT_FALSE(std::string(error.what()).empty()) << path;
    }
  }
}

}  // namespace
}  // namespace vellumor
