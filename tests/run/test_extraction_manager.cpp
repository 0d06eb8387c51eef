/*
 * Runs ExtractionManager over scripted documents and checks the counts, kept results, callbacks,
 * log lines and output names that come out. The tests fill the scanner's supported_files by hand,
 * so the manager meets the documents in list order and no folder scan is involved. A hook set on
 * the fake before extract_all decides how a document ends: with a result, an error, an exception
 * or an interruption. Skips and cancels are raised from hooks, a callback, can_extract and a
 * second thread, because the moment of arrival decides what is counted. The outcome is then read
 * from the summary, the manager's results and the fake's seen list.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/eventually.h"
#include "support/fake_extractor.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "run/extraction_manager.h"

namespace vellumor {
namespace {

using testing::FakeExtractor;
using testing::LogCapture;
using testing::TempDir;

// A scanner whose list is set by the test, so the order of documents is known.
struct ScriptedRun {
  // Declaration order matters: scanner is initialised from dir, and destruction runs in reverse,
  // so the manager goes before the scanner it was built with and the folder goes last.
  TempDir dir;
  FileScanner scanner{dir / "in"};
  // Not owned: the extractor is moved into the manager, and this pointer is only good while the
  // manager lives.
  FakeExtractor* fake = nullptr;
  std::unique_ptr<ExtractionManager> manager;
  // Filled by go() in the order the callbacks arrive; a test that passes its own callbacks may
  // push to it directly.
  std::vector<std::string> events;

  // The order of names becomes the order of documents. Each file holds its own name as content.
  explicit ScriptedRun(const std::vector<std::string>& names) {
    for (const auto& name : names) scanner.supported_files.push_back(dir.write("in/" + name, name));
    std::vector<std::unique_ptr<BaseExtractor>> extractors;
    auto extractor = std::make_unique<FakeExtractor>();
    // Taken before the move below, which leaves the local pointer null.
    fake = extractor.get();
    extractors.push_back(std::move(extractor));
    manager = std::make_unique<ExtractionManager>(scanner, std::move(extractors));
  }

  // Flattens the callbacks into one list of strings so that their relative order can be compared.
  // Only the file name is kept, which leaves the temporary folder out of the expectations: the
  // second of five documents gives "file b.docx 2/5".
  ExtractionSummary go() {
    RunCallbacks callbacks;
    callbacks.ended = [&](std::int64_t p, std::int64_t t) {
      events.push_back("progress " + std::to_string(p) + "/" + std::to_string(t));
    };
    callbacks.started = [&](std::int64_t p, std::int64_t t, const std::filesystem::path& f) {
      events.push_back("file " + f.filename().string() + " " + std::to_string(p) + "/" + std::to_string(t));
    };
    callbacks.substep = [&](std::int64_t p, const std::string& m) {
      events.push_back("substep " + m + " (" + std::to_string(p) + ")");
    };
    return manager->extract_all(dir / "out", callbacks);
  }
};

TEST(ExtractionManager, CountsCallbacksAndResults) {
  LogCapture log;
  ScriptedRun run({"a.pdf", "b.docx", "c.pdf", "d.pdf", "e.pdf"});
  // One ending per document: a succeeds with a warning and two files, c returns an error and a
  // warning, d throws after its sub-step, e returns a plain result. b.docx never gets here, since
  // no extractor takes it. The two files of a are only listed in the result, not written, so
  // total_files_extracted counts list entries.
  run.fake->hook = [](FakeExtractor& self, const std::filesystem::path& file, const std::filesystem::path& out) {
    self.report_substep("working on " + file.filename().string());
    ExtractionResult result(file);
    const auto name = file.filename().string();
    if (name == "c.pdf") result.add_error("broken");
    if (name == "c.pdf" || name == "a.pdf") result.add_warning("odd");
    if (name == "d.pdf") throw std::runtime_error("boom");
    if (name == "a.pdf") {
      result.add_file(out / "a.txt");
      result.add_file(out / "a_images/1.png");
    }
    return result;
  };
  const auto summary = run.go();
  EXPECT_EQ(summary.total_processed, 5);
  EXPECT_EQ(summary.successful, 2);  // a, e
  EXPECT_EQ(summary.failed, 3);      // b (no extractor), c (error), d (exception)
  // From a and c: the warnings of a failed document count too.
  EXPECT_EQ(summary.warnings, 2);
  EXPECT_EQ(summary.total_files_extracted, 2);
  EXPECT_FALSE(summary.cancelled);
  EXPECT_FALSE(summary.skipped);
  EXPECT_EQ(summary.processed_count, 5);
  // The three are a, c and e. b leaves no result either, as no extractor produced one, yet b and d
  // are both in processed_count.
  ASSERT_EQ(run.manager->results.size(), 3u);  // d has no result
  // b.docx has a start but no progress entry, while d.pdf gets its progress entry although it
  // threw.
  EXPECT_EQ(run.events, (std::vector<std::string>{
                            "file a.pdf 1/5", "substep working on a.pdf (1)", "progress 1/5",
                            "file b.docx 2/5",
                            "file c.pdf 3/5", "substep working on c.pdf (3)", "progress 3/5",
                            "file d.pdf 4/5", "substep working on d.pdf (4)", "progress 4/5",
                            "file e.pdf 5/5", "substep working on e.pdf (5)", "progress 5/5"}));
  EXPECT_TRUE(log.has_line("utils.file_scanner - WARNING - No extractor found for " + (run.dir / "in/b.docx").string()));
  EXPECT_TRUE(log.has_line("utils.file_scanner - ERROR - Unexpected error extracting " +
                           (run.dir / "in/d.pdf").string() + ": boom"));
  EXPECT_TRUE(log.has_line("utils.file_scanner - INFO - Starting extraction of 5 files"));
  EXPECT_TRUE(log.has_line("utils.file_scanner - INFO - Extraction complete: 2 successful, 3 failed"));
  // ordered_json keeps insertion order, so the comparison below fixes the order of the keys as
  // well as their values.
  nlohmann::ordered_json json = summary;
  EXPECT_EQ(json.dump(),
            R"({"total_processed":5,"successful":2,"failed":3,"warnings":2,"total_files_extracted":2,"cancelled":false,"skipped":false,"processed_count":5})");
}

TEST(ExtractionManager, EmptyRunCreatesTheOutputFolderOnly) {
  ScriptedRun run({});
  const auto summary = run.go();
  EXPECT_TRUE(std::filesystem::is_directory(run.dir / "out"));
  EXPECT_TRUE(run.events.empty());
  EXPECT_EQ(summary.total_processed, 0);
  EXPECT_EQ(summary.processed_count, 0);
  EXPECT_FALSE(summary.cancelled);
}

TEST(ExtractionManager, UncreatableOutputFolderThrowsBeforeAnyCallback) {
  ScriptedRun run({"a.pdf"});
  // A regular file stands where a parent folder is needed, so creating blocker/out fails whatever
  // permissions the test runs with.
  run.dir.write("blocker", "file");
  RunCallbacks callbacks;
  // The start is the first callback a document causes, so recording it is enough to show that
  // a.pdf was not begun.
  callbacks.started = [&](std::int64_t, std::int64_t, const std::filesystem::path&) { run.events.push_back("file"); };
  EXPECT_ANY_THROW(run.manager->extract_all(run.dir / "blocker/out", callbacks));
  EXPECT_TRUE(run.events.empty());
}

// Where a skip or cancel arrives decides which documents are counted.
TEST(ExtractionManager, SkipOrCancelAtEachPoint) {
  struct Case {
    const char* name;
    bool skip;
    // 0: inside the third document, at a check; 1: inside it after its last check;
    // 2: in the progress callback of the second document
    int when;
    std::int64_t processed;
    std::size_t results;
    // What the fake was handed, including a document interrupted later, so it can be longer than
    // the processed count.
    std::vector<std::string> extracted;
  };
  // With when 0, 3.pdf is handed over but interrupted: three seen, two counted. With when 1 the
  // stop comes too late for 3.pdf, which finishes as the third, and the loop ends before 4.pdf.
  // With when 2 the loop ends before 3.pdf is handed over.
  const Case cases[] = {
      {"skip inside a document", true, 0, 2, 2, {"1.pdf", "2.pdf", "3.pdf"}},
      {"cancel inside a document", false, 0, 2, 2, {"1.pdf", "2.pdf", "3.pdf"}},
      {"skip after the last check", true, 1, 3, 3, {"1.pdf", "2.pdf", "3.pdf"}},
      {"skip between documents", true, 2, 2, 2, {"1.pdf", "2.pdf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    ScriptedRun run({"1.pdf", "2.pdf", "3.pdf", "4.pdf", "5.pdf"});
    auto stop = [&] { c.skip ? run.manager->skip() : run.manager->cancel(); };
    run.fake->hook = [&](FakeExtractor& self, const std::filesystem::path& file, const std::filesystem::path&) {
      if (file.filename() == "3.pdf" && c.when == 0) {
        stop();
        // Leaves the hook by an exception once a stop is pending, so the return below is not
        // reached for this document.
        self.check_interrupted();
      }
      if (file.filename() == "3.pdf" && c.when == 1) stop();
      return ExtractionResult(file);
    };
    RunCallbacks callbacks;
    callbacks.ended = [&](std::int64_t position, std::int64_t) {
      // Positions start at 1, so this is the gap after 2.pdf has ended and before 3.pdf starts.
      if (position == 2 && c.when == 2) stop();
    };
    const auto summary = run.manager->extract_all(run.dir / "out", callbacks);
    EXPECT_EQ(run.fake->seen, c.extracted);
    EXPECT_EQ(summary.total_processed, 5);
    EXPECT_EQ(summary.processed_count, c.processed);
    EXPECT_EQ(run.manager->results.size(), c.results);
    // A skip sets cancelled as well; only skipped tells the two apart.
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.skipped, c.skip);
    // The pointer must not outlast the document in flight, even when that document ended by an
    // interruption.
    EXPECT_EQ(run.manager->current_extractor.load(), nullptr);
    // A stop noticed inside a document is logged with its path; one noticed by the loop between
    // documents gets the general line.
    if (c.when == 0) {
      EXPECT_TRUE(log.has_line("utils.file_scanner - INFO - Extraction interrupted for " +
                               (run.dir / "in/3.pdf").string()));
    } else {
      EXPECT_TRUE(log.has_line("utils.file_scanner - INFO - Extraction cancelled by user"));
    }
    EXPECT_TRUE(log.has_line(c.skip ? "utils.file_scanner - INFO - Skip requested - will show summary with current progress"
                                    : "utils.file_scanner - INFO - Cancellation requested"));
  }
}

// The presses all land inside one document before its single check, so only their combined state
// decides. A skip alone would give skipped true; one cancel anywhere in the sequence makes it
// false, and a later skip cannot turn it back.
TEST(ExtractionManager, ACancelWinsOverASkipInEitherOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> presses;
  };
  const std::vector<Case> cases = {
      {"skip, then cancel (a second Ctrl-C)", {"skip", "cancel"}},
      {"cancel, then a late skip", {"cancel", "skip"}},
      {"cancel, skip, cancel", {"cancel", "skip", "cancel"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRun run({"1.pdf", "2.pdf"});
    run.fake->hook = [&](FakeExtractor& self, const std::filesystem::path& file, const std::filesystem::path&) {
      for (const auto& press : c.presses) press == "skip" ? run.manager->skip() : run.manager->cancel();
      self.check_interrupted();
      return ExtractionResult(file);
    };
    const auto summary = run.go();
    EXPECT_TRUE(summary.cancelled);
    EXPECT_FALSE(summary.skipped);
  }
}

// A stop that arrives after the loop's own check and before the extractor has started must
// still reach that document rather than being cleared away with the previous document's flag.
TEST(ExtractionManager, ACancelWhileTheExtractorIsChosenReachesTheDocument) {
  // Raises the cancel from inside the choice of an extractor, a moment that neither a hook nor a
  // callback can hit. It still returns the base answer, so 2.pdf is accepted and handed over.
  class CancelsWhileChosen : public FakeExtractor {
   public:
    bool can_extract(const std::filesystem::path& filepath) const override {
      if (manager != nullptr && filepath.filename() == "2.pdf") manager->cancel();
      return FakeExtractor::can_extract(filepath);
    }
    // Null until the test sets it: the manager needs the extractor for its construction, so the
    // link back can only be made afterwards.
    ExtractionManager* manager = nullptr;
  };
  TempDir dir;
  FileScanner scanner(dir / "in");
  for (const char* name : {"1.pdf", "2.pdf", "3.pdf"}) scanner.supported_files.push_back(dir.write(std::string("in/") + name, name));
  auto extractor = std::make_unique<CancelsWhileChosen>();
  CancelsWhileChosen* fake = extractor.get();
  fake->hook = [](FakeExtractor& self, const std::filesystem::path& file, const std::filesystem::path&) {
    // Checks at once. If starting the document had cleared the flag, this would pass and 2.pdf
    // would count as processed.
    self.check_interrupted();
    return ExtractionResult(file);
  };
  std::vector<std::unique_ptr<BaseExtractor>> extractors;
  extractors.push_back(std::move(extractor));
  ExtractionManager manager(scanner, std::move(extractors));
  fake->manager = &manager;
  const auto summary = manager.extract_all(dir / "out");
  EXPECT_EQ(summary.processed_count, 1);
  EXPECT_EQ(manager.results.size(), 1u);
  // 2.pdf was handed over and then interrupted, so it is seen but not counted; 3.pdf is not
  // reached.
  EXPECT_EQ(fake->seen, (std::vector<std::string>{"1.pdf", "2.pdf"}));
}

TEST(ExtractionManager, SkipFromAnotherThreadInterruptsTheWorkingExtractor) {
  ScriptedRun run({"slow.pdf", "next.pdf"});
  // Written by the extracting thread and polled by the other one, hence atomic.
  std::atomic<bool> started{false};
  run.fake->hook = [&](FakeExtractor& self, const std::filesystem::path& file, const std::filesystem::path&) {
    started = true;
    // The loop has no exit of its own: only the exception from check_interrupted ends it, so a
    // skip that failed to arrive would leave the test hanging.
    for (;;) {  // a long document that checks between its steps
      self.check_interrupted();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ExtractionResult(file);
  };
  std::thread user([&] {
    // EXPECT rather than ASSERT, so that a failed wait still goes on to skip() and the run can
    // end.
    EXPECT_TRUE(testing::eventually([&] { return started.load(); }));
    run.manager->skip();
  });
  const auto summary = run.go();
  // Needed before the locals captured by reference go away; destroying a thread that is still
  // joinable would also terminate the program.
  user.join();
  EXPECT_TRUE(summary.skipped);
  EXPECT_EQ(summary.processed_count, 0);
  EXPECT_EQ(run.fake->seen, std::vector<std::string>{"slow.pdf"});
}

// Names are given out in list order within one output folder: Report.pdf gets report.txt and
// report.docx gets report_1.txt, then a.pdf gets a.txt and a.PDF gets a_1.txt. The fake writes the
// document's file name as text, which shows whose output each file is.
TEST(ExtractionManager, DocumentsWhoseNamesSanitizeAlikeKeepTheirOwnFiles) {
  TempDir dir;
  FileScanner scanner(dir / "in");
  for (const char* name : {"Report.pdf", "report.docx", "a.pdf", "a.PDF", "sub/Report.pdf"}) {
    scanner.supported_files.push_back(dir.write(std::string("in/") + name, name));
  }
  std::vector<std::unique_ptr<BaseExtractor>> extractors;
  extractors.push_back(std::make_unique<FakeExtractor>(".pdf"));
  extractors.push_back(std::make_unique<FakeExtractor>(".docx"));
  extractors.push_back(std::make_unique<FakeExtractor>(".PDF"));
  // Only names given out in this run count as taken. If files on disk counted too, report.docx
  // would move on to another number at each re-run.
  dir.write("out/report_1.txt", "left by an earlier run");
  ExtractionManager manager(scanner, std::move(extractors));
  manager.extract_all(dir / "out");

  EXPECT_EQ(testing::read_file(dir / "out/report.txt"), "Report.pdf");
  EXPECT_EQ(testing::read_file(dir / "out/report_1.txt"), "report.docx");  // the earlier file is replaced
  EXPECT_EQ(testing::read_file(dir / "out/a.txt"), "a.pdf");
  EXPECT_EQ(testing::read_file(dir / "out/a_1.txt"), "a.PDF");
  EXPECT_EQ(testing::read_file(dir / "out/sub/report.txt"), "Report.pdf");  // another folder, no clash
}

}  // namespace
}  // namespace vellumor
