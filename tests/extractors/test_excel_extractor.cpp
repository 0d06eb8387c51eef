/*
 * Runs ExcelExtractor on small workbooks built in a temporary folder, and on corpus files where
 * present, then compares what it returns with what it leaves on disk. XlsxFixture writes the
 * input, extract() turns each sheet with data into a CSV in a folder named after the workbook, and
 * the tests read the result's files, warnings, errors and metadata, at times the log too. Trouble
 * inside one sheet is expected as a warning and trouble with the whole workbook as an error, while
 * an interrupt leaves extract() as an exception.
 */
#include "extractors/excel.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <fstream>
#include <mutex>

#include "core/text_file.h"
#include "support/corpus_files.h"
#include "support/log_capture.h"
#include "formats/xlsx_fixture.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::inline_cell;
using testing::row;
using testing::TempDir;
using testing::XlsxFixture;

// Gives -1 for a missing key, so a comparison with a real count fails instead of dereferencing
// null. The key must hold an integer: std::get throws on a value of another type.
std::int64_t metadata_int(const ExtractionResult& result, const std::string& key) {
  const auto* value = result.metadata.find(key);
  return value ? std::get<std::int64_t>(*value) : -1;
}

// Ends each record with LINE_END, the last one too. Records go in as they are, so a test writes
// the quoting itself: csv({"h", "v"}) is two lines of one field, not one line of two.
std::string csv(const std::vector<std::string>& records) {
  std::string text;
  for (const auto& record : records) text += record + std::string(LINE_END);
  return text;
}

// A sheet of one header row and one data row.
std::string small_table(const std::string& header, const std::string& value) {
  return row(1, inline_cell("A1", header)) + row(2, inline_cell("A2", value));
}

std::vector<std::string> file_names(const ExtractionResult& result) {
  std::vector<std::string> names;
  for (const std::filesystem::path path : result.extracted_files) names.push_back(path.filename().string());
  return names;
}

TEST(ExcelExtractor, WritesOneCsvPerSheetInTheWorkbookFolder) {
  TempDir dir;
  // Sheet names and cell text go in as raw XML. The ampersand entity comes back as a plain
  // character in sheet_names and as "and" in the file name, and the entity in A3 puts a real line
  // break into the cell.
  XlsxFixture()
      .sheet("Summary", small_table("Total", "1200"))
      .sheet("Sales &amp; Costs", row(1, inline_cell("A1", "Item") + inline_cell("B1", "Cost")) +
                                      row(2, inline_cell("A2", "Ink, black") + inline_cell("B2", "say \"hi\"")) +
                                      row(3, inline_cell("A3", "two&#10;lines") + inline_cell("B3", "NA")))
      .write(dir / "Budget Q3.xlsx");
  ExcelExtractor extractor;
  const ExtractionResult result = extractor.extract(dir / "Budget Q3.xlsx", dir / "out");

  ASSERT_TRUE(result.success) << (result.errors.empty() ? "" : result.errors[0]);
  EXPECT_TRUE(result.warnings.empty());
  const auto folder = dir / "out" / "budget_q3";
  EXPECT_EQ(testing::as_paths(result.extracted_files), (std::vector<std::filesystem::path>{folder / "summary.csv", folder / "sales_and_costs.csv"}));
  EXPECT_EQ(testing::read_file(folder / "summary.csv"), csv({"Total", "1200"}));
  // A comma, a quote or a line break in a field puts quotes around it, and an inner quote is
  // doubled. NA stays as its two letters and is not taken for a missing value.
  EXPECT_EQ(testing::read_file(folder / "sales_and_costs.csv"),
            csv({"Item,Cost", "\"Ink, black\",\"say \"\"hi\"\"\"", "\"two\nlines\",NA"}));
  EXPECT_EQ(metadata_int(result, "sheet_count"), 2);
  const auto* names = result.metadata.find("sheet_names");
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(std::get<std::vector<std::string>>(*names), (std::vector<std::string>{"Summary", "Sales & Costs"}));
  // With no charts or pictures the counts are left out of the metadata, not stored as 0.
  EXPECT_EQ(result.metadata.find("charts_found"), nullptr);
  EXPECT_EQ(result.metadata.find("images_extracted"), nullptr);
}

// The run claims each workbook's name (report, then report_1); a workbook names its own sheets.
TEST(ExcelExtractor, SheetsAndWorkbooksWhoseNamesSanitizeAlikeKeepTheirOwnFiles) {
  TempDir dir;
  XlsxFixture().sheet("Data", small_table("h", "upper")).sheet("data", small_table("h", "lower")).write(dir / "report.xlsx");
  XlsxFixture().sheet("Data", small_table("h", "other")).write(dir / "Report.xlsx");
  ExcelExtractor extractor;
  const auto first = extractor.extract(dir / "report.xlsx", dir / "out");
  // The third argument names the output folder. Without it this workbook would use out/report as
  // well, since sanitizing lowers the case of its name.
  const auto second = extractor.extract(dir / "Report.xlsx", dir / "out", "report_1");

  // Both sheet names become "data", so the later one takes the suffix _1. Numbering starts afresh
  // with each workbook: the second run writes data.csv again, though the extractor is the same.
  EXPECT_EQ(file_names(first), (std::vector<std::string>{"data.csv", "data_1.csv"}));
  EXPECT_EQ(testing::read_file(dir / "out" / "report" / "data.csv"), csv({"h", "upper"}));
  EXPECT_EQ(testing::read_file(dir / "out" / "report" / "data_1.csv"), csv({"h", "lower"}));
  ASSERT_EQ(second.extracted_files.size(), 1u);
  EXPECT_EQ(second.extracted_files[0], dir / "out" / "report_1" / "data.csv");
}

TEST(ExcelExtractor, HeaderOnlyAndBlankSheetsAreEmpty) {
  TempDir dir;
  XlsxFixture()
      .sheet("Header", row(1, inline_cell("A1", "a") + inline_cell("B1", "b")))
      .sheet("Blank", "")
      .sheet("Full", small_table("h", "v"))
      .write(dir / "book.xlsx");
  testing::LogCapture log;
  ExcelExtractor extractor;
  const auto result = extractor.extract(dir / "book.xlsx", dir / "out");
  // A header without data rows counts as empty, just like a sheet with no rows: a warning, no
  // file, and the sheets after it are still written. The logged row count leaves the header out,
  // hence 1 for the two rows of Full.
  EXPECT_EQ(result.warnings, (std::vector<std::string>{"Sheet 'Header' is empty", "Sheet 'Blank' is empty"}));
  EXPECT_EQ(file_names(result), std::vector<std::string>{"full.csv"});
  EXPECT_TRUE(log.contains("Sheet 'Header' is empty - skipping"));
  EXPECT_TRUE(log.contains("Extracted sheet 'Full': 1 rows x 1 cols -> full.csv"));
  EXPECT_TRUE(log.contains("Found 3 sheets: Header, Blank, Full"));
}

TEST(ExcelExtractor, ChartOnlyWorkbookCollectsItsThreeWarningsInOrder) {
  TempDir dir;
  XlsxFixture().sheet("Chart", "").charts(1).write(dir / "chart.xlsx");
  testing::LogCapture log;
  ExcelExtractor extractor;
  const auto result = extractor.extract(dir / "chart.xlsx", dir / "out");
  // Having nothing to write is no failure: success stays true and the warnings tell why. They
  // follow the order of the passes: sheets, then charts, then the check that no file was written.
  EXPECT_TRUE(result.success);
  EXPECT_TRUE(result.extracted_files.empty());
  EXPECT_EQ(result.warnings, (std::vector<std::string>{"Sheet 'Chart' is empty",
                                                       "Found 1 charts (chart rendering requires additional tools)",
                                                       "No data extracted from Excel file"}));
  EXPECT_EQ(metadata_int(result, "charts_found"), 1);
  EXPECT_TRUE(log.contains("Found chart in sheet 'Chart' (chart rendering not implemented)"));
}

TEST(ExcelExtractor, PicturesAreNumberedAcrossTheWorkbookAndKeepTheirBytes) {
  TempDir dir;
  // The 16 bytes are 4 escapes, 11 characters and the literal's closing zero, which needs the
  // explicit length to be kept. The space after the last escape ends it; a hex digit there would
  // be read as part of it.
  const std::string jpeg("\xFF\xD8\xFF\xE0 jpeg bytes", 16);
  XlsxFixture()
      .sheet("First", small_table("h", "v"))
      .picture("png one")
      .picture("", "png", /*missing_part=*/true)  // numbered, passed over, its number not reused
      .sheet("Second", "")
      .sheet("Third", "")
      .picture(jpeg, "jpeg")
      .write(dir / "pics.xlsx");
  ExcelExtractor extractor;
  const auto result = extractor.extract(dir / "pics.xlsx", dir / "out");
  const auto folder = dir / "out" / "pics";
  // Numbers run on across sheets, and the missing picture uses up 2, so the third sheet's picture
  // is 3. The name ends in .png even for the JPEG, whose bytes are written unconverted. The
  // metadata counts pictures numbered, 3, not the two files.
  EXPECT_EQ(file_names(result), (std::vector<std::string>{"first.csv", "image_1_first.png", "image_3_third.png"}));
  EXPECT_EQ(testing::read_file(folder / "image_1_first.png"), "png one");
  EXPECT_EQ(testing::read_file(folder / "image_3_third.png"), jpeg);
  EXPECT_FALSE(std::filesystem::exists(folder / "image_2_first.png"));
  EXPECT_EQ(metadata_int(result, "images_extracted"), 3);
  EXPECT_EQ(result.metadata.find("charts_found"), nullptr);
}

// A sheet name is not held to Excel's 31 characters by every writer: its files' names are cut
// between characters to fit a file system's limit on a name.
TEST(ExcelExtractor, LongSheetNamesAreCutToFitANameOnDisk) {
  TempDir dir;
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += "\u8868";  // 300 bytes
  XlsxFixture().sheet(long_name, small_table("h", "v")).picture("png").write(dir / "wide.xlsx");
  ExcelExtractor extractor;
  const auto result = extractor.extract(dir / "wide.xlsx", dir / "out");

  auto characters = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "\u8868";
    return text;
  };
  EXPECT_TRUE(result.warnings.empty());
  // A name may take 255 bytes, and each character here is 3 bytes in UTF-8. Less the 4 bytes of
  // ".csv", 251 remain, room for 83 characters (249 bytes). "image_1_" and ".png" take 12 and
  // leave 243, exactly 81 characters.
  EXPECT_EQ(file_names(result),
            (std::vector<std::string>{characters(83) + ".csv", "image_1_" + characters(81) + ".png"}));
  EXPECT_EQ(testing::read_file(dir / "out/wide" / (characters(83) + ".csv")), csv({"h", "v"}));
}

TEST(ExcelExtractor, XlsWorkbooksGetNoChartAndPicturePass) {
  const auto path = testing::corpus_dir() / "xls" / "calamine-picture.xls";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus missing";
  TempDir dir;
  ExcelExtractor extractor;
  const auto result = extractor.extract(path, dir / "out");
  EXPECT_TRUE(result.errors.empty()) << result.errors[0];
  EXPECT_EQ(result.metadata.find("charts_found"), nullptr);
  EXPECT_EQ(result.metadata.find("images_extracted"), nullptr);
  for (const std::filesystem::path file : result.extracted_files) EXPECT_EQ(file.extension(), ".csv");
}

// Interrupts the extractor the moment a log line containing `trigger` is written.
class InterruptingSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Holds the extractor by reference, so the extractor must live for as long as the log can still
  // write to this sink.
  InterruptingSink(BaseExtractor& extractor, std::string trigger) : extractor_(extractor), trigger_(std::move(trigger)) {}
  std::string lines;

 protected:
  // Runs inside the logging call, under base_sink's mutex, so the interrupt lands at the very
  // point where the extractor logs the trigger, with no timing involved. The line is stored first,
  // which keeps the trigger itself in `lines`. The payload is copied by length because it need not
  // end in a zero.
  void sink_it_(const spdlog::details::log_msg& message) override {
    const std::string text(message.payload.data(), message.payload.size());
    lines += text + "\n";
    if (text.find(trigger_) != std::string::npos) extractor_.interrupt();
  }
  void flush_() override {}

 private:
  BaseExtractor& extractor_;
  std::string trigger_;
};

TEST(ExcelExtractor, SkipDuringTheChartPassLeavesTheCsvFilesAndPassesOut) {
  TempDir dir;
  XlsxFixture().sheet("One", small_table("h", "v")).charts(1).sheet("Two", small_table("h", "w")).write(dir / "b.xlsx");
  ExcelExtractor extractor;
  auto sink = std::make_shared<InterruptingSink>(extractor, "Found chart in sheet 'One'");
  // Debug level lets the detailed lines reach the sink as well; a trigger line that was filtered
  // out could not interrupt anything.
  log::configure(sink, spdlog::level::debug);
  EXPECT_THROW(extractor.extract(dir / "b.xlsx", dir / "out"), ExtractionInterrupted);
  testing::LogCapture reset_log;  // sends the log back to nowhere when it ends
  EXPECT_NE(sink->lines.find("Error during chart/image extraction: Extraction interrupted by user"), std::string::npos);
  // Even the sheet after the chart has its CSV, because the chart pass begins once the sheets are
  // exported. The interrupt is logged as an error of that pass and then thrown on, not turned into
  // a warning.
  EXPECT_TRUE(std::filesystem::exists(dir / "out" / "b" / "one.csv"));
  EXPECT_TRUE(std::filesystem::exists(dir / "out" / "b" / "two.csv"));
}

TEST(ExcelExtractor, InterruptBeforeASheetPassesOut) {
  TempDir dir;
  XlsxFixture().sheet("One", small_table("h", "v")).write(dir / "b.xlsx");
  ExcelExtractor extractor;
  extractor.set_substep_callback([&](const std::string&) { extractor.interrupt(); });
  // The sub-step message comes after the check, so the sheet still runs; the next check stops.
  EXPECT_THROW(extractor.extract(dir / "b.xlsx", dir / "out"), ExtractionInterrupted);
}

TEST(ExcelExtractor, SkipInsideALargeSheetStopsItPartWay) {
  TempDir dir;
  std::string rows;
  for (int r = 1; r <= 70000; ++r) rows += row(r, inline_cell("A" + std::to_string(r), "v"));  // past one check interval
  XlsxFixture().sheet("Big", rows).write(dir / "b.xlsx");
  ExcelExtractor extractor;
  // The request comes before the rows are read and is noticed at a check among them, which a short
  // sheet would not reach.
  extractor.set_substep_callback([&](const std::string&) { extractor.interrupt(); });
  EXPECT_THROW(extractor.extract(dir / "b.xlsx", dir / "out"), ExtractionInterrupted);
  // A sheet stopped part way leaves no CSV that could pass for a complete one.
  EXPECT_FALSE(std::filesystem::exists(dir / "out" / "b" / "big.csv"));
}

TEST(ExcelExtractor, BadSheetsWarnAndBadWorkbooksFail) {
  TempDir dir;
  // Broken asks for shared string 9 where the table has just index 0, so that sheet fails while
  // the workbook opens. Fine comes after it and must still be read.
  XlsxFixture()
      .shared_strings({"only"})
      .sheet("Broken", row(1, "<c r=\"A1\" t=\"s\"><v>9</v></c>") + row(2, inline_cell("A2", "x")))
      .sheet("Fine", small_table("h", "v"))
      .write(dir / "mixed.xlsx");
  ExcelExtractor extractor;
  const auto mixed = extractor.extract(dir / "mixed.xlsx", dir / "out");
  EXPECT_TRUE(mixed.success);
  ASSERT_EQ(mixed.warnings.size(), 1u);
  EXPECT_EQ(mixed.warnings[0], "Error extracting sheet 'Broken': shared string 9 does not exist (the workbook has 1)");
  EXPECT_EQ(file_names(mixed), std::vector<std::string>{"fine.csv"});

  // A zip cut short, and text saved under spreadsheet names.
  XlsxFixture().sheet("S", small_table("h", "v")).write(dir / "whole.xlsx");
  // A zip keeps its central directory at the end, so the first half of the bytes is no readable
  // archive.
  const std::string whole = testing::read_file(dir / "whole.xlsx");
  dir.write("cut.xlsx", whole.substr(0, whole.size() / 2));
  dir.write("page.xls", "<!DOCTYPE html><html><table><tr><td>1</td></tr></table></html>");
  dir.write("list.xls", "name,value\nx,1\n");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cut.xlsx", "Failed to extract cut.xlsx: not a valid .xlsx file"},
      {"page.xls", "Failed to extract page.xls: not a valid .xls file: it is an HTML or XML page"},
      {"list.xls", "Failed to extract list.xls: not a valid .xls file: it is a text (CSV) file"},
  };
  // The same extractor takes the cases in turn, so each result must hold its own single error and
  // none from earlier runs. Comparing the start of the message leaves room for further detail
  // after it.
  for (const auto& [name, error] : cases) {
    const auto result = extractor.extract(dir / name, dir / "out");
    EXPECT_FALSE(result.success) << name;
    ASSERT_EQ(result.errors.size(), 1u) << name;
    EXPECT_EQ(result.errors[0].substr(0, error.size()), error) << result.errors[0];
  }
  const auto encrypted = testing::corpus_dir() / "bad" / "poi-protected_passtika.xlsx";
  if (std::filesystem::exists(encrypted)) {
    const auto result = extractor.extract(encrypted, dir / "out");
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0], "Failed to extract poi-protected_passtika.xlsx: file is password-protected");
  }
}

TEST(ExcelExtractor, ExtensionsAndOutputFolders) {
  TempDir dir;
  ExcelExtractor extractor;
  EXPECT_TRUE(extractor.xlsx_available);
  EXPECT_TRUE(extractor.xls_available());
  // Goes by the name alone, ignoring case: these files do not exist.
  EXPECT_TRUE(extractor.can_extract("a/b.xlsx"));
  EXPECT_TRUE(extractor.can_extract("B.XLS"));
  EXPECT_FALSE(extractor.can_extract("b.xlsm"));
  EXPECT_FALSE(extractor.can_extract("b.csv"));

  const auto other = extractor.extract(dir / "b.csv", dir / "out");
  EXPECT_EQ(other.errors, std::vector<std::string>{"Unsupported file extension: .csv"});

  // No folder can be created below a regular file. As x.xlsx does not exist either, the error also
  // shows that the output folder is made before the workbook is opened.
  const auto blocker = dir.write("blocker", "a file where the folder should be");
  const auto blocked = extractor.extract(dir / "x.xlsx", blocker / "sub");
  EXPECT_EQ(blocked.errors, std::vector<std::string>{"Failed to create output directory: " + (blocker / "sub").string()});
}

TEST(ExcelExtractor, EveryCorpusWorkbookEndsInAResult) {
  std::vector<std::filesystem::path> files;
  for (const auto& [folder, extension] : std::vector<std::pair<std::string, std::string>>{
           {"xlsx", ".xlsx"}, {"xls", ".xls"}, {"bad", ".xlsx"}, {"bad", ".xls"}}) {
    for (const auto& path : testing::corpus_files(folder, extension)) files.push_back(path);
  }
  TempDir dir;
  ExcelExtractor extractor;
  // No content is expected here, just the contract: success is true exactly when there are no
  // errors, each error names its file, and no exception escapes, since that would fail the test.
  // With no corpus files the loop does nothing and the test passes.
  for (const auto& path : files) {
    const auto result = extractor.extract(path, dir / "out");
    EXPECT_EQ(result.success, result.errors.empty()) << path;
    for (const auto& error : result.errors) {
      EXPECT_EQ(error.rfind("Failed to extract " + path.filename().string() + ": ", 0), 0u) << error;
    }
  }
}

}  // namespace
}  // namespace vellumor
