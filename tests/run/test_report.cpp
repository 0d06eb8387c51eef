/*
 * Pins down the text of the extraction report, mostly by comparing a whole rendered string with
 * one built by hand, so a changed blank line or heading fails a test. The tests fill scan results,
 * a summary and a list of document results, and pass them to render together with a fixed time,
 * which keeps the output repeatable. The summary's counts are printed as given, while the detailed
 * sections are built from the result list. The last test goes through the file on disk and the log
 * instead.
 */
#include <gtest/gtest.h>

#include "support/forging_names.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "run/report.h"

namespace vellumor {
namespace {

// Parentheses matter: they ask for 80 copies of the character, where braces would make a string of
// two characters.
const std::string D(80, '=');
const std::string S(80, '-');

// The time is fixed here, so a test that compares against this header has to pass the same time to
// render.
std::string header(const std::string& out) {
  return D + "\nDATA EXTRACTION REPORT\n" + D + "\nGenerated: 2025-03-01 14:05:09\nOutput Directory: " + out + "\n" +
         D + "\n\n";
}

std::string footer() { return D + "\nEND OF REPORT\n" + D + "\n"; }

TEST(ReportGenerator, FormatSize) {
  // A size moves to the next unit at exactly 1024, and the unit is chosen before rounding: 1048575
  // bytes are 1023.999 KB, which prints as 1024.00 KB and not 1.00 MB. TB is the last unit, so
  // 1024 TB stays in it.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0.00 B"},           {1023, "1023.00 B"},       {1024, "1.00 KB"},
      {1536, "1.50 KB"},       {1048575, "1024.00 KB"},   {1048576, "1.00 MB"},
      {1073741824, "1.00 GB"}, {1099511627776, "1.00 TB"}, {1125899906842624, "1024.00 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(ReportGenerator::_format_size(bytes), text) << bytes;
}

TEST(ReportGenerator, MetadataValues) {
  EXPECT_EQ(ReportGenerator::format_metadata_value(std::int64_t{12}), "12");
  EXPECT_EQ(ReportGenerator::format_metadata_value(std::vector<std::string>{}), "[]");
  // Items stand in single quotes, except that one holding an apostrophe gets double quotes.
  EXPECT_EQ(ReportGenerator::format_metadata_value(std::vector<std::string>{"Sales", "Q&A's", "Notes"}),
            "['Sales', \"Q&A's\", 'Notes']");
}

TEST(ReportGenerator, NoResultsAfterASkipInTheFirstDocument) {
  ScanResults scan;
  scan.supported_count = 5;
  scan.total_size = 1536;
  // The types are listed in the order given here, neither by name nor by falling count.
  scan.file_types = {{".pdf", 1}, {".docx", 2}};
  ExtractionSummary summary;
  summary.total_processed = 5;
  summary.cancelled = true;
  // A skip leaves no trace of its own in the report; the cancellation line comes from the flag
  // above. With no results, the detailed part is left out entirely.
  summary.skipped = true;
  const std::string expected = header("/out") + "SCAN SUMMARY\n" + S +
                               "\nFiles scanned: 5\nTotal size: 1.50 KB\n\nFile types found:\n"
                               "  .pdf: 1 files\n  .docx: 2 files\n\n"
                               "EXTRACTION SUMMARY\n" + S +
                               "\nFiles processed: 5\nSuccessful: 0\nFailed: 0\nWarnings: 0\nTotal files extracted: 0\n"
                               "\n\u26a0 EXTRACTION WAS CANCELLED BY USER\n\n" + footer();
  EXPECT_EQ(ReportGenerator::render("/out", scan, summary, {}, "2025-03-01 14:05:09"), expected);
}

TEST(ReportGenerator, EmptyFolder) {
  const std::string expected = header("/o") + "SCAN SUMMARY\n" + S +
                               "\nFiles scanned: 0\nTotal size: 0.00 B\n\nFile types found:\n\n"
                               "EXTRACTION SUMMARY\n" + S +
                               "\nFiles processed: 0\nSuccessful: 0\nFailed: 0\nWarnings: 0\nTotal files extracted: 0\n\n" +
                               footer();
  EXPECT_EQ(ReportGenerator::render("/o", {}, {}, {}, "2025-03-01 14:05:09"), expected);
}

TEST(ReportGenerator, SuccessfulAndFailedSections) {
  ExtractionResult pdf("/in/report.pdf");
  pdf.add_file("/o/report.txt");
  pdf.metadata.set("page_count", std::int64_t{12});
  pdf.metadata.set("images_extracted", std::int64_t{3});
  ExtractionResult plain("/in/sub/plain.docx");
  plain.add_file("/o/sub/plain.txt");
  ExtractionResult book("/in/book.xlsx");
  book.add_file("/o/book/a.csv");
  book.metadata.set("sheet_names", std::vector<std::string>{"Sales", "Q&A's"});
  book.add_warning("No data in sheet 'Empty'");
  ExtractionResult broken("/in/broken.pdf");
  broken.add_warning("hidden in the report");
  broken.add_error("Failed to extract broken.pdf: no objects found");
  // Failed without any error message: it is still listed among the failures, just without an
  // Errors heading.
  ExtractionResult silent("/in/silent.pptx", false);

  ExtractionSummary summary;
  summary.total_processed = 7;
  summary.successful = 3;
  summary.failed = 4;  // two documents had no extractor
  summary.warnings = 2;
  summary.total_files_extracted = 3;
  summary.processed_count = 7;

  // The summary says 4 failed but the section counts 2, since it sees just the results passed in.
  // Documents appear by file name without their folder, metadata keeps the order in which it was
  // set, and an empty part gets no heading, as with plain.docx. The warning on broken.pdf is
  // counted but not shown.
  const std::string expected =
      header("/o") + "SCAN SUMMARY\n" + S + "\nFiles scanned: 7\nTotal size: 0.00 B\n\nFile types found:\n\n" +
      "EXTRACTION SUMMARY\n" + S +
      "\nFiles processed: 7\nSuccessful: 3\nFailed: 4\nWarnings: 2\nTotal files extracted: 3\n\n"
      "DETAILED RESULTS\n" + S + "\n\n"
      "SUCCESSFUL EXTRACTIONS (3)\n" + S + "\n"
      "\n\u2713 report.pdf\n  Files extracted: 1\n  Metadata:\n    page_count: 12\n    images_extracted: 3\n"
      "\n\u2713 plain.docx\n  Files extracted: 1\n"
      "\n\u2713 book.xlsx\n  Files extracted: 1\n  Metadata:\n    sheet_names: ['Sales', \"Q&A's\"]\n"
      "  Warnings:\n    - No data in sheet 'Empty'\n"
      "\n"
      "\nFAILED EXTRACTIONS (2)\n" + S + "\n"
      "\n\u2717 broken.pdf\n  Errors:\n    - Failed to extract broken.pdf: no objects found\n"
      "\n\u2717 silent.pptx\n"
      "\n" + footer();
  ScanResults scan;
  scan.supported_count = 7;
  EXPECT_EQ(ReportGenerator::render("/o", scan, summary, {pdf, plain, book, broken, silent}, "2025-03-01 14:05:09"),
            expected);
}

TEST(ReportGenerator, OnlyFailedResultsHaveTwoBlankLinesAfterTheRule) {
  ExtractionResult broken("/in/x.pdf");
  broken.add_error("e");
  const std::string text = ReportGenerator::render("/o", {}, {}, {broken}, "t");
  // One blank line closes the DETAILED RESULTS heading and another opens the failed section; with
  // no successful section between them, the two meet.
  EXPECT_NE(text.find("DETAILED RESULTS\n" + S + "\n\n\nFAILED EXTRACTIONS (1)\n" + S + "\n\n\u2717 x.pdf\n  Errors:\n    - e\n\n" +
                      footer()),
            std::string::npos)
      << text;
}

// A name, a message, an extension or the output folder that holds a line feed or a terminal
// sequence is shown escaped on its own line; the report is the one a plain name gives, with the
// name in its escaped form.
TEST(ReportGenerator, NamesAndMessagesCannotForgeLines) {
  const std::string placeholder = "@NAME@";
  const auto render = [](const std::string& name) {
    ExtractionResult fine("/in/" + name);
    fine.add_file("/o/" + name + ".txt");
    fine.add_warning("Odd page in " + name);
    ExtractionResult broken("/in/sub/" + name);
    broken.add_error("Failed to extract " + name + ": damaged");
    ScanResults scan;
    scan.supported_count = 2;
    scan.file_types = {{"." + name, 2}};
    ExtractionSummary summary;
    summary.total_processed = summary.processed_count = 2;
    summary.successful = summary.failed = summary.warnings = summary.total_files_extracted = 1;
    return ReportGenerator::render("/o/" + name, scan, summary, {fine, broken}, "2025-03-01 14:05:09");
  };
  const std::string plain = render(placeholder);
  for (const auto& [what, name, shown] : testing::forging_names()) {
    std::string expected = plain;
    for (auto at = expected.find(placeholder); at != std::string::npos; at = expected.find(placeholder, at)) {
      expected.replace(at, placeholder.size(), shown);
      // Goes on behind the inserted text, so a replacement is never searched again.
      at += shown.size();
    }
    EXPECT_EQ(render(name), expected) << what;
  }
}

TEST(ReportGenerator, WritesReplacesAndReportsFailures) {
  testing::TempDir dir;
  testing::LogCapture log;
  // Far longer than the new report, so old content left behind it would break the check of the
  // ending.
  dir.write("EXTRACTION_REPORT.txt", std::string(100000, 'x'));
  const auto path = ReportGenerator::generate_summary_report(dir.path(), {}, {}, {});
  EXPECT_EQ(path, dir / "EXTRACTION_REPORT.txt");
  const std::string text = testing::read_file(path);
  // The time of writing is not fixed here, so the check stops short of the Generated line.
  EXPECT_TRUE(text.starts_with(D + "\nDATA EXTRACTION REPORT\n"));
  EXPECT_TRUE(text.ends_with(footer()));
  EXPECT_TRUE(log.has_line("utils.report - INFO - Report generated: " + path.string()));

  // The folder is not created on demand: the call throws, and the error is also the last line
  // logged.
  EXPECT_ANY_THROW(ReportGenerator::generate_summary_report(dir / "missing", {}, {}, {}));
  EXPECT_TRUE(log.lines().back().starts_with("utils.report - ERROR - Failed to generate report: "));
}

}  // namespace
}  // namespace vellumor
