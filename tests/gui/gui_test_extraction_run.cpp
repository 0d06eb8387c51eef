/*
 * Drives whole extraction runs through VellumorAPI on real temporary folders, with a scripted
 * extractor doing the work. Window ties the parts together: it writes the input files, gives the
 * API a fake window and replaces the factory that builds the extractors. A test sets step,
 * validates a folder, starts a run, waits until it is over, and then reads the recorded page calls
 * and the output folder. Steps that have to be stopped loop on check_interrupted(), and atomics
 * tell the test when they got there. The last test checks results_object without a run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/text_file.h"
#include "gui/results_object.h"
#include "gui/vellumor_api.h"
#include "gui_fakes.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace vellumor::gui {
namespace {

using namespace std::chrono_literals;
using testing::FakeWindow;
using testing::LogCapture;
using vellumor::testing::TempDir;

// An extractor for ".pdf" names whose work per document the test scripts.
class ScriptedExtractor : public BaseExtractor {
 public:
  ScriptedExtractor() : BaseExtractor({"ScriptedExtractor", "tests.scripted", "Extracting: ", "No data extracted"}) {}
  // Documents with another extension are still found by a run, but nothing here takes them;
  // several tests depend on that.
  bool can_extract(const std::filesystem::path& filepath) const override { return filepath.extension() == ".pdf"; }
  std::function<void(ScriptedExtractor&, const Document&, ExtractionResult&)> step;

 private:
  void extract_document(const Document& document, ExtractionResult& result) override {
    // A step replaces the default work completely, so it has to write its files and add them to
    // the result itself.
    if (step) {
      step(*this, document, result);
      return;
    }
    const auto file = document.output_dir / (document.stem + ".txt");
    write_text_file(file, document.file_name);
    result.add_file(file);
  }
};

// The API is declared after the directory and the fake window, so it is destroyed before them. The
// factory captures this, so the object has to stay where it was made.
struct Window {
  TempDir dir;
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  VellumorAPI api{"Linux"};
  std::function<void(ScriptedExtractor&, const BaseExtractor::Document&, ExtractionResult&)> step;

  explicit Window(const std::vector<std::string>& documents) {
    for (const auto& name : documents) dir.write("in/" + name, name);
    api.set_window(window);
    api.make_run_extractors = [this](const ExtractorOptions&) {
      std::vector<std::unique_ptr<BaseExtractor>> list;
      auto extractor = std::make_unique<ScriptedExtractor>();
      // Copied when a run builds its extractors, so a test can set step after constructing the
      // Window, as long as it does so before the start.
      extractor->step = step;
      list.push_back(std::move(extractor));
      return list;
    };
  }

  void wait_for_the_run() {
    // A timeout here marks the test as failed but returns only from this function; the test itself
    // carries on.
    ASSERT_TRUE(vellumor::testing::eventually([&] { return !api.extraction_running(); }));
  }
  // Every page call, also those that reached the page together in one batch.
  std::vector<std::string> calls() {
    std::vector<std::string> all;
    for (const auto& script : window->evaluated()) {
      // A script that does not open with this wrapper is a single call and is taken as it stands.
      if (!script.starts_with("(() => {")) {
        all.push_back(script);
        continue;
      }
      // In a batch each call sits between these two markers, so "try { updateProgress(1, 2); }
      // catch" yields "updateProgress(1, 2)".
      static constexpr std::string_view kOpen = "try { ";
      static constexpr std::string_view kClose = "; } catch";
      for (auto at = script.find(kOpen); at != std::string::npos; at = script.find(kOpen, at)) {
        at += kOpen.size();
        const auto end = script.find(kClose, at);
        all.push_back(script.substr(at, end - at));
        // The search goes on behind the call just taken. Without a closing marker, end is npos:
        // the rest of the script is taken and the next find ends the loop.
        at = end;
      }
    }
    return all;
  }
  std::string last_call() {
    const auto all = calls();
    // With no calls yet the result is an empty string, so a starts_with check on it simply fails.
    return all.empty() ? std::string() : all.back();
  }
};

TEST(ExtractionRun, WithoutAFolderTheRunDoesNotStart) {
  Window ui({});
  ui.api.start_extraction();
  // The refusal is made during the call itself, so there is no run to wait for.
  EXPECT_EQ(ui.calls(), std::vector<std::string>{R"(showError("No folder selected"))"});
  EXPECT_FALSE(ui.api.extraction_running());
}

TEST(ExtractionRun, ACompleteRunReportsEachDocumentThenTheResults) {
  Window ui({"a.pdf", "b.pdf", "notes.docx"});
  ui.step = [](ScriptedExtractor&, const auto& document, ExtractionResult& result) {
    if (document.file_name == "b.pdf") throw std::runtime_error("damaged");
    const auto file = document.output_dir / "a.txt";
    write_text_file(file, "a");
    result.add_file(file);
  };
  ASSERT_TRUE(ui.api.validate_folder(ui.dir.path().string() + "/in"));
  ui.api.start_extraction(false, std::string());  // empty: the default output folder
  ui.wait_for_the_run();
  const std::string output = ui.dir.path().string() + "/in_extracted";
  EXPECT_EQ(ui.api.output_folder(), output);
  EXPECT_TRUE(std::filesystem::exists(output + "/EXTRACTION_REPORT.txt"));
  const auto calls = ui.calls();
  ASSERT_FALSE(calls.empty());
  // Per document: its name, then its progress; a document no extractor takes gets no progress.
  std::vector<std::string> progress;
  for (const auto& call : calls) {
    if (!call.starts_with("showComplete")) progress.push_back(call);
  }
  // a.pdf and b.pdf bring two calls each, the failed one included, and notes.docx only its name: 2
  // + 2 + 1 = 5.
  EXPECT_EQ(progress.size(), 5u);
  // processed is 3 because it also counts the document that failed and the one no extractor took;
  // only a.pdf was extracted.
  EXPECT_TRUE(calls.back().starts_with(R"(showComplete({"processed": 3, "extracted": 1, "kept": 0, "removed": 0, "removal_refused": null, )"
                                    R"("succeeded": [{"file": "a.pdf", )"))
      << calls.back();
  EXPECT_NE(calls.back().find(R"("failed": [{"file": "b.pdf", )"), std::string::npos);
  EXPECT_NE(calls.back().find(R"("errors": ["Failed to extract b.pdf: damaged"]}], "skipped": [], "scanned": []})"), std::string::npos);
}

// A choice of formats other than the one the folder was counted by: the run counts again.
TEST(ExtractionRun, TheOptionsRecordOfTheStartReachesTheRun) {
  Window ui({"a.pdf", "old.doc"});
  std::optional<ExtractorOptions> given;
  // Taken as a copy before the member is replaced, because the new function calls it; going
  // through the member would make it call itself.
  const auto make = ui.api.make_run_extractors;
  ui.api.make_run_extractors = [&](const ExtractorOptions& options) {
    given = options;
    return make(options);
  };
  const ScriptApi script = ui.api.script_api();
  // Only a.pdf is counted here. With all_formats in the start below, old.doc joins the run
  // although this count left it out.
  ASSERT_EQ(script.call("validate_folder", nlohmann::json::array({ui.dir.path().string() + "/in"}))["file_count"], 1);
  // The arguments are the slide image switch, the output folder and the options record. A null
  // folder means the default one beside the input, in_extracted.
  script.call("start_extraction",
              nlohmann::json::array({false, nullptr,
                                     {{"all_formats", true}, {"ocr", true}, {"markdown", true}, {"incremental", true}}}));
  ui.wait_for_the_run();
  ASSERT_TRUE(given);
  EXPECT_EQ(given->formats, config::FormatChoice::all);
  EXPECT_TRUE(given->ocr);
  EXPECT_TRUE(given->markdown);
  // Not an extractor's choice but the run's: it leaves the manifest a later run compares against.
  EXPECT_TRUE(std::filesystem::exists(ui.dir.path() / "in_extracted/.vellumor/manifest.json"));
  const auto calls = ui.calls();
  // No extractor takes old.doc, but the page is told its name all the same, which proves that the
  // run found it.
  EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                         [](const std::string& call) { return call.starts_with(R"(updateCurrentFile("old.doc")"); }),
            calls.end());
}

// The record of a showComplete call.
nlohmann::ordered_json completed(const std::string& call) {
  // Anything but a showComplete call gives null, so that tests can assert is_object() before they
  // look inside.
  constexpr std::string_view kStart = "showComplete(";
  if (!call.starts_with(kStart) || !call.ends_with(')')) return nullptr;
  // Cuts off the 13 characters of the prefix and the closing bracket: "showComplete({})" has 16
  // characters, which leaves the 2 of "{}".
  return nlohmann::ordered_json::parse(call.substr(kStart.size(), call.size() - kStart.size() - 1));
}

// The entry of a results list for the document of that name (the scan keeps the folder's order).
nlohmann::ordered_json entry_named(const nlohmann::ordered_json& list, const std::string& name) {
  for (const auto& entry : list) {
    if (entry["file"] == name) return entry;
  }
  return nullptr;
}

// The page says how many documents a re-run passed over, unchanged since the run before.
TEST(ExtractionRun, AReRunTellsThePageHowManyDocumentsItKept) {
  using Json = nlohmann::ordered_json;
  Window ui({"a.pdf", "b.pdf", "c.pdf"});
  ui.step = [&](ScriptedExtractor&, const auto& document, ExtractionResult& result) {
    const auto file = document.output_dir / (document.stem + ".txt");
    write_text_file(file, "text of " + document.file_name);
    result.add_file(file);
  };
  const ScriptApi script = ui.api.script_api();
  std::vector<Json> kept;
  for (int run = 0; run < 2; ++run) {
    // Only b.pdf changes between the rounds, so the second run passes over a.pdf and c.pdf: kept
    // is 0 and then 2.
    if (run == 1) ui.dir.write("in/b.pdf", "changed");
    script.call("validate_folder", Json::array({(ui.dir / "in").string()}));
    // Both rounds use the same output folder, because the second one has to find the manifest the
    // first one left there.
    script.call("start_extraction", Json::array({false, (ui.dir / "out").string(), {{"incremental", true}}}));
    ui.wait_for_the_run();
    const Json done = completed(ui.last_call());
    ASSERT_TRUE(done.is_object()) << ui.last_call();
    kept.push_back(done["kept"]);
  }
  EXPECT_EQ(kept, (std::vector<Json>{0, 2}));
}

// Documents whose pages looked scanned to a run without OCR, read again with it: only they are
// read, into the first run's output folder, and the new report covers the whole folder.
TEST(ExtractionRun, ScannedDocumentsAreReadAgainWithOcr) {
  using Json = nlohmann::ordered_json;
  // fax.pdf and scan.pdf will look scanned, a.pdf and z.pdf will not. The folder next serves as
  // the one chosen between the runs.
  Window ui({"a.pdf", "fax.pdf", "scan.pdf", "z.pdf"});
  ui.dir.write("next/b.pdf", "b");
  std::vector<ExtractorOptions> runs;
  std::vector<std::string> read;
  const auto make = ui.api.make_run_extractors;
  ui.api.make_run_extractors = [&](const ExtractorOptions& options) {
    // One entry for each run, so runs.size() tells how many runs got as far as building their
    // extractors.
    runs.push_back(options);
    return make(options);
  };
  ui.step = [&](ScriptedExtractor&, const auto& document, ExtractionResult& result) {
    // The extractors of a run are built before it reads a document, so the last entry holds the
    // options of the run this step belongs to.
    const bool ocr = runs.back().ocr;
    read.push_back(document.file_name + (ocr ? " by OCR" : ""));
    // Without OCR these two report 1 and 3 scanned pages and leave an empty text file; with OCR
    // they give text and report no scanned pages.
    const bool scanned = !ocr && (document.file_name == "fax.pdf" || document.file_name == "scan.pdf");
    if (scanned) result.scanned_pages = document.file_name == "fax.pdf" ? 1 : 3;
    const auto file = document.output_dir / (document.stem + ".txt");
    write_text_file(file, scanned ? "" : "text of " + document.file_name);
    result.add_file(file);
  };
  const ScriptApi script = ui.api.script_api();
  script.call("validate_folder", Json::array({(ui.dir / "in").string()}));
  script.call("start_extraction", Json::array({true, (ui.dir / "out").string(),
                                               {{"ocr", false}, {"markdown", true}, {"incremental", true}}}));
  ui.wait_for_the_run();
  const Json first = completed(ui.last_call());
  ASSERT_TRUE(first.is_object()) << ui.last_call();
  // Gone, so that only a reading again that is itself incremental writes it anew.
  ASSERT_TRUE(std::filesystem::remove(ui.dir / "out/.vellumor/manifest.json"));
  ASSERT_EQ(first["scanned"].size(), 2u);
  EXPECT_EQ(entry_named(first["scanned"], "fax.pdf")["pages"], 1);
  EXPECT_EQ(entry_named(first["scanned"], "scan.pdf")["pages"], 3);

  // A folder chosen in the meantime is the next run's, not this one's.
  script.call("validate_folder", Json::array({(ui.dir / "next").string()}));
  // Five entries are sent and two should be read. a.pdf had no scanned pages, elsewhere.pdf was
  // not in the run, and 7 is not a path; these are passed over without the whole request being
  // refused.
  Json paths = Json::array();
  for (const auto& document : first["scanned"]) paths.push_back(document["path"]);
  paths.push_back(entry_named(first["succeeded"], "a.pdf")["path"]);  // nothing scanned there
  paths.push_back((ui.dir / "in/elsewhere.pdf").string());
  paths.push_back(7);
  // Forgets the four documents of the first run, so that only the second reading is compared.
  read.clear();
  script.call("run_again_with_ocr", Json::array({paths}));
  ui.wait_for_the_run();
  // Sorted because the order of reading follows the folder, which promises no alphabetical order.
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, (std::vector<std::string>{"fax.pdf by OCR", "scan.pdf by OCR"}));
  ASSERT_EQ(runs.size(), 2u);
  // Read again as the first run was asked, only now by OCR.
  EXPECT_TRUE(runs[1].extract_slide_images);
  EXPECT_TRUE(runs[1].markdown);
  EXPECT_TRUE(std::filesystem::exists(ui.dir / "out/.vellumor/manifest.json"));
  const Json again = completed(ui.last_call());
  ASSERT_TRUE(again.is_object()) << ui.last_call();
  // Two documents were read, yet the record covers four: the results of a.pdf and z.pdf are
  // carried over from the first run.
  EXPECT_EQ(again["processed"], 4);
  EXPECT_EQ(again["succeeded"].size(), 4u);
  EXPECT_EQ(again["scanned"], Json::array());
  // The output folder is the first run's again, even though another input folder was validated in
  // between.
  EXPECT_EQ(ui.api.output_folder(), (ui.dir / "out").string());
  EXPECT_EQ(vellumor::testing::read_file(ui.dir / "out/scan.txt"), "text of scan.pdf");
  EXPECT_NE(vellumor::testing::read_file(ui.dir / "out/EXTRACTION_REPORT.txt").find("Files processed: 4"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(ui.dir / "next_extracted"));

  // The folder screen's switches are the user's: a start that sends no choices keeps the last ones
  // the page gave (Markdown, skipping, no OCR), not those of the reading again.
  script.call("start_extraction", Json::array({false, (ui.dir / "next_out").string()}));
  ui.wait_for_the_run();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_FALSE(runs[2].ocr);
  EXPECT_TRUE(runs[2].markdown);
  EXPECT_TRUE(std::filesystem::exists(ui.dir / "next_out/.vellumor/manifest.json"));
  // b.txt shows that this run took the folder chosen before the reading again, which did not
  // replace the user's choice.
  EXPECT_TRUE(std::filesystem::exists(ui.dir / "next_out/b.txt"));
}

TEST(ExtractionRun, ReadingAgainWithOcrIsRefusedWithAReason) {
  // Declared before the Window and therefore destroyed after it, so whatever the API still logs
  // while it is torn down finds a live stream.
  LogCapture log;
  Window ui({"scan.pdf", "plain.pdf"});
  std::atomic<bool> hold{false};
  std::atomic<bool> holding{false};
  ui.step = [&](ScriptedExtractor& self, const auto& document, ExtractionResult& result) {
    // While hold is false the step runs straight through, as in the first run. Once it is true the
    // step stays here until check_interrupted() throws or hold is cleared.
    while (hold) {
      holding = true;
      self.check_interrupted();
      std::this_thread::sleep_for(1ms);
    }
    if (document.file_name == "scan.pdf") result.scanned_pages = 1;
    const auto file = document.output_dir / (document.stem + ".txt");
    write_text_file(file, "x");
    result.add_file(file);
  };
  ui.api.run_again_with_ocr({(ui.dir / "in/scan.pdf").string()});
  EXPECT_TRUE(ui.last_call().starts_with(R"(showError("There is no finished extraction to read again.)"))
      << ui.last_call();

  ASSERT_TRUE(ui.api.validate_folder((ui.dir / "in").string()));
  ui.api.start_extraction(false, (ui.dir / "out").string());
  ui.wait_for_the_run();
  const auto first = completed(ui.last_call());
  ASSERT_EQ(first["scanned"].size(), 1u);
  const std::string scan = first["scanned"][0]["path"];
  // plain.pdf belongs to the finished run but had no scanned pages, so no document is left to read
  // and no run starts.
  ui.api.run_again_with_ocr({entry_named(first["succeeded"], "plain.pdf")["path"].get<std::string>()});
  EXPECT_TRUE(ui.last_call().starts_with(R"(showError("None of these documents had scanned pages)")) << ui.last_call();
  EXPECT_FALSE(ui.api.extraction_running());

  // Refused while a run is active, as a second start is.
  hold = true;
  ui.api.run_again_with_ocr({scan});
  // Waits until the run is inside its step; only then is the next call certain to meet an active
  // run.
  ASSERT_TRUE(vellumor::testing::eventually([&] { return holding.load(); }));
  ui.api.run_again_with_ocr({scan});
  EXPECT_TRUE(ui.last_call().starts_with(R"(showError("An extraction is already running.)")) << ui.last_call();
  // A cancelled run leaves no report, so there is nothing to read again after it.
  ui.api.cancel_extraction();
  ui.wait_for_the_run();
  EXPECT_EQ(ui.last_call(), "showCancelled()");
  // Cleared only after the held run has ended, so that cancelling is what ended it. A run started
  // by mistake below would then finish instead of hanging.
  hold = false;
  ui.api.run_again_with_ocr({scan});
  EXPECT_TRUE(ui.last_call().starts_with(R"(showError("There is no finished extraction to read again.)"))
      << ui.last_call();
}

TEST(ExtractionRun, SkipWritesTheReportAndCancelDoesNot) {
  // Both kinds of stop go through the same steps, so the report and the last page call are the
  // only differences expected.
  for (const bool skip : {true, false}) {
    SCOPED_TRACE(skip ? "skip" : "cancel");
    Window ui({"1.pdf", "2.pdf", "3.pdf", "4.pdf", "5.pdf"});
    std::atomic<bool> third_started{false};
    std::atomic<int> seen{0};
    ui.step = [&](ScriptedExtractor& self, const auto& document, ExtractionResult& result) {
      // The scan lists documents in the folder's own order, so "third" is by position.
      if (++seen == 3) {
        // Tells the test that two documents are done and the third is under way. The loop has no
        // exit of its own; it is left by the exception from check_interrupted().
        third_started = true;
        for (;;) {
          self.check_interrupted();
          std::this_thread::sleep_for(1ms);
        }
      }
      const auto file = document.output_dir / (document.stem + ".txt");
      write_text_file(file, "x");
      result.add_file(file);
    };
    ASSERT_TRUE(ui.api.validate_folder((ui.dir / "in").string()));
    ui.api.start_extraction(false, (ui.dir / "out").string());
    ASSERT_TRUE(vellumor::testing::eventually([&] { return third_started.load(); }));
    skip ? ui.api.skip_extraction() : ui.api.cancel_extraction();
    ui.wait_for_the_run();
    int written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ui.dir / "out")) {
      // Counts the documents' text files without the report, which exists only after a skip and
      // would make it 3 there.
      written += entry.path().extension() == ".txt" && entry.path().filename() != "EXTRACTION_REPORT.txt" ? 1 : 0;
    }
    EXPECT_EQ(written, 2);  // the first two documents' outputs stay
    EXPECT_EQ(std::filesystem::exists(ui.dir / "out/EXTRACTION_REPORT.txt"), skip);
    if (skip) {
      // The document that was interrupted does not count as processed.
      EXPECT_TRUE(ui.last_call().starts_with(R"(showComplete({"processed": 2, "extracted": 2, )")) << ui.last_call();
    } else {
      EXPECT_EQ(ui.last_call(), "showCancelled()");
    }
  }
}

// A stop pressed while the run is still being set up (its extractors built, its workers
// started) reaches the run once it begins.
TEST(ExtractionRun, ACancelOrSkipBeforeTheRunHasBegunIsKept) {
  for (const bool skip : {true, false}) {
    SCOPED_TRACE(skip ? "skip" : "cancel");
    Window ui({"1.pdf", "2.pdf"});
    std::atomic<bool> building{false};
    std::atomic<bool> stop_sent{false};
    const auto make = ui.api.make_run_extractors;
    ui.api.make_run_extractors = [&](const ExtractorOptions& options) {
      // The factory holds the run here until the stop has been sent, so the stop comes before
      // there is an extractor to receive it.
      building = true;
      while (!stop_sent) std::this_thread::sleep_for(1ms);
      return make(options);
    };
    ASSERT_TRUE(ui.api.validate_folder((ui.dir / "in").string()));
    ui.api.start_extraction(false, (ui.dir / "out").string());
    ASSERT_TRUE(vellumor::testing::eventually([&] { return building.load(); }));
    skip ? ui.api.skip_extraction() : ui.api.cancel_extraction();
    // Has to follow the stop; the other way round, the run could begin before the stop arrives.
    stop_sent = true;
    ui.wait_for_the_run();
    // No document may be read at all, since the stop came before the first one.
    EXPECT_FALSE(std::filesystem::exists(ui.dir / "out/1.txt"));
    // A skip still closes the run with a report, here over 0 documents, while a cancel leaves
    // none.
    EXPECT_EQ(std::filesystem::exists(ui.dir / "out/EXTRACTION_REPORT.txt"), skip);
    if (skip) {
      EXPECT_TRUE(ui.last_call().starts_with(R"(showComplete({"processed": 0, )")) << ui.last_call();
    } else {
      EXPECT_EQ(ui.last_call(), "showCancelled()");
    }
  }
}

TEST(ExtractionRun, ASecondStartWhileRunningIsRefused) {
  LogCapture log;
  Window ui({"slow.pdf"});
  std::atomic<bool> started{false};
  ui.step = [&](ScriptedExtractor& self, const auto&, ExtractionResult&) {
    started = true;
    for (;;) {
      self.check_interrupted();
      std::this_thread::sleep_for(1ms);
    }
  };
  ASSERT_TRUE(ui.api.validate_folder((ui.dir / "in").string()));
  ui.api.start_extraction(false, (ui.dir / "out").string());
  // The run stays in its endless step from here on, so the second start is sure to find it active.
  ASSERT_TRUE(vellumor::testing::eventually([&] { return started.load(); }));
  ui.api.start_extraction(false, (ui.dir / "other").string());
  // The running run's own page calls may reach the page after the refusal, so it need not be
  // the last.
  EXPECT_TRUE(vellumor::testing::eventually([&] {
    const auto calls = ui.calls();
    return std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
      return call.starts_with(R"(showError("An extraction is already running.)");
    });
  })) << ui.last_call();
  EXPECT_TRUE(log.contains("Extraction already running - second start refused"));
  // The refused start must not replace the running one's output folder, nor create its own, as the
  // last line of the test checks.
  EXPECT_EQ(ui.api.output_folder(), (ui.dir / "out").string());
  // Without this the step would loop on and the wait below could only time out.
  ui.api.cancel_extraction();
  ui.wait_for_the_run();
  EXPECT_FALSE(std::filesystem::exists(ui.dir / "other"));
}

TEST(ExtractionRun, AnOutputFolderThatCannotBeMadeEndsInAnError) {
  LogCapture log;
  Window ui({"a.pdf"});
  // A regular file in the middle of a path keeps directories from being made beneath it, even for
  // a user whom permissions would not stop.
  ui.dir.write("blocker", "a file");
  ASSERT_TRUE(ui.api.validate_folder((ui.dir / "in").string()));
  ui.api.start_extraction(false, (ui.dir / "blocker/out").string());
  // The start itself is accepted; the failure comes up during the run and reaches the page as its
  // last call.
  ui.wait_for_the_run();
  EXPECT_TRUE(ui.last_call().starts_with("showError(")) << ui.last_call();
  EXPECT_TRUE(log.contains("ERROR - Extraction failed: "));
}

// The window refuses it as the command does: its outputs would land among the user's files.
TEST(ExtractionRun, AnOutputFolderThatHoldsTheInputIsRefused) {
  Window ui({"a.pdf"});
  ASSERT_TRUE(ui.api.validate_folder((ui.dir / "in").string()));
  // The temporary directory is the parent of in, so the output folder would contain the input.
  ui.api.start_extraction(false, ui.dir.path().string());
  ui.wait_for_the_run();
  EXPECT_EQ(ui.last_call(), "showError(\"the output folder " + ui.dir.path().string() +
                                " contains the input folder; choose an output folder outside it\")");
  EXPECT_FALSE(std::filesystem::exists(ui.dir / "EXTRACTION_REPORT.txt"));
}

// Closing the window mid-run: the run is asked to stop, ends within the wait, and makes no page
// call once the window is gone.
TEST(ExtractionRun, ShutdownStopsARunningExtractionAndSilencesThePage) {
  Window ui({"slow.pdf", "next.pdf"});
  std::atomic<bool> started{false};
  ui.step = [&](ScriptedExtractor& self, const auto&, ExtractionResult&) {
    started = true;
    for (;;) {
      self.check_interrupted();
      std::this_thread::sleep_for(1ms);
    }
  };
  ASSERT_TRUE(ui.api.validate_folder((ui.dir / "in").string()));
  ui.api.start_extraction(false, (ui.dir / "out").string());
  ASSERT_TRUE(vellumor::testing::eventually([&] { return started.load(); }))
      << "the run never reached its document, so the shutdown would stop nothing";
  // Taken while the run is held in its step, so a call added by the shutdown would show as a
  // difference.
  const auto before = ui.calls().size();
  // True means that the run ended within the two seconds. It can, because the step keeps asking
  // whether it was interrupted.
  EXPECT_TRUE(ui.api.shutdown(2s));
  EXPECT_FALSE(ui.api.extraction_running());
  // A cancelled run otherwise ends with showCancelled(); here that closing call must not appear.
  EXPECT_EQ(ui.calls().size(), before);
  EXPECT_FALSE(std::filesystem::exists(ui.dir / "out/EXTRACTION_REPORT.txt"));
}

TEST(ResultsObject, SortsResultsIntoTheThreeListsAndNamesTheScannedOnes) {
  ExtractionResult clean("/in/a.pdf");
  clean.add_file("/out/a.txt");
  // Scanned pages do not move a document out of its list: a.pdf is expected under succeeded and
  // again under scanned, with its 2 pages.
  clean.scanned_pages = 2;
  ExtractionResult warned("/in/b.docx");
  warned.add_warning("No data extracted from Word document");
  ExtractionResult broken("/in/c.xlsx");
  broken.add_error("Failed to extract c.xlsx: bad zip");
  ExtractionSummary summary;
  // The two totals differ on purpose, so the expected 4 shows that a run that was not stopped
  // reports total_processed.
  summary.total_processed = 4;
  summary.processed_count = 3;
  summary.total_files_extracted = 1;
  // The text is compared whole, so the order of the keys counts as well. The outputs are listed by
  // file name alone: /out/a.txt becomes a.txt.
  EXPECT_EQ(results_object(summary, {clean, warned, broken}, {}).dump(),
            R"({"processed":4,"extracted":1,"kept":0,"removed":0,"removal_refused":null,)"
            R"("succeeded":[{"file":"a.pdf","path":"/in/a.pdf","outputs":["a.txt"],"output_count":1}],)"
            R"("warnings":[{"file":"b.docx","path":"/in/b.docx","outputs":[],"output_count":0,"messages":["No data extracted from Word document"]}],)"
            R"("failed":[{"file":"c.xlsx","path":"/in/c.xlsx","errors":["Failed to extract c.xlsx: bad zip"]}],"skipped":[],)"
            R"("scanned":[{"file":"a.pdf","path":"/in/a.pdf","pages":2}]})");
  // With these flags set, processed comes from processed_count, so it is 3 and no longer 4.
  summary.skipped = true;
  summary.cancelled = true;
  EXPECT_EQ(results_object(summary, {}, {})["processed"], 3);
  // Without results the list is still an empty array, not null or left out.
  EXPECT_EQ(results_object(summary, {}, {})["scanned"], nlohmann::ordered_json::array());
}

}  // namespace
}  // namespace vellumor::gui
