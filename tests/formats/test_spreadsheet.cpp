/*
 * Feeds invented cells through Spreadsheet and checks the CSV files it leaves. FakeSource stands
 * in for a real workbook reader, so each test controls the positions, the order and the texts of
 * the cells. Two paths are compared: convert_sheet followed by commit, and read_sheet followed by
 * write_csv. The hold budget is set before a sheet is converted, and the folder listing shows
 * whether working files were left behind.
 */
#include "formats/spreadsheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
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
  // Replays the cells in the order given, even when rows go backwards, and ignores the sheet index
  // because there is one sheet.
  void read_cells(std::size_t, const CellVisitor& visit) override {
    for (const auto& [row, column, text] : cells_) visit(row, column, text);
  }

 private:
  std::vector<std::string> names_{"Sheet"};
  std::vector<Cell> cells_;
};

// Ends each record, the last one too, with LINE_END, so the expected text matches the written file
// byte for byte.
std::string lines(const std::vector<std::string>& records) {
  std::string text;
  for (const auto& record : records) text += record + std::string(LINE_END);
  return text;
}

// data_rows leaves out the header row. csv stays empty where there are no data rows, since then no
// file is expected at all.
struct FramingCase {
  const char* what;
  std::vector<Cell> cells;
  std::size_t data_rows;
  std::size_t columns;
  std::string csv;
};

std::vector<std::string> files_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Spreadsheet, FramesAndWritesSheets) {
  // The frame runs from the first to the last row and column that hold a value. With "Name" at (3,
  // 2) and "30" at (4, 3) it starts at row 3, column 2 and has two columns and one data row. In a
  // one-column sheet a blank row is written as "" in quotes, so it cannot be taken for an empty
  // line.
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
      {"a column right of the frame after many rows",
       {{0, 0, "h"}, {1, 0, "1"}, {2, 0, "2"}, {3, 0, "3"}, {4, 2, "far"}}, 4, 3,
       lines({"h,,", "1,,", "2,,", "3,,", ",,far"})},
      {"a column left of the frame after many rows",
       {{0, 2, "h"}, {1, 2, "1"}, {2, 2, "2"}, {3, 2, "3"}, {4, 0, "left"}}, 4, 3,
       lines({",,h", ",,1", ",,2", ",,3", "left,,"})},
      {"a narrow header over wide rows with blank rows between",
       {{2, 1, "h"}, {4, 0, "a"}, {4, 1, "b,c"}, {4, 2, "\"q\""}, {7, 2, "z"}}, 5, 3,
       lines({",h,", ",,", "a,\"b,c\",\"\"\"q\"\"\"", ",,", ",,", ",,z"})},
      {"rows out of order after rows were written",
       {{0, 0, "h"}, {1, 0, "1"}, {2, 0, "2"}, {3, 0, "3"}, {5, 0, "5"}, {4, 0, "4"}}, 5, 1,
       lines({"h", "1", "2", "3", "4", "5"})},
  };
  // Budgets from "write from the first row on" to "hold the whole sheet": the frame is settled at
  // every point of the sheet, and the file must not depend on where.
  for (const std::size_t budget : {std::size_t{0}, std::size_t{60}, std::size_t{1} << 20}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", budget " + std::to_string(budget));
      Spreadsheet workbook(std::make_unique<FakeSource>(c.cells));
      workbook.set_hold_budget(budget);
      testing::TempDir dir;
      SheetCsv sheet = workbook.convert_sheet(0, dir.path());
      // The counts are known before commit, so a caller can look at the table first and then
      // decide whether to keep the file.
      EXPECT_EQ(sheet.table().data_row_count(), c.data_rows);
      EXPECT_EQ(sheet.table().column_count(), c.columns);
      // Without data rows commit refuses, and whatever the conversion had put in the folder must
      // be gone as well.
      if (c.data_rows == 0) {
        EXPECT_THROW(sheet.commit(dir / "out.csv"), SpreadsheetError);
        EXPECT_TRUE(files_in(dir.path()).empty());
        continue;
      }
      sheet.commit(dir / "out.csv");
      // Commit leaves the target alone in the folder, with no working file beside it.
      EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"out.csv"});
      EXPECT_EQ(testing::read_file(dir / "out.csv"), c.csv);

      // The two-pass path gives the same file.
      const SheetTable table = workbook.read_sheet(0);
      workbook.write_csv(table, dir / "again.csv");
      EXPECT_EQ(testing::read_file(dir / "again.csv"), c.csv);
    }
  }
}

TEST(Spreadsheet, AnUncommittedOrFailedSheetLeavesNoFile) {
  testing::TempDir dir;
  const std::string earlier = dir.write("out.csv", "from an earlier run").string();
  std::vector<Cell> cells;
  for (std::uint32_t r = 0; r < 1000; ++r) cells.emplace_back(r, 0, "value " + std::to_string(r));
  Spreadsheet workbook(std::make_unique<FakeSource>(cells));
  // With no budget the rows go to disk from the start, so the dropped sheet has something to clean
  // up. It goes out of scope without commit.
  workbook.set_hold_budget(0);
  { SheetCsv dropped = workbook.convert_sheet(0, dir.path()); }
  // The callback throws on its first call. The sheet must be long enough for the conversion to
  // call it at least once, or the expected exception never comes.
  int checks = 0;
  const auto stop = [&] {
    if (++checks == 1) throw std::runtime_error("stop");
  };
  std::vector<Cell> many(70000, Cell{0, 0, "x"});
  for (std::uint32_t r = 0; r < many.size(); ++r) many[r] = Cell{r, 0, "x"};
  Spreadsheet long_sheet(std::make_unique<FakeSource>(many));
  long_sheet.set_hold_budget(0);
  EXPECT_THROW(long_sheet.convert_sheet(0, dir.path(), stop), std::runtime_error);
  // The target name is first given to commit, which neither sheet reaches, so the file from the
  // earlier run keeps its content.
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"out.csv"});
  EXPECT_EQ(testing::read_file(dir / "out.csv"), "from an earlier run");
}

// Padding the first sheet would take 1,048,576 rows of 16,383 commas each, about 17 billion bytes
// for two values.
TEST(Spreadsheet, RefusesToPadAFewFarApartValuesIntoGigabytes) {
  const std::vector<std::vector<Cell>> sheets = {
      {{0, 0, "a"}, {1048575, 16383, "z"}},
      // A wide header first: the frame is settled before the far value comes.
      {{0, 0, "a"}, {0, 16383, "b"}, {1, 0, "c"}, {1048575, 0, "z"}},
  };
  for (const auto& cells : sheets) {
    Spreadsheet workbook(std::make_unique<FakeSource>(cells));
    workbook.set_hold_budget(0);
    testing::TempDir dir;
    // Reading the sheet succeeds, since it only has to find the frame; the refusal belongs to the
    // writing step, on both paths.
    const SheetTable table = workbook.read_sheet(0);
    EXPECT_THROW(workbook.write_csv(table, dir / "out.csv"), SpreadsheetError);
    EXPECT_THROW(workbook.convert_sheet(0, dir.path()), SpreadsheetError);
    EXPECT_TRUE(files_in(dir.path()).empty());
  }
}

}  // namespace
}  // namespace vellumor
