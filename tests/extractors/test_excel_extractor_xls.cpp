/*
 * Checks how ExcelExtractor handles old .xls workbooks and files whose extension does not match
 * their content. Generated files with swapped extensions show that the content picks the reader,
 * and a stored fixture shows that default-password encryption is opened with a warning. Corpus
 * pairs are then extracted from both formats and their CSVs compared byte for byte, so the .xlsx
 * output serves as the reference for the .xls reader.
 */
#include <gtest/gtest.h>

#include "extractors/excel.h"
#include "formats/xls_fixture.h"
#include "formats/xlsx_fixture.h"
#include "support/corpus_files.h"
#include "support/repository_fixtures.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::TempDir;

// Sorts the names, so comparisons here say which files were written but nothing about their order.
std::vector<std::string> file_names(const ExtractionResult& result) {
  std::vector<std::string> names;
  for (const std::filesystem::path path : result.extracted_files) names.push_back(path.filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExcelExtractorXls, WorkbooksAreReadByWhatTheyHoldWithAWarningNamingBoth) {
  TempDir dir;
  testing::XlsxFixture()
      .sheet("Data",
             testing::row(1, testing::inline_cell("A1", "h")) + testing::row(2, testing::inline_cell("A2", "v")))
      .charts(1)
      .write(dir / "package.xls");
  // The cells point at shared strings 0 and 1, giving the same h over v table as package.xls, so
  // the two CSVs can be compared at the end.
  testing::XlsFixture()
      .shared_strings({"h", "v"})
      .sheet("Data", testing::sst_cell(0, 0, 0) + testing::sst_cell(1, 0, 1))
      .write(dir / "legacy.xlsx");
  ExcelExtractor extractor;

  const auto package = extractor.extract(dir / "package.xls", dir / "out");
  EXPECT_TRUE(package.success);
  // At least one, not exactly one: the chart in this workbook may add its own warning after the
  // one about the name.
  ASSERT_GE(package.warnings.size(), 1u);
  EXPECT_EQ(package.warnings[0], "File is an .xlsx workbook saved under an .xls name; read as .xlsx");
  EXPECT_EQ(file_names(package), std::vector<std::string>{"data.csv"});
  // The content decides the chart and picture pass too.
  EXPECT_NE(package.metadata.find("charts_found"), nullptr);

  const auto legacy = extractor.extract(dir / "legacy.xlsx", dir / "out");
  EXPECT_TRUE(legacy.success);
  EXPECT_EQ(legacy.warnings,
            std::vector<std::string>{"File is an .xls workbook saved under an .xlsx name; read as .xls"});
  EXPECT_EQ(file_names(legacy), std::vector<std::string>{"data.csv"});
  EXPECT_EQ(testing::read_file(dir / "out" / "legacy" / "data.csv"),
            testing::read_file(dir / "out" / "package" / "data.csv"));
}

TEST(ExcelExtractorXls, DefaultPasswordDecryptionIsAWarning) {
  TempDir dir;
  const auto fixture = testing::repository_fixture("rc4_default_password.xls");
  ExcelExtractor extractor;
  const auto result = extractor.extract(fixture, dir / "out");
  EXPECT_TRUE(result.success);
  // Stops the test before warnings[0] is read from an empty list.
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_NE(result.warnings[0].find("Excel's default password"), std::string::npos) << result.warnings[0];
  EXPECT_EQ(file_names(result), std::vector<std::string>{"secret.csv"});
}

// Workbooks of the corpus saved once as .xls and once as .xlsx with the same data. (The two
// ConditionalFormattingSamples files are not twins: the .xlsx one has more sheets and other dates.)
TEST(ExcelExtractorXls, XlsAndXlsxTwinsGiveTheSameCsvFiles) {
  const std::vector<std::string> twins = {"calamine-merge_cells", "calamine-picture", "markitdown-test", "poi-WithChart",
                                          "readxl-datasets"};
  TempDir dir;
  ExcelExtractor extractor;
  std::size_t compared = 0;
  for (const auto& twin : twins) {
    SCOPED_TRACE(twin);
    const auto xls = testing::corpus_dir() / "xls" / (twin + ".xls");
    const auto xlsx = testing::corpus_dir() / "xlsx" / (twin + ".xlsx");
    // A pair with a missing half is passed over. The test counts as skipped when no pair at all
    // was compared, so an absent corpus does not look like a success.
    if (!std::filesystem::exists(xls) || !std::filesystem::exists(xlsx)) continue;
    // Twins share a stem and so an output folder name; separate roots keep the second run from
    // overwriting the first.
    const auto from_xls = extractor.extract(xls, dir / "xls");
    const auto from_xlsx = extractor.extract(xlsx, dir / "xlsx");
    ASSERT_TRUE(from_xls.errors.empty());
    ASSERT_NE(from_xls.metadata.find("sheet_names"), nullptr);
    EXPECT_EQ(*from_xls.metadata.find("sheet_names"), *from_xlsx.metadata.find("sheet_names"));
    // The .xlsx run may also write pictures, which the .xls run does not, so just the CSV names
    // are compared.
    std::vector<std::string> csv_from_xlsx;
    for (const auto& name : file_names(from_xlsx)) {
      if (name.ends_with(".csv")) csv_from_xlsx.push_back(name);
    }
    ASSERT_EQ(file_names(from_xls), csv_from_xlsx);
    for (std::size_t i = 0; i < from_xls.extracted_files.size(); ++i) {
      const std::filesystem::path file = from_xls.extracted_files[i];
      // Finds the twin by its last two path parts, workbook folder and file name, under the other
      // root.
      EXPECT_EQ(testing::read_file(file),
                testing::read_file(dir / "xlsx" / file.parent_path().filename() / file.filename()))
          << file.filename();
    }
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "corpus folders xls and xlsx missing (" << testing::corpus_dir() << ")";
}

}  // namespace
}  // namespace vellumor
