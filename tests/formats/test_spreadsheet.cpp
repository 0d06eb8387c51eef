#include "formats/spreadsheet.h"

#include <gtest/gtest.h>

#include <tuple>

#include "core/text_file.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using Cell = std::tuple<std::uint32_t, std::uint32_t, std::string>;

// A workbook of one sheet whose cells are given as (row, column, text) in file order.
class FakeSource final : public SpreadsheetSource {
 public:
  explicit FakeSource(std::vector<Cell> cells) : cells_(std::move(cells)) {}
  const std::vector<std::string>& sheet_names() const override { return names_; }
  void read_cells(std::size_t, const CellVisitor& visit) override {
    for (const auto& [row, column, text] : cells_) visit(row, column, text);
  }

 private:
  std::vector<std::string> names_{"Sheet"};
  std::vector<Cell> cells_;
};

std::string lines(const std::vector<std::string>& records) {
  std::string text;
  for (const auto& record : records) text += record + std::string(LINE_END);
  return text;
}

struct FramingCase {
  const char* what;
  std::vector<Cell> cells;
  std::size_t data_rows;
  std::size_t columns;
  std::string csv;
};

TEST(Spreadsheet, FramesAndWritesSheets) {
  const std::vector<FramingCase> cases = {
      {"plain table", {{0, 0, "a"}, {0, 1, "b"}, {1, 0, "1"}, {1, 1, "2"}}, 1, 2, lines({"a,b", "1,2"})},
      {"leading blank rows and columns are not framed",
       {{3, 2, "Name"}, {3, 3, "Age"}, {4, 2, "Ann"}, {4, 3, "30"}}, 1, 2, lines({"Name,Age", "Ann,30"})},
      {"columns span every row's values, header cells stay as they stand",
       {{0, 1, "x"}, {0, 2, "x"}, {1, 0, "left"}, {2, 4, "right"}}, 2, 5,
       lines({",x,x,,", "left,,,,", ",,,,right"})},
      {"blank rows between data rows are kept, trailing ones are not there to keep",
       {{0, 0, "h"}, {1, 0, "1"}, {4, 0, "4"}}, 4, 1, lines({"h", "1", "\"\"", "\"\"", "4"})},
      {"empty texts are no values", {{0, 0, "h"}, {1, 0, "v"}, {2, 0, ""}, {2, 1, ""}}, 1, 1, lines({"h", "v"})},
      {"cells out of file order", {{1, 1, "d"}, {0, 0, "a"}, {1, 0, "c"}, {0, 1, "b"}}, 1, 2, lines({"a,b", "c,d"})},
      {"header only", {{0, 0, "a"}, {0, 1, "b"}}, 0, 2, ""},
      {"blank sheet", {}, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Spreadsheet workbook(std::make_unique<FakeSource>(c.cells));
    const SheetTable table = workbook.read_sheet(0);
    EXPECT_EQ(table.data_row_count(), c.data_rows);
    EXPECT_EQ(table.column_count(), c.columns);
    if (c.data_rows == 0) continue;
    testing::TempDir dir;
    workbook.write_csv(table, dir / "out.csv");
    EXPECT_EQ(testing::read_file(dir / "out.csv"), c.csv);
  }
}

TEST(Spreadsheet, RefusesToPadAFewFarApartValuesIntoGigabytes) {
  Spreadsheet workbook(std::make_unique<FakeSource>(std::vector<Cell>{{0, 0, "a"}, {1048575, 16383, "z"}}));
  const SheetTable table = workbook.read_sheet(0);
  testing::TempDir dir;
  EXPECT_THROW(workbook.write_csv(table, dir / "out.csv"), SpreadsheetError);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.csv"));
}

}  // namespace
}  // namespace vellumor
