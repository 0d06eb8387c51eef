#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "run/extraction_run.h"
#include "run/run_manifest.h"
#include "support/fake_extractor.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::FakeExtractor;
using testing::TempDir;

// Writes a text file and a picture under the name the run claimed, and notes what it read; a
// document named "bad*" fails for what it holds, one named "stalled*" for a cause outside it.
class RecordingFake : public FakeExtractor {
 public:
  RecordingFake(std::string extension, std::vector<std::string>& names)
      : FakeExtractor(std::move(extension)), names_(names) {}

  ExtractionResult extract(const std::filesystem::path& document, const std::filesystem::path& folder,
                           const std::string& stem) override {
    const std::string name = document.filename().string();
    names_.push_back(name);
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    ExtractionResult result(document);
    if (name.starts_with("bad") || name.starts_with("stalled")) {
      result.add_error("cannot read " + name);
      result.failed_outside_document = name.starts_with("stalled");
      return result;
    }
    std::filesystem::create_directories(folder / (stem + "_images"));
    for (const auto& file : {folder / (stem + ".txt"), folder / (stem + "_images/image1.png")}) {
      write_text_file(file, testing::read_file(document));
      result.add_file(file);
    }
    result.metadata.set("pages", std::int64_t{1});
    return result;
  }

  std::chrono::milliseconds delay{0};

 private:
  std::vector<std::string>& names_;
};

// The documents each run read, by file name, in the order read.
struct Reads {
  std::vector<std::string> names;
  std::chrono::milliseconds delay{0};

  ExtractorFactory extractors() {
    return [this](const ExtractorOptions&) {
      std::vector<std::unique_ptr<BaseExtractor>> list;
      for (const char* extension : {".pdf", ".doc"}) {
        auto fake = std::make_unique<RecordingFake>(extension, names);
        fake->delay = delay;
        list.push_back(std::move(fake));
      }
      return list;
    };
  }

  std::vector<std::string> take() { return std::exchange(names, {}); }
};

RunRequest rerun_request(const TempDir& dir) {
  RunRequest request;
  request.folder = dir / "in";
  request.output_folder = dir / "out";
  request.incremental = true;
  return request;
}

// The report without its Generated line, which differs from run to run.
std::string report_body(const std::filesystem::path& report) {
  std::istringstream in(testing::read_file(report));
  std::string body;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("Generated: ")) body += line + "\n";
  }
  return body;
}

RunOutcome run_once(const RunRequest& request, Reads& reads) {
  ExtractionRun run(request, reads.extractors());
  return run.run({});
}

void set_mtime(const std::filesystem::path& file, int seconds_later) {
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(seconds_later));
}

TEST(ReRuns, AnUnchangedFolderIsNotReadAgainAndGivesTheSameReport) {
  TempDir dir;
  dir.write("in/a.pdf", "a");
  dir.write("in/sub/b.pdf", "b");
  dir.write("in/caf\xe9 \xff.pdf", "not UTF-8: names are bytes");
  dir.write("in/bad.pdf", "x");
  dir.write("in/stalled.pdf", "x");
  Reads reads;
  const RunOutcome first = run_once(rerun_request(dir), reads);
  EXPECT_EQ(reads.take().size(), 5u);
  ASSERT_TRUE(first.report);
  const std::string first_report = report_body(*first.report);

  const RunOutcome second = run_once(rerun_request(dir), reads);
  // A document refused for what it holds keeps its failure; one that failed for a cause outside
  // it (a crash, a stall, a full disk) is read again.
  EXPECT_EQ(reads.take(), std::vector<std::string>{"stalled.pdf"});
  EXPECT_EQ(second.documents_kept, 4);
  ASSERT_TRUE(second.report);
  EXPECT_EQ(report_body(*second.report), first_report);
  EXPECT_EQ(second.summary.total_files_extracted, first.summary.total_files_extracted);
  EXPECT_TRUE(std::filesystem::exists(dir / "out/.vellumor/manifest.json"));
}

// A run skipped part-way counts the earlier results it used, not those it would have used.
TEST(ReRuns, ARunSkippedPartWayCountsOnlyTheEarlierResultsItUsed) {
  TempDir dir;
  for (int i = 0; i < 6; ++i) dir.write("in/doc" + std::to_string(i) + ".pdf", std::to_string(i));
  Reads reads;
  run_once(rerun_request(dir), reads);
  ExtractionRun run(rerun_request(dir), reads.extractors());
  RunEvents events;
  events.started = [&](std::int64_t position, std::int64_t, const std::filesystem::path&) {
    if (position == 3) run.skip();
  };
  const RunOutcome outcome = run.run(events);
  ASSERT_TRUE(outcome.summary.skipped);
  EXPECT_EQ(outcome.summary.processed_count, 3);
  EXPECT_EQ(outcome.documents_kept, 3);
}

TEST(ReRuns, WhatChangedIsReadAgain) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&, RunRequest&)> change;
    std::vector<std::string> read_again;
  };
  const Case cases[] = {
      {"nothing", [](const TempDir&, RunRequest&) {}, {}},
      {"new bytes, same size", [](const TempDir& dir, RunRequest&) {
         dir.write("in/a.pdf", "A");
         set_mtime(dir / "in/a.pdf", 5);
       }, {"a.pdf"}},
      {"touched, same bytes", [](const TempDir& dir, RunRequest&) { set_mtime(dir / "in/a.pdf", 5); }, {}},
      {"longer", [](const TempDir& dir, RunRequest&) { dir.write("in/a.pdf", "aa"); }, {"a.pdf"}},
      {"an output removed", [](const TempDir& dir, RunRequest&) {
         std::filesystem::remove(dir / "out/a_images/image1.png");
       }, {"a.pdf"}},
      {"an output edited", [](const TempDir& dir, RunRequest&) {
         dir.write("out/a.txt", "edited");
         set_mtime(dir / "out/a.txt", 5);
       }, {"a.pdf"}},
      {"a new document", [](const TempDir& dir, RunRequest&) { dir.write("in/c.pdf", "c"); }, {"c.pdf"}},
      {"other choices", [](const TempDir&, RunRequest& request) { request.markdown = true; }, {"a.pdf", "b.pdf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("in/a.pdf", "a");
    dir.write("in/b.pdf", "b");
    Reads reads;
    run_once(rerun_request(dir), reads);
    reads.take();
    RunRequest request = rerun_request(dir);
    c.change(dir, request);
    const RunOutcome outcome = run_once(request, reads);
    auto read_again = reads.take();
    std::sort(read_again.begin(), read_again.end());
    EXPECT_EQ(read_again, c.read_again);
    EXPECT_EQ(outcome.summary.failed, 0);
    // And the run after that reads nothing.
    run_once(request, reads);
    EXPECT_EQ(reads.take(), std::vector<std::string>{});
  }
}

// "a-b.pdf" and "a_b.pdf" both want the name "a_b". When the new one comes first in its folder,
// it takes the name, and the document that had it is read again under its new one, so that no two
// documents share files.
TEST(ReRuns, ADocumentWhoseNameWasTakenIsReadAgainUnderItsNewName) {
  TempDir dir;
  dir.write("in/a_b.pdf", "old");
  Reads reads;
  run_once(rerun_request(dir), reads);
  reads.take();
  dir.write("in/a-b.pdf", "new");
  FileScanner scanner(dir / "in");
  scanner.scan();
  const bool new_one_first = std::filesystem::path(scanner.supported_files.front()).filename() == "a-b.pdf";

  run_once(rerun_request(dir), reads);
  auto read = reads.take();
  std::sort(read.begin(), read.end());
  const std::vector<std::string> expected =
      new_one_first ? std::vector<std::string>{"a-b.pdf", "a_b.pdf"} : std::vector<std::string>{"a-b.pdf"};
  EXPECT_EQ(read, expected);
  EXPECT_EQ(testing::read_file(dir / "out/a_b.txt"), new_one_first ? "new" : "old");
  EXPECT_EQ(testing::read_file(dir / "out/a_b_1.txt"), new_one_first ? "old" : "new");
  run_once(rerun_request(dir), reads);
  EXPECT_EQ(reads.take(), std::vector<std::string>{});
}

TEST(ReRuns, DocumentsGoneFromTheInputLoseTheirFilesAndNothingElse) {
  TempDir dir;
  dir.write("in/a.pdf", "a");
  dir.write("in/sub/gone.pdf", "g");
  dir.write("in/old.doc", "d");
  Reads reads;
  RunRequest all_formats = rerun_request(dir);
  all_formats.formats = config::FormatChoice::all;
  run_once(all_formats, reads);
  reads.take();
  dir.write("out/sub/notes of mine.txt", "mine");
  std::filesystem::remove(dir / "in/sub/gone.pdf");

  // The .doc is not read by this choice of formats, but it is still there: its files stay.
  const RunOutcome outcome = run_once(rerun_request(dir), reads);
  EXPECT_EQ(reads.take(), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(dir / "out/sub/gone.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/sub/gone_images"));
  EXPECT_TRUE(std::filesystem::exists(dir / "out/sub/notes of mine.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "out/old.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "out/a.txt"));
  ASSERT_TRUE(outcome.report);
  EXPECT_EQ(report_body(*outcome.report).find("gone.pdf"), std::string::npos);

  // A name a gone document had, taken by a new one in the same run, keeps the new one's file.
  std::filesystem::remove(dir / "in/a.pdf");
  dir.write("in/A.pdf", "new");
  run_once(rerun_request(dir), reads);
  EXPECT_EQ(reads.take(), std::vector<std::string>{"A.pdf"});
  EXPECT_EQ(testing::read_file(dir / "out/a.txt"), "new");
}

// Edits the manifest of the run into dir/out as a hostile or damaged one might say it.
void edit_manifest(const TempDir& dir, const std::function<void(RunManifest&)>& edit) {
  const auto file = dir / "out/.vellumor/manifest.json";
  auto manifest = RunManifest::load(file, dir / "in", dir / "out");
  ASSERT_TRUE(manifest);
  edit(*manifest);
  manifest->save(file, dir / "in", dir / "out");
}

// Lists a file for the gone document as if the run had written it, with the stamp given.
void list_for_gone(RunManifest& manifest, const std::filesystem::path& file, const FileStamp& stamp) {
  ManifestEntry& entry = manifest.entries.at("gone.pdf");
  entry.result.extracted_files.push_back(file.string());
  entry.file_stamps.push_back(stamp);
}

// A gone document's files are removed only while they are what the run wrote: nothing the user
// edited, replaced or owns, nothing of the run's own records, nothing through a link.
TEST(ReRuns, AGoneDocumentLosesOnlyTheFilesStillAsTheRunWroteThem) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> change;
    std::vector<std::string> kept;  // below out/
    std::vector<std::string> removed;
    std::string warning;
  };
  const Case cases[] = {
      {"as written", [](const TempDir&) {}, {}, {"gone.txt", "gone_images"}, ""},
      {"edited by the user", [](const TempDir& dir) {
         dir.write("out/gone.txt", "my own notes now");
       }, {"gone.txt"}, {"gone_images"}, "Kept {out}/gone.txt: it changed since the run that wrote it"},
      {"replaced by a copy with the same size and time", [](const TempDir& dir) {
         std::filesystem::copy_file(dir / "out/gone.txt", dir / "copy");
         std::filesystem::last_write_time(dir / "copy", std::filesystem::last_write_time(dir / "out/gone.txt"));
         std::filesystem::rename(dir / "copy", dir / "out/gone.txt");
       }, {"gone.txt"}, {"gone_images"}, "Kept {out}/gone.txt: it changed since the run that wrote it"},
      {"a manifest that lists the user's own files", [](const TempDir& dir) {
         dir.write("out/user_notes.txt", "mine");
         dir.write("out/sub/user2.txt", "mine too");
         edit_manifest(dir, [&](RunManifest& manifest) {
           // Size and time right, as a manifest of an older version or a forged one may have them.
           for (const char* file : {"out/user_notes.txt", "out/sub/user2.txt"}) {
             FileStamp stamp = *stamp_of(dir / file);
             stamp.device = stamp.inode = 0;
             list_for_gone(manifest, dir / file, stamp);
           }
         });
       }, {"user_notes.txt", "sub/user2.txt"}, {"gone.txt"}, "Kept {out}/sub/user2.txt: it changed since the run"},
      {"a manifest that lists the report and the run's own records, stamps and all", [](const TempDir& dir) {
         dir.write("out/.vellumor/notes", "the run's own");
         edit_manifest(dir, [&](RunManifest& manifest) {
           for (const char* file : {"out/EXTRACTION_REPORT.txt", "out/.vellumor/notes"}) {
             list_for_gone(manifest, dir / file, *stamp_of(dir / file));
           }
         });
       }, {"EXTRACTION_REPORT.txt", ".vellumor/notes"}, {"gone.txt"}, ""},
      {"a folder on the way swapped for a link", [](const TempDir& dir) {
         std::filesystem::rename(dir / "out/gone_images", dir / "elsewhere");
         std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "out/gone_images");
       }, {"gone_images", "../elsewhere/image1.png"}, {"gone.txt"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "gone.pdf"}) dir.write(std::filesystem::path("in") / name, name);
    Reads reads;
    run_once(rerun_request(dir), reads);
    c.change(dir);
    std::filesystem::remove(dir / "in/gone.pdf");
    testing::LogCapture log;
    const RunOutcome outcome = run_once(rerun_request(dir), reads);
    EXPECT_EQ(outcome.documents_removed, 1);
    EXPECT_FALSE(outcome.removal_refused);
    for (const auto& file : c.kept) EXPECT_TRUE(std::filesystem::exists(dir / "out" / file)) << file;
    for (const auto& file : c.removed) EXPECT_FALSE(std::filesystem::exists(dir / "out" / file)) << file;
    std::string warning = c.warning;
    if (const auto at = warning.find("{out}"); at != std::string::npos) warning.replace(at, 5, (dir / "out").string());
    EXPECT_TRUE(warning.empty() || log.contains("WARNING - " + warning)) << log.text();
    EXPECT_TRUE(std::filesystem::exists(dir / "out/a.txt"));
    // The gone document is forgotten: the next run removes nothing more.
    run_once(rerun_request(dir), reads);
    for (const auto& file : c.kept) EXPECT_TRUE(std::filesystem::exists(dir / "out" / file)) << file;
  }
}

// An input folder found empty (a network mount that dropped) looks like every document gone.
TEST(ReRuns, AnInputThatSeemsToHaveVanishedLosesNothing) {
  TempDir dir;
  for (const char* name : {"a.pdf", "b.pdf", "sub/c.pdf"}) dir.write(std::filesystem::path("in") / name, name);
  Reads reads;
  run_once(rerun_request(dir), reads);
  reads.take();
  std::filesystem::rename(dir / "in", dir / "away");
  std::filesystem::create_directory(dir / "in");
  dir.write("in/b.pdf", "b.pdf");

  testing::LogCapture log;
  const RunOutcome outcome = run_once(rerun_request(dir), reads);
  ASSERT_TRUE(outcome.removal_refused);
  EXPECT_EQ(outcome.removal_refused->found, 1u);
  EXPECT_EQ(outcome.removal_refused->listed, 3u);
  EXPECT_EQ(outcome.documents_removed, 0);
  EXPECT_TRUE(log.contains(
      "WARNING - The input folder lists 1 of 3 documents of the earlier run; nothing removed (run without "
      "--incremental, or remove the output folder, to start over)"))
      << log.text();
  for (const char* file : {"a.txt", "a_images/image1.png", "sub/c.txt"}) EXPECT_TRUE(std::filesystem::exists(dir / "out" / file));

  // The mount back: nothing is read again, since the earlier results were kept too.
  std::filesystem::remove_all(dir / "in");
  std::filesystem::rename(dir / "away", dir / "in");
  const RunOutcome back = run_once(rerun_request(dir), reads);
  EXPECT_EQ(reads.take(), std::vector<std::string>{});
  EXPECT_EQ(back.documents_kept, 3);
}

// A dataset laid out with links to its documents takes part in re-runs like one of files: the
// link's target is stamped and hashed, as the reader reads it.
TEST(ReRuns, LinkedDocumentsAreKeptUntilTheirLinkPointsElsewhere) {
  TempDir dir;
  dir.write("store/v1", "v one");
  dir.write("store/v2", "v two");
  std::filesystem::last_write_time(dir / "store/v2", std::filesystem::last_write_time(dir / "store/v1"));
  std::filesystem::create_directories(dir / "in");
  std::filesystem::create_symlink(dir / "store/v1", dir / "in/a.pdf");
  dir.write("in/b.pdf", "b");
  Reads reads;
  run_once(rerun_request(dir), reads);
  EXPECT_EQ(reads.take().size(), 2u);
  run_once(rerun_request(dir), reads);
  EXPECT_EQ(reads.take(), std::vector<std::string>{});

  // The same size and time, but another file: its bytes tell.
  std::filesystem::remove(dir / "in/a.pdf");
  std::filesystem::create_symlink(dir / "store/v2", dir / "in/a.pdf");
  run_once(rerun_request(dir), reads);
  EXPECT_EQ(reads.take(), std::vector<std::string>{"a.pdf"});
  run_once(rerun_request(dir), reads);
  EXPECT_EQ(reads.take(), std::vector<std::string>{});
}

TEST(ReRuns, AManifestThatCannotBeUsedGivesAFullRunWithAWarning) {
  const std::string escaping =
      R"({"format":"vellumor-manifest","version":2,"program":"1.0.0","input_folder":"IN","documents":[)"
      R"({"path":"gone.pdf","stamp":[1,1,0,0],"xxh3":"0000000000000001","choices":{},"output_name":"gone",)"
      R"("result":{"success":true,"extracted_files":["../victim.txt"],"errors":[],"warnings":[],"metadata":[],)"
      R"("scanned_pages":0},"file_stamps":[[1,1,0,0]]}]})";
  const auto listing = [&](const std::string& file) {
    std::string manifest = escaping;
    manifest.replace(manifest.find("../victim.txt"), 13, file);
    return manifest;
  };
  struct Case {
    const char* name;
    std::string manifest;
    std::string reason;
    // What stands there instead, when it is no file of text: the folder may have been prepared by
    // someone else, and anything but a regular file is no manifest, and no wait.
    std::function<void(const TempDir&, const std::filesystem::path&)> place = nullptr;
  };
  const Case cases[] = {
      {"not JSON", "{\"format\":", "it is damaged"},
      {"a FIFO", "", "it is not a regular file", [](const TempDir&, const std::filesystem::path& file) {
         ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
       }},
      {"a link", "", "it is a symbolic link", [](const TempDir& dir, const std::filesystem::path& file) {
         std::filesystem::create_symlink(dir.write("planted.json", "{}"), file);
       }},
      {"another program", R"({"format":"vellumor-manifest","version":1,"program":"0.9.0"})",
       "it was written by another version (0.9.0)"},
      {"another format version", R"({"format":"vellumor-manifest","version":7,"program":"1.0.0"})",
       "it was written by another version"},
      // Its documents are read as they are parsed, but only once the members before them are ours.
      {"another program whose records differ",
       R"({"format":"vellumor-manifest","version":1,"program":"0.9.0","input_folder":"IN","documents":[{"path":1}]})",
       "it was written by another version (0.9.0)"},
      {"a document that is no record",
       R"({"format":"vellumor-manifest","version":2,"program":"1.0.0","input_folder":"IN","documents":[7]})",
       "it is damaged"},
      {"a path out of the output folder", escaping, "not a path below its folder: ../victim.txt"},
      // Other spellings of a file another entry may list, which a comparison of texts misses.
      {"a path spelled with a dot", listing("./victim.txt"), "not a path below its folder: ./victim.txt"},
      {"a path spelled with a double slash", listing("a//victim.txt"), "not a path below its folder: a//victim.txt"},
      // A copy of the choices nested this deep once exhausted the stack.
      {"choices nested 100,000 deep", [&] {
         std::string deep = escaping;
         deep.replace(deep.find("\"choices\":{}"), 12,
                      "\"choices\":" + std::string(100'000, '[') + std::string(100'000, ']'));
         return deep;
       }(), "it nests too deeply"},
      // Converting 1e300 to a whole number would be undefined.
      {"a size that is no whole number", [&] {
         const std::string whole = "\"stamp\":[1,1,0,0]";
         std::string bad = escaping;
         bad.replace(bad.find(whole), whole.size(), "\"stamp\":[1e300,1,0,0]");
         return bad;
       }(), "a whole number was expected"},
      {"another input folder",
       R"({"format":"vellumor-manifest","version":2,"program":"1.0.0","input_folder":"/elsewhere","documents":[]})",
       "it was made for another input folder, /elsewhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("in/a.pdf", "a");
    dir.write("victim.txt", "keep me");
    std::string manifest = c.manifest;
    if (const auto at = manifest.find("\"IN\""); at != std::string::npos) {
      manifest.replace(at, 4, "\"" + (dir / "in").string() + "\"");
    }
    if (c.place) {
      std::filesystem::create_directories(dir / "out/.vellumor");
      c.place(dir, dir / "out/.vellumor/manifest.json");
    } else {
      dir.write("out/.vellumor/manifest.json", manifest);
    }
    Reads reads;
    testing::LogCapture log;
    const RunOutcome outcome = run_once(rerun_request(dir), reads);
    EXPECT_EQ(reads.take(), std::vector<std::string>{"a.pdf"});
    EXPECT_TRUE(outcome.report);
    EXPECT_TRUE(log.contains("cannot be used: " + c.reason)) << log.text();
    EXPECT_TRUE(log.contains("every document is read again"));
    EXPECT_EQ(testing::read_file(dir / "victim.txt"), "keep me");
    // The manifest written in its place serves the next run.
    run_once(rerun_request(dir), reads);
    EXPECT_EQ(reads.take(), std::vector<std::string>{});
  }
}

// The manifest is written as documents end, so a run killed half-way leaves what it did: the next
// run reads only the rest.
TEST(ReRuns, AKilledRunResumesWhereItStopped) {
  TempDir dir;
  for (int i = 0; i < 8; ++i) dir.write("in/doc" + std::to_string(i) + ".pdf", std::to_string(i));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Reads slow;
    slow.delay = std::chrono::milliseconds(400);
    ExtractionRun(rerun_request(dir), slow.extractors()).run({});
    _exit(0);
  }
  const auto manifest = dir / "out/.vellumor/manifest.json";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(manifest) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Past the first write, before the last document.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";

  const auto recorded = RunManifest::load(manifest, dir / "in", dir / "out");
  ASSERT_TRUE(recorded);
  const std::size_t done = recorded->entries.size();
  EXPECT_GE(done, 1u);
  EXPECT_LT(done, 8u);
  Reads reads;
  const RunOutcome outcome = run_once(rerun_request(dir), reads);
  EXPECT_EQ(reads.take().size(), 8u - done);
  EXPECT_EQ(outcome.summary.successful, 8);
}

// The manifest is read a block at a time: records that straddle the blocks' ends come back whole.
TEST(ReRuns, AManifestOfManyBlocksIsReadWhole) {
  TempDir dir;
  RunManifest written;
  for (int i = 0; i < 700; ++i) {
    const std::string name = "folder " + std::to_string(i % 7) + "/document \u00e9 " + std::to_string(i);
    ManifestEntry entry;
    entry.stamp = {static_cast<std::uint64_t>(i), 1'700'000'000'000'000'000 + i};
    entry.hash = 0x9e3779b97f4a7c15ULL * static_cast<std::uint64_t>(i + 1);
    entry.choices = {{"markdown", i % 2 == 0}};
    entry.output_name = name;
    entry.result = ExtractionResult(dir / "in" / (name + ".pdf"));
    entry.result.add_file(dir / "out" / (name + ".txt"));
    entry.result.add_file(dir / "out" / (name + "_images") / "page1_img1.png");
    entry.result.add_warning("warning " + std::to_string(i));
    entry.file_stamps = {{1, 2}, {3, static_cast<std::int64_t>(i)}};
    written.entries.emplace(name + ".pdf", std::move(entry));
  }
  const auto file = dir / "out/.vellumor/manifest.json";
  written.save(file, dir / "in", dir / "out");
  ASSERT_GT(std::filesystem::file_size(file), 4u << 16);

  const auto read = RunManifest::load(file, dir / "in", dir / "out");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->entries.size(), written.entries.size());
  for (const auto& [key, entry] : written.entries) {
    const auto found = read->entries.find(key);
    ASSERT_NE(found, read->entries.end()) << key;
    const ManifestEntry& back = found->second;
    EXPECT_EQ(back.stamp, entry.stamp) << key;
    EXPECT_EQ(back.hash, entry.hash) << key;
    EXPECT_EQ(back.choices, entry.choices) << key;
    EXPECT_EQ(back.output_name, entry.output_name) << key;
    EXPECT_EQ(back.result.source_file, entry.result.source_file) << key;
    EXPECT_EQ(back.result.extracted_files, entry.result.extracted_files) << key;
    EXPECT_EQ(back.result.warnings, entry.result.warnings) << key;
    EXPECT_EQ(back.file_stamps, entry.file_stamps) << key;
  }
}

}  // namespace
}  // namespace vellumor
