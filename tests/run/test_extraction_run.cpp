/*
 * Takes ExtractionRun from a request to its outcome: refusals, the scan, default folders, progress
 * in bytes, early stops and partial re-runs. A test fills a temporary folder, describes the job in
 * a RunRequest and passes a factory that supplies fake extractors. run() then either throws a
 * RunError, whose stage tells where it stopped, or returns a RunOutcome with the summary, the
 * results and perhaps a report. skip(), cancel() and carry_results() are called before run() here,
 * and their effect must last into it.
 */
#include <gtest/gtest.h>

#include "run/extraction_run.h"
#include "support/fake_extractor.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::FakeExtractor;
using testing::TempDir;

// Builds a new list on each call and hands over its ownership, so runs share no extractor. The
// options are ignored, so no choice in a request changes what the fakes do.
ExtractorFactory fake_extractors() {
  return [](const ExtractorOptions&) {
    std::vector<std::unique_ptr<BaseExtractor>> list;
    list.push_back(std::make_unique<FakeExtractor>());
    return list;
  };
}

// Fields not set here keep their defaults. An empty output asks for the default folder beside the
// input.
RunRequest request_of(const std::filesystem::path& folder, const std::filesystem::path& output) {
  RunRequest request;
  request.folder = folder;
  request.output_folder = output;
  return request;
}

// Only builds paths; the test itself creates "in" by writing documents into it.
RunRequest request_for(const TempDir& dir, const std::string& output = "out") {
  return request_of(dir / "in", dir / output);
}

TEST(OneRun, RequestsThatCannotRunAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  dir.write("in/a.pdf", "a");
  dir.write("file.txt", "not a folder");
  struct Case {
    const char* name;
    std::filesystem::path folder;
    std::filesystem::path output;
    std::string message;
  };
  // The paths are spelled to defeat a plain text comparison: "in/" is the same folder as "in"
  // despite the trailing slash, and "link/" lies above the input only once the link is followed.
  // The expected message names the link without its slash.
  const Case cases[] = {
      {"missing folder", dir / "missing", dir / "out", "folder not found: " + (dir / "missing").string()},
      {"a file", dir / "file.txt", dir / "out", "not a folder: " + (dir / "file.txt").string()},
      {"output is the input", dir / "in", dir / "in/", "the output folder must differ from the input folder"},
      // Its outputs would overwrite the user's files beside the input, and a re-run's clean-up
      // would reach into it.
      {"output holds the input", dir / "in", dir.path(),
       "the output folder " + dir.path().string() + " contains the input folder; choose an output folder outside it"},
      {"output is a link to a folder above the input", dir / "in", dir / "link/", "the output folder " +
       (dir / "link").string() + " contains the input folder; choose an output folder outside it"},
  };
  // Made after the table, which holds only paths, but before the first run, which has to resolve
  // it. It points at the folder that contains "in".
  std::filesystem::create_directory_symlink(dir.path(), dir / "link");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExtractionRun run(request_of(c.folder, c.output), fake_extractors());
    try {
      run.run({});
      // Not fatal, so the remaining cases are still tried. An exception of another type is not
      // caught here and fails the test.
      ADD_FAILURE() << "the run began";
    } catch (const RunError& error) {
      EXPECT_EQ(error.stage, RunError::Stage::request);
      EXPECT_EQ(error.what(), c.message);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  }
}

// An output folder inside the input folder is the user's to choose; its files, this run's or an
// earlier one's, are never read as documents.
TEST(OneRun, AnOutputFolderInsideTheInputIsPassedOver) {
  TempDir dir;
  dir.write("in/a.pdf", "a");
  // A document by its name: if it were read, the total would be 2 and its output would land in
  // results/results.
  dir.write("in/results/old.pdf", "an earlier run's output, or a file the user put there");
  // Both passes share one folder, so the second also finds what the first wrote into results.
  for (const bool scanned_before : {false, true}) {
    SCOPED_TRACE(scanned_before ? "scanned when chosen, as the window does" : "scanned by the run");
    auto scanner = std::make_shared<FileScanner>(dir / "in");
    // This scan knows nothing of the output folder, so the run has to leave that folder out of the
    // finished list and its count.
    if (scanned_before) scanner->scan();
    testing::LogCapture log;
    ExtractionRun run(request_of(dir / "in", dir / "in/results"), fake_extractors());
    // A null scanner makes the run do its own scan.
    const RunOutcome outcome = run.run({}, scanned_before ? scanner : nullptr);
    EXPECT_EQ(outcome.summary.total_processed, 1);
    EXPECT_EQ(outcome.scan.supported_count, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "in/results/results"));
    EXPECT_TRUE(log.contains("Passing over " + (dir / "in/results").string() +
                             ": it is the output folder, inside the input folder"))
        << log.text();
  }
}

TEST(OneRun, TheDefaultOutputFolderIsTheInputsSibling) {
  TempDir dir;
  dir.write("in/a.pdf", "a");
  // The trailing slash matters: the last component of "in/" is empty, so adding the suffix to the
  // text as it stands would give a folder inside the input, "in/_extracted".
  ExtractionRun run(request_of(dir / "in/", {}), fake_extractors());
  const RunOutcome outcome = run.run({});
  EXPECT_EQ(outcome.output_folder, dir / "in_extracted");
  // Fatal on failure, because the next line dereferences the optional.
  ASSERT_TRUE(outcome.report);
  EXPECT_EQ(*outcome.report, dir / "in_extracted/EXTRACTION_REPORT.txt");
  EXPECT_EQ(testing::read_file(dir / "in_extracted/a.txt"), "a.pdf");
}

// Each end carries how much of the run's size is done, for the estimate of the time left.
TEST(OneRun, EndsComeInOrderWithTheSizeDone) {
  TempDir dir;
  // Unequal sizes keep bytes and document counts apart: after the first of two documents 100 of
  // 400 bytes are done, a quarter and not a half.
  dir.write("in/a.pdf", std::string(100, 'a'));
  dir.write("in/b.pdf", std::string(300, 'b'));
  ExtractionRun run(request_for(dir), fake_extractors());
  std::vector<std::string> seen;
  RunEvents events;
  events.started = [&](std::int64_t position, std::int64_t total, const std::filesystem::path& relative) {
    seen.push_back("start " + std::to_string(position) + "/" + std::to_string(total) + " " + relative.string());
  };
  // done_bytes already includes the document that just ended, so the last end reaches the total.
  events.ended = [&](const RunProgress& progress) {
    seen.push_back("end " + std::to_string(progress.position) + " " + std::to_string(progress.done_bytes) + "/" +
                   std::to_string(progress.total_bytes));
  };
  const RunOutcome outcome = run.run(events);
  EXPECT_EQ(seen, (std::vector<std::string>{"start 1/2 a.pdf", "end 1 100/400", "start 2/2 b.pdf", "end 2 400/400"}));
  EXPECT_EQ(outcome.summary.successful, 2);
  EXPECT_EQ(outcome.results.size(), 2u);
}

// A stop that comes while the run is still being set up is not lost: a skip still gives a
// report, a cancel none.
TEST(OneRun, AStopBeforeTheRunBeginsIsKept) {
  for (const bool skip : {true, false}) {
    SCOPED_TRACE(skip ? "skip" : "cancel");
    TempDir dir;
    dir.write("in/a.pdf", "a");
    ExtractionRun run(request_for(dir), fake_extractors());
    // Comes before run(), which must not reset the request when it starts.
    skip ? run.skip() : run.cancel();
    const RunOutcome outcome = run.run({});
    EXPECT_FALSE(std::filesystem::exists(dir / "out/a.txt"));
    // True for a cancel only, unlike the summary's cancelled field, which a skip sets too.
    EXPECT_EQ(outcome.cancelled(), !skip);
    EXPECT_EQ(outcome.report.has_value(), skip);
    EXPECT_EQ(outcome.summary.processed_count, 0);
  }
}

TEST(OneRun, OcrLanguagesNotInstalledAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  dir.write("in/a.pdf", "a");
  RunRequest request = request_for(dir);
  request.ocr = true;
  // Languages are joined with a plus sign. The fakes do no OCR, so the refusal has to come from
  // the run's own check of the request.
  request.ocr_languages = "eng+zzz";
  ExtractionRun run(request, fake_extractors());
  try {
    run.run({});
    ADD_FAILURE() << "the run began";
  } catch (const RunError& error) {
    EXPECT_EQ(error.stage, RunError::Stage::request);
    // Searches for parts of the message: the language that is not installed and the package that
    // would supply it.
    EXPECT_NE(std::string(error.what()).find("OCR language data not installed: zzz"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("tesseract-ocr-zzz"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// Read again, a document keeps the output name it had: "a-b.pdf" and "a_b.pdf" both sanitize to
// "a_b", and the second of them must not take the first one's files because the first is left out.
TEST(OneRun, ARunOverSomeDocumentsKeepsTheOthersEarlierResultsAndNames) {
  TempDir dir;
  dir.write("in/a-b.pdf", "1");
  dir.write("in/a_b.pdf", "2");
  dir.write("in/c.pdf", "3");
  ExtractionRun first(request_for(dir), fake_extractors());
  // The results come in the order a-b.pdf, a_b.pdf, c.pdf. The first takes a_b.txt, so the second
  // gets a_b_1.txt; the indexes used below rely on this order.
  const RunOutcome earlier = first.run({});
  ASSERT_EQ(earlier.results.size(), 3u);
  EXPECT_EQ(testing::read_file(dir / "out/a_b.txt"), "a-b.pdf");
  EXPECT_EQ(testing::read_file(dir / "out/a_b_1.txt"), "a_b.pdf");

  RunRequest again = request_for(dir);
  // Limits what is read, not what is named or reported: the other two documents still hold their
  // names and places.
  again.only_documents = {dir / "in/a_b.pdf"};
  std::vector<std::string> seen;
  ExtractionRun second(again, [&seen](const ExtractorOptions&) {
    auto fake = std::make_unique<FakeExtractor>();
    fake->hook = [&seen](FakeExtractor&, const std::filesystem::path& document, const std::filesystem::path& output_dir) {
      seen.push_back(document.filename().string());
      ExtractionResult result(document);
      // Writes under the name the document had in the first run, with new text, and lists that one
      // file, so the file total stays at three.
      write_text_file(output_dir / "a_b_1.txt", "read again");
      result.add_file(output_dir / "a_b_1.txt");
      // Marks the new result, so that it can be told from the one carried over for the same
      // document.
      result.add_warning("read again");
      return result;
    };
    std::vector<std::unique_ptr<BaseExtractor>> list;
    list.push_back(std::move(fake));
    return list;
  });
  // Must come before run(), which merges these results with those it produces itself.
  second.carry_results(earlier.results);
  const RunOutcome outcome = second.run({});
  EXPECT_EQ(seen, std::vector<std::string>{"a_b.pdf"});
  EXPECT_EQ(testing::read_file(dir / "out/a_b.txt"), "a-b.pdf");
  // One document was read, but three results come back: the new one replaces its predecessor at
  // index 1, and the others are carried over in place.
  ASSERT_EQ(outcome.results.size(), 3u);
  EXPECT_EQ(outcome.results[1].warnings, std::vector<std::string>{"read again"});
  EXPECT_EQ(outcome.results[2].source_file, earlier.results[2].source_file);
  // The summary covers the merged list: three successes with one file each, and the single warning
  // from the second reading.
  EXPECT_EQ(outcome.summary.successful, 3);
  EXPECT_EQ(outcome.summary.warnings, 1);
  EXPECT_EQ(outcome.summary.total_files_extracted, 3);
  ASSERT_TRUE(outcome.report);
  // c.pdf was not read this time, so its mention shows that the report includes carried results.
  EXPECT_NE(testing::read_file(*outcome.report).find("c.pdf"), std::string::npos);
}

}  // namespace
}  // namespace vellumor
