// Runs whose documents go to worker processes: a crash or a hang inside a reader costs only its
// document, a stop ends the run whatever a worker is doing, and the outcome is the serial one.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "extractors/registry.h"
#include "formats/docx_fixture.h"
#include "formats/mupdf_page_workers.h"
#include "formats/xlsx_fixture.h"
#include "run/extraction_manager.h"
#include "run/extraction_worker.h"
#include "run/worker_messages.h"
#include "run/worker_process.h"
#include "support/eventually.h"
#include "support/corpus_files.h"
#include "support/log_capture.h"
#include "support/pdf_builder.h"
#include "support/stand_in_extractor.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;
using testing::TempDir;

// Documents named and filled by the test, extracted by stand-in workers.
struct WorkerRun {
  TempDir dir;
  FileScanner scanner{dir / "in"};
  ExtractionManager manager;
  std::vector<std::string> progress;

  explicit WorkerRun(const std::vector<std::pair<std::string, std::string>>& documents, int jobs = 2,
                     std::chrono::milliseconds no_progress_limit = 1h)
      : manager(scanner, testing::make_stand_in_extractors()) {
    for (const auto& [name, content] : documents) scanner.supported_files.push_back(dir.write("in/" + name, content));
    WorkerSettings settings;
    settings.command = {VELLUMOR_STAND_IN_WORKER, worker::kWorkerFlag};
    settings.jobs = jobs;
    settings.no_progress_limit = no_progress_limit;
    manager.use_workers(settings);
  }

  // handed_out (when given) learns of each document as the run hands it to a worker.
  ExtractionSummary go(const std::function<void(const std::filesystem::path&)>& handed_out = {}) {
    RunCallbacks callbacks;
    callbacks.ended = [&](std::int64_t p, std::int64_t) { progress.push_back(std::to_string(p)); };
    if (handed_out) {
      callbacks.started = [&](std::int64_t, std::int64_t, const std::filesystem::path& file) { handed_out(file); };
    }
    return manager.extract_all(dir / "out", callbacks);
  }

  std::vector<std::string> result_names() const {
    std::vector<std::string> names;
    for (const auto& result : manager.results) names.push_back(result.source_file.filename().string());
    return names;
  }
};

bool leftovers_in(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".vellumor-")) return true;
  }
  return false;
}

// The choices of a run reach its workers through their command line: each one comes back as it
// went out, so a choice added to the options and not to the command fails here.
TEST(WorkerArguments, TheRunsChoicesCrossToTheWorkerUnchanged) {
  ExtractorOptions chosen;
  chosen.extract_slide_images = true;
  chosen.formats = config::FormatChoice::all;
  chosen.pdf_memory_ceiling = 123456789;
  chosen.ocr = true;
  chosen.ocr_languages = "eng+deu";
  chosen.markdown = true;
  for (const ExtractorOptions& options : {ExtractorOptions{}, chosen}) {
    const std::vector<std::string> command = worker::self_worker_command(options);
    ASSERT_GE(command.size(), 2u);
    const auto parsed = worker::parse_worker_arguments({command.begin() + 2, command.end()});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->options.extract_slide_images, options.extract_slide_images);
    EXPECT_EQ(parsed->options.formats, options.formats);
    EXPECT_EQ(parsed->options.pdf_memory_ceiling, options.pdf_memory_ceiling);
    EXPECT_EQ(parsed->options.ocr, options.ocr);
    EXPECT_EQ(parsed->options.ocr_languages, options.ocr_languages);
    EXPECT_EQ(parsed->options.markdown, options.markdown);
  }
  EXPECT_FALSE(worker::parse_worker_arguments({"--no-such-choice"}));
}

TEST(ExtractionWorkers, MessagesKeepBytesAndOrder) {
  ExtractionResult result(std::string("/in/caf\xe9 \xff.pdf"));  // not UTF-8: names are bytes
  result.add_file("/out/a.txt");
  result.add_warning("odd \xfe");
  result.add_error("broken");
  result.metadata.set("pages", std::int64_t{3});
  result.metadata.set("authors", std::vector<std::string>{"b", "a"});
  result.metadata.set("chars", std::int64_t{-1});
  result.scanned_pages = 4;
  result.failed_outside_document = true;
  const auto decoded = worker::decode_from_worker(worker::Message::from_msgpack(
      worker::Message::to_msgpack(worker::encode(worker::FromWorker(worker::Finished{result})))));
  ASSERT_TRUE(decoded && std::holds_alternative<worker::Finished>(*decoded));
  const ExtractionResult& back = std::get<worker::Finished>(*decoded).result;
  EXPECT_EQ(back.source_file, result.source_file);
  EXPECT_FALSE(back.success);
  EXPECT_EQ(back.extracted_files, result.extracted_files);
  EXPECT_EQ(back.warnings, result.warnings);
  EXPECT_EQ(back.errors, result.errors);
  EXPECT_TRUE(back.failed_outside_document);
  std::vector<std::string> keys;
  for (const auto& [key, value] : back.metadata) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"pages", "authors", "chars"}));
  EXPECT_EQ(*back.metadata.find("authors"), MetadataValue(std::vector<std::string>{"b", "a"}));
}

TEST(ExtractionWorkers, ACrashingReaderFailsItsDocumentAndTheRunGoesOn) {
  LogCapture log;
  WorkerRun run({{"a.pdf", "first"}, {"b.pdf", "crash"}, {"c.pdf", "third"}, {"d.pdf", "fourth"}}, 1);
  const ExtractionSummary summary = run.go();
  EXPECT_EQ(summary.successful, 3);
  EXPECT_EQ(summary.failed, 1);
  EXPECT_FALSE(summary.cancelled);
  ASSERT_EQ(run.result_names(), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf", "d.pdf"}));
  EXPECT_EQ(run.manager.results[1].errors,
            (std::vector<std::string>{"Failed to extract b.pdf: the reader crashed on this file"}));
  // Not the document's fault for all we know: a re-run reads it again.
  EXPECT_TRUE(run.manager.results[1].failed_outside_document);
  EXPECT_FALSE(run.manager.results[0].failed_outside_document);
  EXPECT_EQ(testing::read_file(run.dir / "out/d.txt"), "fourth");  // a new worker took over
  EXPECT_TRUE(log.contains("ERROR - The reader crashed on " + (run.dir / "in/b.pdf").string() + " (killed by signal 6"))
      << log.text();
  EXPECT_EQ(run.progress, (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST(ExtractionWorkers, ADocumentWithoutProgressIsStoppedAndLeavesNoHalfFile) {
  LogCapture log;
  WorkerRun run({{"a.pdf", "partial"}, {"b.pdf", "slow 5"}, {"c.pdf", "hang"}, {"d.pdf", "last"}}, 2, 400ms);
  const ExtractionSummary summary = run.go();
  EXPECT_EQ(summary.successful, 2);
  EXPECT_EQ(summary.failed, 2);
  ASSERT_EQ(run.result_names(), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf", "d.pdf"}));
  EXPECT_EQ(run.manager.results[0].errors,
            (std::vector<std::string>{"Failed to extract a.pdf: the reader made no progress for 400 ms and was stopped"}));
  EXPECT_EQ(testing::read_file(run.dir / "out/b.txt"), "slow 5");
  EXPECT_EQ(testing::read_file(run.dir / "out/d.txt"), "last");
  EXPECT_FALSE(leftovers_in(run.dir / "out"));
  EXPECT_TRUE(log.contains("stopped: no progress for 400 ms")) << log.text();
}

// Whatever order the documents end in, names, results and progress follow the scan.
TEST(ExtractionWorkers, ParallelRunsLookSerial) {
  const std::vector<std::pair<std::string, std::string>> documents = {
      {"Report.pdf", "slow 10"}, {"report.pdf", "second"}, {"sub/x.pdf", "slow 3"}, {"REPORT (1).pdf", "fourth"}};
  WorkerRun parallel(documents, 3);
  WorkerRun serial(documents, 1);
  parallel.go();
  serial.go();
  const std::vector<std::string> order = {"Report.pdf", "report.pdf", "x.pdf", "REPORT (1).pdf"};
  EXPECT_EQ(parallel.result_names(), order);
  EXPECT_EQ(serial.result_names(), order);
  EXPECT_EQ(parallel.progress, serial.progress);
  for (std::size_t i = 0; i < order.size(); ++i) {
    ASSERT_EQ(parallel.manager.results[i].extracted_files.size(), 1u);
    EXPECT_EQ(std::filesystem::path(parallel.manager.results[i].extracted_files[0]).lexically_relative(parallel.dir.path()),
              std::filesystem::path(serial.manager.results[i].extracted_files[0]).lexically_relative(serial.dir.path()));
  }
  EXPECT_EQ(testing::read_file(parallel.dir / "out/report.txt"), "slow 10");
  EXPECT_EQ(testing::read_file(parallel.dir / "out/report_1.txt"), "second");
}

// The serial outcome rules: a document the stop reached is neither counted nor in the results;
// what ended before the stop is.
TEST(ExtractionWorkers, SkipAndCancelEndTheRunWhileWorkersAreStuck) {
  for (const bool cancel : {false, true}) {
    LogCapture log;
    WorkerRun run({{"a.pdf", "first"}, {"b.pdf", "hang"}, {"c.pdf", "hang"}, {"d.pdf", "never"}}, 2);
    // Once c.pdf is handed out, a.pdf has ended and b.pdf is stuck in its worker.
    std::atomic<bool> third_out{false};
    std::thread stopper([&] {
      EXPECT_TRUE(testing::eventually([&] { return third_out.load(); }));
      std::this_thread::sleep_for(100ms);
      cancel ? run.manager.cancel() : run.manager.skip();
    });
    const auto started = std::chrono::steady_clock::now();
    const ExtractionSummary summary = run.go([&](const std::filesystem::path& file) {
      if (file.filename() == "c.pdf") third_out.store(true);
    });
    stopper.join();
    // Not a timing test: without the kill the run would never end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.skipped, !cancel);
    EXPECT_EQ(summary.processed_count, 1);
    EXPECT_EQ(run.result_names(), (std::vector<std::string>{"a.pdf"}));
    EXPECT_FALSE(std::filesystem::exists(run.dir / "out/d.txt"));
    EXPECT_TRUE(log.contains("Extraction interrupted for " + (run.dir / "in/b.pdf").string())) << log.text();
  }
}

// Sub-steps cross to the run only where someone shows them. Otherwise a worker sends one now and
// then, which the no-progress clock still needs: a long document that keeps working is not
// stopped for the sub-steps it kept to itself.
TEST(ExtractionWorkers, SubstepsCrossWhenShownAndOtherwiseStillProveProgress) {
  // Shown: every one, or the first and then at most one an interval.
  for (const auto& [interval, expected] : {std::pair{0ms, std::vector<std::string>{"step 1", "step 2", "step 3"}},
                                           std::pair{std::chrono::milliseconds(1h), std::vector<std::string>{"step 1"}}}) {
    WorkerRun run({{"a.pdf", "slow 3"}}, 1);
    WorkerSettings settings;
    settings.command = {VELLUMOR_STAND_IN_WORKER, worker::kWorkerFlag};
    settings.shown_substep_interval = interval;
    run.manager.use_workers(settings);
    std::vector<std::string> shown;
    RunCallbacks callbacks;
    callbacks.substep = [&](std::int64_t, const std::string& text) { shown.push_back(text); };
    run.manager.extract_all(run.dir / "out", callbacks);
    EXPECT_EQ(shown, expected);
  }
  {
    // 125 sub-steps 20 ms apart: 2.5 s of work, against a limit of 1.5 s without a sign of life.
    WorkerRun run({{"a.pdf", "slow 125"}}, 1, 1500ms);
    const ExtractionSummary summary = run.go();
    EXPECT_EQ(summary.successful, 1);
    EXPECT_EQ(testing::read_file(run.dir / "out/a.txt"), "slow 125");
  }
}

TEST(ExtractionWorkers, WorkerLogLinesReachTheRunsLog) {
  LogCapture log;
  WorkerRun run({{"a.pdf", "text"}}, 1);
  run.go();
  EXPECT_TRUE(log.contains(" - tests.stand_in - INFO - Extracting: a.pdf")) << log.text();
}

TEST(ExtractionWorkers, AWorkerThatCannotStartFailsItsDocuments) {
  LogCapture log;
  WorkerRun run({{"a.pdf", "text"}}, 1);
  WorkerSettings settings;
  settings.command = {(run.dir / "no-such-program").string()};
  run.manager.use_workers(settings);
  const ExtractionSummary summary = run.go();
  EXPECT_EQ(summary.failed, 1);
  EXPECT_TRUE(log.contains("WARNING - An extraction worker did not start; it is tried again for its first document: "))
      << log.text();
  EXPECT_TRUE(log.contains("Unexpected error extracting ")) << log.text();
}

TEST(ExtractionWorkers, AWorkerGetsTheAddedEnvironmentButNeverOverTheRunsOwn) {
  ASSERT_EQ(::setenv("VELLUMOR_TEST_KEPT", "the run's", 1), 0);
  ::unsetenv("VELLUMOR_TEST_ADDED");
  std::string seen;
  {
    worker::WorkerProcess process({"/bin/sh", "-c", "printf '%s|%s' \"$VELLUMOR_TEST_ADDED\" \"$VELLUMOR_TEST_KEPT\" >&3"},
                                  {"VELLUMOR_TEST_ADDED=added", "VELLUMOR_TEST_KEPT=the worker's"});
    pollfd channel{process.channel(), POLLIN, 0};
    char bytes[256];
    while (::poll(&channel, 1, 5000) > 0) {
      const ssize_t n = ::read(process.channel(), bytes, sizeof bytes);
      if (n <= 0) break;
      seen.append(bytes, static_cast<std::size_t>(n));
    }
    process.wait();
  }
  ::unsetenv("VELLUMOR_TEST_KEPT");
  EXPECT_EQ(seen, "added|the run's");
}

// The product's readers in workers of the real command, on documents built here.
std::string run_command(const std::string& arguments) {
  return std::string(VELLUMOR_EXTRACT_BINARY) + " " + arguments + " >/dev/null 2>&1";
}

std::map<std::string, std::string> tree(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string content = testing::read_file(entry.path());
    if (entry.path().filename() == "EXTRACTION_REPORT.txt") {
      // The time and the output folder differ between two runs by nature.
      std::string kept;
      std::istringstream lines(content);
      for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("Generated: ") && !line.starts_with("Output Directory: ")) kept += line + "\n";
      }
      content = kept;
    }
    files[entry.path().lexically_relative(folder).string()] = content;
  }
  return files;
}

void expect_same_trees_both_ways(const std::filesystem::path& input, const TempDir& dir) {
  const auto serial = dir / "serial";
  const auto parallel = dir / "parallel";
  std::system(run_command("--jobs 1 --output " + serial.string() + " " + input.string()).c_str());
  std::system(run_command("--jobs 3 --output " + parallel.string() + " " + input.string()).c_str());
  const auto one = tree(serial);
  const auto other = tree(parallel);
  EXPECT_GT(one.size(), 1u);
  EXPECT_EQ(one, other);
}

TEST(ExtractionWorkers, ParallelCommandWritesTheSerialTree) {
  TempDir dir;
  testing::PdfBuilder pdf;
  pdf.add_text_page({"first page"});
  pdf.add_text_page({"second page"});
  pdf.write(dir / "in/Notes.pdf");
  testing::DocxFixture docx;
  docx.body = testing::word_paragraph("Hello from Word");
  docx.write(dir / "in/notes.docx");
  testing::XlsxFixture xlsx;
  xlsx.sheet("Data", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c></row>)"
                     R"(<row r="2"><c r="A2"><v>1.5</v></c></row>)");
  std::filesystem::create_directories(dir / "in/sub");
  xlsx.write(dir / "in/sub/book.xlsx");
  dir.write("in/sub/broken.pdf", "not a pdf");
  expect_same_trees_both_ways(dir / "in", dir);
}

TEST(ExtractionWorkers, ParallelCommandWritesTheSerialTreeForTheCorpus) {
  const auto corpus = testing::corpus_dir();
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "the shared corpus is missing: " << corpus;
  TempDir dir;
  expect_same_trees_both_ways(corpus, dir);
}

// The two documents that keep MuPDF busy for minutes, among ordinary ones: they fail on the
// no-progress budget, the others are extracted, and a skip while they are read ends the run.
// A PDF alone in a run of two job slots gets the idle slot's core for its pages; without cores to
// lend, its worker reads the pages alone.
TEST(ExtractionWorkers, ACoreNoDocumentHoldsIsLentToThePagesOfTheOneInFlight) {
  if (formats::default_page_worker_count() < 2) GTEST_SKIP() << "a PDF's pages are read on one thread on one core";
  for (const int cores : {2, 0}) {
    LogCapture log;
    TempDir dir;
    FileScanner scanner(dir / "in");
    // The run lends the core just after handing the document out, and the first worker sees it at
    // its next page: the pages must take long enough that the document is not read by then.
    testing::PdfBuilder pdf;
    for (int page = 1; page <= 120; ++page) {
      std::vector<std::string> lines;
      for (int line = 1; line <= 40; ++line) {
        lines.push_back("page " + std::to_string(page) + " line " + std::to_string(line));
      }
      pdf.add_text_page(lines);
    }
    scanner.supported_files.push_back(pdf.write(dir / "in/long.pdf"));
    ExtractionManager manager(scanner, make_extractors({}));
    WorkerSettings settings;
    settings.command = {VELLUMOR_EXTRACT_BINARY, worker::kWorkerFlag};
    settings.jobs = 2;
    settings.cores = cores;
    manager.use_workers(settings);

    const ExtractionSummary summary = manager.extract_all(dir / "out");
    EXPECT_EQ(summary.successful, 1) << "cores " << cores;
    EXPECT_EQ(log.contains("Page worker 1 opened its copy of long.pdf"), cores == 2) << "cores " << cores;
  }
}

TEST(ExtractionWorkers, StuckPdfsAmongOtherDocuments) {
  const auto findings = testing::corpus_dir().parent_path() / "findings";
  const std::vector<std::string> stuck = {"mutated-pdfjs-ContentStreamCycleType3insideType3.pdf",
                                          "mutated-pypdf-Seige_of_Vicksburg_Sample_OCR.pdf"};
  for (const auto& name : stuck) {
    if (!std::filesystem::exists(findings / name)) GTEST_SKIP() << "the shared findings are missing: " << findings / name;
  }
  for (const bool skip : {false, true}) {
    LogCapture log;
    TempDir dir;
    FileScanner scanner(dir / "in");
    testing::PdfBuilder pdf;
    pdf.add_text_page({"plain"});
    scanner.supported_files.push_back(pdf.write(dir / "in/plain.pdf"));
    for (const auto& name : stuck) {
      std::filesystem::copy_file(findings / name, dir / "in" / name);
      scanner.supported_files.push_back(dir / "in" / name);
    }
    scanner.supported_files.push_back(pdf.write(dir / "in/after.pdf"));
    ExtractionManager manager(scanner, make_extractors({}));
    WorkerSettings settings;
    settings.command = {VELLUMOR_EXTRACT_BINARY, worker::kWorkerFlag};
    settings.jobs = 2;
    settings.no_progress_limit = 3s;
    manager.use_workers(settings);
    std::atomic<bool> stuck_out{false};
    std::thread stopper;
    if (skip) {
      stopper = std::thread([&] {
        EXPECT_TRUE(testing::eventually([&] { return stuck_out.load(); }));
        std::this_thread::sleep_for(500ms);
        manager.skip();
      });
    }
    const ExtractionSummary summary =
        manager.extract_all(dir / "out", RunCallbacks{[&](std::int64_t, std::int64_t, const std::filesystem::path& file) {
                                                         if (file.filename() == stuck[1]) stuck_out.store(true);
                                                       },
                                                       {},
                                                       {}});
    if (stopper.joinable()) stopper.join();
    if (skip) {
      EXPECT_TRUE(summary.skipped);
      EXPECT_EQ(summary.successful, 1);  // plain.pdf; the stuck ones were interrupted
    } else {
      EXPECT_EQ(summary.successful, 2);
      EXPECT_EQ(summary.failed, 2);
      EXPECT_TRUE(std::filesystem::exists(dir / "out/after.txt"));
    }
    EXPECT_FALSE(leftovers_in(dir / "out"));
  }
}

}  // namespace
}  // namespace vellumor
