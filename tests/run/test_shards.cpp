/*
 * Checks that a folder extracted shard by shard and then merged gives the same files and report as
 * one run over the whole folder, and that parts which don't belong together are refused. Some
 * tests run real extractions over a temporary folder with a fake extractor; others write report
 * parts directly with forged counts. Both leave parts below an output folder, where the merge has
 * to find them, so the shards come first and the merge last. The remaining tests cover how a
 * document maps to a shard and how a shard is read from text or from a job scheduler's
 * environment. Table-driven tests match refusals by a fragment of the message.
 */
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "run/extraction_run.h"
#include "run/report_parts.h"
#include "run/shard.h"
#include "support/fake_extractor.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::FakeExtractor;
using testing::TempDir;

// A fake that writes under the name the run claimed for it.
class NamedFake : public FakeExtractor {
 public:
  using FakeExtractor::FakeExtractor;
  // The document's text decides the outcome: "bad" is an error, more than three characters also
  // gives a warning, and anything else is a plain success. Tests that want no warning therefore
  // use short texts such as "old", "new" and "doc".
  ExtractionResult extract(const std::filesystem::path& document, const std::filesystem::path& folder,
                           const std::string& stem) override {
    ExtractionResult result(document);
    const std::string text = testing::read_file(document);
    if (text == "bad") {
      result.add_error("cannot read " + document.filename().string());
      return result;
    }
    // Comes after the failure return, so a document that cannot be read gets neither a folder nor
    // a file from this fake.
    ensure_output_dir(folder);
    write_text_file(folder / (stem + ".txt"), text);
    result.add_file(folder / (stem + ".txt"));
    if (text.size() > 3) result.add_warning("long");
    return result;
  }
};

// Each call builds a new NamedFake and hands its ownership to the caller. The options are ignored,
// so a run's choices don't alter what the fake writes.
ExtractorFactory named_fakes() {
  return [](const ExtractorOptions&) {
    std::vector<std::unique_ptr<BaseExtractor>> list;
    list.push_back(std::make_unique<NamedFake>());
    return list;
  };
}

// Runs one extraction from input to output and returns its outcome. Without a shard the whole
// folder is one run; with one, the same output folder is passed again for each shard so that the
// parts gather there. The fakes stand in for the real extractors, but the scan, naming and
// reporting are those of ExtractionRun.
RunOutcome run_into(const std::filesystem::path& input, const std::filesystem::path& output,
                    std::optional<Shard> shard, bool markdown = false, bool incremental = false) {
  RunRequest request;
  request.folder = input;
  request.output_folder = output;
  request.shard = shard;
  request.markdown = markdown;
  request.incremental = incremental;
  return ExtractionRun(request, named_fakes()).run({});
}

// Every file below the folder with its bytes, the report's Generated line and the shards' own
// folder left out.
std::map<std::string, std::string> tree_of(const std::filesystem::path& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Keys are relative and use forward slashes, so trees below two different output folders can
    // be compared directly. The prefix test applies to the start of the relative path, which drops
    // everything inside the .vellumor folder at the top level.
    const auto relative = entry.path().lexically_relative(folder).generic_string();
    if (relative.starts_with(".vellumor") || !entry.is_regular_file()) continue;
    std::string bytes = testing::read_file(entry.path());
    if (relative == "EXTRACTION_REPORT.txt") {
      // Erases from the label up to the newline, which stays, so both reports keep the same number
      // of lines. If the label were absent, erase would throw std::out_of_range and the test would
      // fail rather than compare a report of another shape.
      const auto at = bytes.find("Generated: ");
      bytes.erase(at, bytes.find('\n', at) - at);
      // The two runs being compared write to different folders, so this line differs even when all
      // else is equal.
      const auto output_line = bytes.find("Output Directory: ");
      bytes.erase(output_line, bytes.find('\n', output_line) - output_line);
    }
    tree.emplace(relative, std::move(bytes));
  }
  return tree;
}

TEST(Shards, ThreeShardsMergedEqualOneRun) {
  TempDir dir;
  // Names that collide in one folder ("a_b"), documents in sub-folders, a failure, a warning.
  for (const char* name : {"a-b.pdf", "a_b.pdf", "A_B.pdf", "c.pdf", "sub/d.pdf", "sub/e e.pdf", "sub/deep/f.pdf",
                           "g.pdf", "h.pdf", "i.pdf", "j.pdf", "k.pdf"}) {
    // Each document's text is its own name. If two colliding names swapped their outputs between
    // the single and the sharded run, the bytes would differ even though the set of file names
    // matched. All these texts are longer than three characters, so each also brings a warning.
    dir.write(std::filesystem::path("in") / name, name);
  }
  dir.write("in/bad.pdf", "bad");
  dir.write("in/notes.txt", "not a document");
  const RunOutcome single = run_into(dir / "in", dir / "single", std::nullopt);
  ASSERT_TRUE(single.report);

  std::int64_t read = 0;
  for (int index = 1; index <= 3; ++index) {
    // Shard numbers start at 1. All three shards write into one output folder, and each leaves a
    // part there instead of the final report, which appears with the merge.
    const RunOutcome part = run_into(dir / "in", dir / "sharded", Shard{index, 3});
    ASSERT_TRUE(part.report);
    EXPECT_EQ(*part.report, dir / "sharded" / ".vellumor" / ("report-" + std::to_string(index) + "-of-3.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "sharded/EXTRACTION_REPORT.txt"));
    read += part.summary.total_processed;
  }
  // The twelve names above and bad.pdf make 13; notes.txt is not counted. A document that fell to
  // no shard would lower the sum.
  EXPECT_EQ(read, 13);
  EXPECT_EQ(merge_report_parts(dir / "sharded"), dir / "sharded/EXTRACTION_REPORT.txt");
  EXPECT_EQ(tree_of(dir / "sharded"), tree_of(dir / "single"));
}

// Renamed so that it falls to the other shard, a document keeps the name of its outputs: the
// shard that lost it must not remove the file the other shard has just written under that name.
TEST(Shards, ADocumentThatMovesToAnotherShardKeepsItsOutputs) {
  const std::string before = "Report.pdf";
  std::string after;
  for (const char* name : {"report.pdf", "REPORT.pdf", "rePort.pdf", "REport.pdf", "RePort.pdf", "reporT.pdf"}) {
    // The spellings differ from the first name in letter case alone, so they lead to the same
    // output, report.txt, while the hash may put them in different shards. The search avoids
    // hard-coding which spelling moves.
    if (shard_of(name, 2) != shard_of(before, 2)) {
      after = name;
      break;
    }
  }
  ASSERT_FALSE(after.empty()) << "no spelling of the name falls to the other shard";
  const Shard old_shard{shard_of(before, 2), 2};
  const Shard new_shard{shard_of(after, 2), 2};
  // Both orders matter. When the new document's shard runs first, report.txt already holds the new
  // text by the time the old shard finds its document gone; in the other order the old shard acts
  // before the new text exists.
  for (const bool new_shard_first : {true, false}) {
    SCOPED_TRACE(new_shard_first ? "the new document's shard runs first" : "the old document's shard runs first");
    TempDir dir;
    for (int i = 0; i < 10; ++i) dir.write("in/doc" + std::to_string(i) + ".pdf", "doc");
    dir.write("in/" + before, "old");
    // The runs are incremental, so this first round leaves the state that the second round
    // compares the changed folder with.
    for (const Shard& shard : {old_shard, new_shard}) run_into(dir / "in", dir / "out", shard, false, true);
    ASSERT_EQ(testing::read_file(dir / "out/report.txt"), "old");

    std::filesystem::remove(dir / "in" / before);
    dir.write("in/" + after, "new");
    for (const Shard& shard : new_shard_first ? std::vector{new_shard, old_shard} : std::vector{old_shard, new_shard}) {
      run_into(dir / "in", dir / "out", shard, false, true);
    }
    EXPECT_EQ(testing::read_file(dir / "out/report.txt"), "new");
    const std::string report = testing::read_file(merge_report_parts(dir / "out"));
    // The merged report has to list the new spelling as a success and not mention the old one. The
    // search is case-sensitive, and no candidate spelling contains "Report.pdf", so the new name
    // cannot match by accident.
    EXPECT_NE(report.find("\u2713 " + after), std::string::npos) << report;
    EXPECT_EQ(report.find(before), std::string::npos) << report;
  }
}

// Each case fills the output folder in its own way, then the merge must throw ReportPartsError
// with the given fragment in its message and leave no report behind.
TEST(Shards, PartsThatDoNotMakeOneRunAreRefusedByName) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> make;
    std::string message;
  };
  const auto out = [](const TempDir& dir) { return dir / "out"; };
  const Case cases[] = {
      {"none", [](const TempDir& dir) { std::filesystem::create_directories(dir / "out"); },
       "no report parts in "},
      {"one missing", [&](const TempDir& dir) {
         // Parts 1 and 3 of 3 are present, so the message must name exactly the gap, part 2.
         run_into(dir / "in", out(dir), Shard{1, 3});
         run_into(dir / "in", out(dir), Shard{3, 3});
       }, "missing report parts: report-2-of-3.json"},
      {"other choices", [&](const TempDir& dir) {
         // The second shard asks for markdown and the first does not, so the parts record
         // different choices although their numbers fit together.
         run_into(dir / "in", out(dir), Shard{1, 2});
         run_into(dir / "in", out(dir), Shard{2, 2}, true);
       }, "the report parts come from different runs: (report-"},
      {"the folder changed between shards", [&](const TempDir& dir) {
         // The first shard scans four documents and the second five, so the split was not made
         // over the same folder.
         run_into(dir / "in", out(dir), Shard{1, 2});
         dir.write("in/late.pdf", "late");
         run_into(dir / "in", out(dir), Shard{2, 2});
       }, "the report parts come from different runs"},
      {"another split left behind", [&](const TempDir& dir) {
         // The count is part of a part's file name, so the 1-of-1 part is not overwritten by the
         // later split in two and lies beside its parts.
         run_into(dir / "in", out(dir), Shard{1, 1});
         run_into(dir / "in", out(dir), Shard{1, 2});
         run_into(dir / "in", out(dir), Shard{2, 2});
       }, "report parts of runs split differently: report-1-of-1.json, report-1-of-2.json"},
      {"damaged", [&](const TempDir& dir) {
         // The first part is genuine; the second is JSON that stops before its closing brace.
         run_into(dir / "in", out(dir), Shard{1, 2});
         dir.write("out/.vellumor/report-2-of-2.json", "{\"format\": \"vellumor-report-part\"");
       }, "the report part report-2-of-2.json is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) dir.write(std::filesystem::path("in") / name, name);
    c.make(dir);
    try {
      merge_report_parts(out(dir));
      // Reached when the merge returns instead of throwing. An exception of another type is not
      // caught here and fails the test too.
      ADD_FAILURE() << "merged";
    } catch (const ReportPartsError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out/EXTRACTION_REPORT.txt"));
  }
}

// A part as a test forges it: its results by their place in the whole folder's scan.
struct ForgedPart {
  ScanResults scan;
  ExtractionSummary summary;
  // Positions count from 1 over the whole folder, not within the part: in a folder of four, 0 and
  // 5 are both outside.
  std::vector<std::pair<std::int64_t, ExtractionResult>> results;
};

// Writes the forged parts as shards 1 to N of N, in vector order, without running an extraction.
// The counts are passed on as given, so a test can make them contradict the results.
void write_parts(const std::filesystem::path& output, const std::vector<ForgedPart>& parts) {
  const int count = static_cast<int>(parts.size());
  for (int index = 1; index <= count; ++index) {
    const ForgedPart& part = parts[static_cast<std::size_t>(index - 1)];
    std::map<std::string, std::int64_t> positions;
    std::vector<ExtractionResult> results;
    for (const auto& [position, result] : part.results) {
      // The writer asks for a document's position by its path, so the paths within one part must
      // be distinct; a repeated path would keep the last position.
      positions[result.source_file.string()] = position;
      results.push_back(result);
      // A part records its files below the output folder.
      for (auto& file : results.back().extracted_files) file = (output / std::filesystem::path(file).filename()).string();
    }
    write_report_part(output, Shard{index, count}, 7, part.scan, part.summary, results,
                      [&](const std::filesystem::path& document) { return positions.at(document.string()); }, "/in");
  }
}

// Builds a result without touching the disk. The files are names only: "b.pdf" with two files
// lists b.pdf0.txt and b.pdf1.txt, which write_parts later places below the output folder.
ExtractionResult forged_result(const std::string& name, bool success, int files = 0, bool warning = false) {
  ExtractionResult result("/in/" + name, success);
  for (int i = 0; i < files; ++i) result.add_file(name + std::to_string(i) + ".txt");
  if (!success) result.add_error("cannot read " + name);
  if (warning) result.add_warning("odd");
  return result;
}

// Two parts of a folder of four documents that a run could have written: one success and one
// failure; two successes, one with a warning.
std::vector<ForgedPart> two_true_parts() {
  // Both parts carry the same scan of 3 + 1 = 4 documents. The first holds positions 1 and 3 with
  // one file, the second positions 2 and 4 with 2 + 1 = 3 files. All totals agree with the
  // results, so a case that alters one value is refused for that value alone.
  ScanResults scan;
  scan.supported_count = 4;
  scan.file_types = {{".pdf", 3}, {".docx", 1}};
  ForgedPart first{scan, {}, {{1, forged_result("a.pdf", true, 1)}, {3, forged_result("c.pdf", false)}}};
  first.summary.total_processed = first.summary.processed_count = 2;
  first.summary.successful = first.summary.failed = first.summary.total_files_extracted = 1;
  ForgedPart second{scan, {}, {{2, forged_result("b.pdf", true, 2, true)}, {4, forged_result("d.docx", true, 1)}}};
  second.summary.total_processed = second.summary.processed_count = second.summary.successful = 2;
  second.summary.warnings = 1;
  second.summary.total_files_extracted = 3;
  return {first, second};
}

TEST(Shards, PartsWhoseCountsCannotBeTrueAreRefused) {
  static constexpr std::int64_t kMost = std::int64_t{1} << 53;  // the largest count a part may hold
  struct Case {
    const char* name;
    std::function<std::vector<ForgedPart>()> parts;
    std::string message;  // "": merged
  };
  // Wraps a change to the true parts in a function that builds them afresh on each call, so no
  // case sees another's edits. The change is captured by value because the returned function
  // outlives this call.
  const auto changed = [](std::function<void(std::vector<ForgedPart>&)> change) {
    return [change] {
      auto parts = two_true_parts();
      change(parts);
      return parts;
    };
  };
  const Case cases[] = {
      {"true counts", changed([](auto&) {}), ""},
      {"a part skipped part-way", changed([](auto& parts) {
         // Drops d.docx and its one file: one of two documents processed and two files left. The
         // skipped flag is what makes processing fewer than given acceptable, so this case must
         // merge.
         parts[1].results.pop_back();
         parts[1].summary.skipped = true;
         parts[1].summary.processed_count = parts[1].summary.successful = 1;
         parts[1].summary.total_files_extracted = 2;
       }), ""},
      {"successful and failed are not the processed count", changed([](auto& parts) { parts[0].summary.failed = 2; }),
       "the report part report-1-of-2.json cannot be right: 1 successful and 2 failed are not the 2 it processed"},
      {"fewer processed than given, without a skip", changed([](auto& parts) { parts[0].summary.total_processed = 3; }),
       "report-1-of-2.json cannot be right: it processed 2 of its 3 documents and was neither skipped nor cancelled"},
      {"more processed than given", changed([](auto& parts) { parts[0].summary.total_processed = 1; }),
       "it processed 2 of its 1 documents"},
      {"given more than the folder holds", changed([](auto& parts) { parts[1].summary.total_processed = 5; }),
       "report-2-of-2.json cannot be right: it was given 5 documents of a folder of 4"},
      {"file types that are not the scan's count",
       changed([](auto& parts) { for (auto& part : parts) part.scan.file_types = {{".pdf", kMost}}; }),
       "its file types count 9007199254740992 documents, its scan 4"},
      {"more results than documents processed", changed([](auto& parts) {
         // Position 2 also belongs to the second part, so the expected message requires the
         // surplus within one part to be reported ahead of the clash between parts.
         parts[0].results.emplace_back(2, forged_result("b.pdf", false));
       }), "it holds 3 results of 2 documents processed"},
      {"a result outside the scan", changed([](auto& parts) { parts[0].results[1].first = 5; }),
       "a result at position 5 of a folder of 4 documents"},
      {"a result before the scan", changed([](auto& parts) { parts[0].results[1].first = 0; }),
       "a result at position 0"},
      {"successes its results do not hold", changed([](auto& parts) {
         // The other counts and both scans are raised along with the successes, so they still
         // agree with one another. What remains wrong is that the results hold two successes.
         parts[1].summary.successful = kMost;
         parts[1].summary.processed_count = parts[1].summary.total_processed = kMost;
         parts[1].scan.supported_count = parts[0].scan.supported_count = kMost;
         parts[1].scan.file_types = parts[0].scan.file_types = {{".pdf", kMost}};
       }), "report-2-of-2.json cannot be right: it counts 9007199254740992 successful, its results 2"},
      {"warnings its results do not hold", changed([](auto& parts) { parts[0].summary.warnings = 1; }),
       "it counts 1 with warnings, its results 0"},
      {"files its results do not list", changed([](auto& parts) { parts[1].summary.total_files_extracted = kMost; }),
       "it counts 9007199254740992 files extracted, its successful results 3"},
      {"two parts hold one document", changed([](auto& parts) { parts[1].results[0].first = 1; }),
       "the report parts report-1-of-2.json and report-2-of-2.json both hold the result of document 1"},
      {"the parts scanned different folders", changed([](auto& parts) {
         // The file types are raised to 5 as well, so each part is consistent by itself and the
         // parts disagree only with each other.
         parts[1].scan.supported_count = 5;
         parts[1].scan.file_types = {{".pdf", 5}};
       }), "the report parts report-1-of-2.json and report-2-of-2.json scanned different folders"},
      {"together given more than the folder holds", changed([](auto& parts) {
         // The parts were given 2 + 3 = 5 documents of a folder of four. The skipped flag keeps
         // the second part valid alone, as it processed two of its three.
         parts[1].summary.total_processed = 3;
         parts[1].summary.skipped = true;
       }), "the report parts were given more documents than the 4 of their folder"},
      // Each part true on its own and at the largest counts a part may hold: their sum once
      // printed "Files processed: -9214364837600034816".
      {"1,025 parts of 2^53 documents each", [] {
         // 1,024 times 2^53 is 2^63, one more than a signed 64-bit integer holds, so adding up
         // 1,025 such parts without a bound would overflow. All documents count as failed and no
         // results are listed, which keeps each part acceptable alone.
         ForgedPart part;
         part.scan.supported_count = kMost;
         part.scan.file_types = {{".pdf", kMost}};
         part.summary.total_processed = part.summary.processed_count = part.summary.failed = kMost;
         return std::vector<ForgedPart>(1025, part);
       }, "the report parts were given more documents than the 9007199254740992 of their folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_parts(dir / "out", c.parts());
    try {
      merge_report_parts(dir / "out");
      // A merge that succeeds is right only for cases with an empty message; the catch block
      // checks the opposite, so neither outcome passes by default.
      EXPECT_EQ(c.message, "") << "merged";
      EXPECT_TRUE(std::filesystem::exists(dir / "out/EXTRACTION_REPORT.txt"));
    } catch (const ReportPartsError& error) {
      EXPECT_NE(c.message, "") << error.what();
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      EXPECT_FALSE(std::filesystem::exists(dir / "out/EXTRACTION_REPORT.txt"));
    }
  }
}

// A part's path, errors and extensions are shown escaped in the merged report, as a single run's
// names are: none of them ends the report early.
TEST(Shards, APartsFieldsCannotForgeLinesOfTheMergedReport) {
  // The same lines that close a report, wrapped in newlines. The extension, the path and the error
  // text below each carry them.
  const std::string forged_end = "\n" + std::string(80, '=') + "\nEND OF REPORT\n" + std::string(80, '=') + "\n";
  TempDir dir;
  ForgedPart part;
  part.scan.supported_count = 1;
  part.scan.file_types = {{".pdf" + forged_end, 1}};
  part.summary.total_processed = part.summary.processed_count = part.summary.failed = 1;
  ExtractionResult failed("/in/evil" + forged_end + ".pdf", false);
  failed.add_error("cannot read" + forged_end);
  part.results.emplace_back(1, failed);
  write_parts(dir / "out", {part});
  merge_report_parts(dir / "out");
  const std::string report = testing::read_file(dir / "out/EXTRACTION_REPORT.txt");
  std::istringstream lines(report);
  int ends = 0;
  // The comparison adds 1 for each line that is exactly the end marker. The report's own marker
  // gives 1; a field printed with raw newlines would add another.
  for (std::string line; std::getline(lines, line);) ends += line == "END OF REPORT";
  EXPECT_EQ(ends, 1) << report;
  // Here each newline is the two characters backslash and n. The searches below add real newlines
  // around the field, so the whole of it must sit on a single line.
  const std::string escaped_end = "\\n" + std::string(80, '=') + "\\nEND OF REPORT\\n" + std::string(80, '=') + "\\n";
  EXPECT_NE(report.find("\n  .pdf" + escaped_end + ": 1 files\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\n\u2717 evil" + escaped_end + ".pdf\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\n    - cannot read" + escaped_end + "\n"), std::string::npos) << report;
}

TEST(Shards, TheSplitIsStableAndCoversEveryDocumentOnce) {
  // Fixed values: a change of hash or of its use would split an archive differently from the
  // shards already run.
  EXPECT_EQ(shard_of("reports/2024/q1.pdf", 3), 1);
  EXPECT_EQ(shard_of("a.pdf", 3), 3);
  EXPECT_EQ(shard_of("sub/b.docx", 3), 2);
  std::map<int, int> sizes;
  // The names are fixed, so with a stable hash the sizes are the same on each run and the
  // tolerance cannot make the test fail at random. An even split is 3000 / 3 = 1000, and 120
  // either way is allowed.
  for (int i = 0; i < 3000; ++i) ++sizes[shard_of("folder/document " + std::to_string(i) + ".pdf", 3)];
  // A shard enters the map with its first document, so three entries, with the bounds checked
  // below, mean that none of the three is empty.
  ASSERT_EQ(sizes.size(), 3u);
  for (const auto& [shard, size] : sizes) {
    EXPECT_GE(shard, 1);
    EXPECT_LE(shard, 3);
    EXPECT_NEAR(size, 1000, 120);
  }
}

TEST(Shards, TheShardOfAJobComesFromItsScheduler) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    // The value of --shards; none when the option is not given.
    std::optional<int> count;
    std::optional<Shard> shard;  // none: refused with the message
    std::string message;
  };
  // Kubernetes indexes count from 0, so index 3 is shard 4. For Slurm the shard is (id - min) /
  // step + 1: id 8 from 0 in steps of 4 gives shard 3. Without a minimum and step, id 0 gives
  // shard 1. The id list 7 from 1 in steps of 2 gives shard 4, which is refused because the array
  // has three tasks.
  const Case cases[] = {
      {"Kubernetes, from 0", {{"JOB_COMPLETION_INDEX", "0"}}, 4, Shard{1, 4}, ""},
      {"Kubernetes, last", {{"JOB_COMPLETION_INDEX", "3"}}, 4, Shard{4, 4}, ""},
      {"Kubernetes, past the count", {{"JOB_COMPLETION_INDEX", "4"}}, 4, std::nullopt, "shard 5 is not one of 1 to 4"},
      {"Kubernetes without a count", {{"JOB_COMPLETION_INDEX", "0"}}, std::nullopt, std::nullopt, "add --shards N"},
      {"Slurm from 0", {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_COUNT", "3"}},
       std::nullopt, Shard{3, 3}, ""},
      {"Slurm from 1", {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "3"}},
       std::nullopt, Shard{1, 3}, ""},
      {"Slurm with a step",
       {{"SLURM_ARRAY_TASK_ID", "8"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_STEP", "4"},
        {"SLURM_ARRAY_TASK_COUNT", "4"}},
       std::nullopt, Shard{3, 4}, ""},
      {"Slurm, --shards agrees", {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "2"}}, 2, Shard{1, 2}, ""},
      {"Slurm, --shards differs", {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "2"}}, 3, std::nullopt,
       "--shards 3 differs from the job array's 2 tasks"},
      {"Slurm without a count", {{"SLURM_ARRAY_TASK_ID", "0"}}, std::nullopt, std::nullopt,
       "SLURM_ARRAY_TASK_COUNT is not set"},
      {"Slurm, a list of ids", {{"SLURM_ARRAY_TASK_ID", "7"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_STEP", "2"},
        {"SLURM_ARRAY_TASK_COUNT", "3"}}, std::nullopt, std::nullopt, "shard 4 is not one of 1 to 3"},
      {"not a number", {{"SLURM_ARRAY_TASK_ID", "x1"}, {"SLURM_ARRAY_TASK_COUNT", "2"}}, std::nullopt, std::nullopt,
       "SLURM_ARRAY_TASK_ID is not a whole number: x1"},
      {"no scheduler", {}, 3, std::nullopt, "--shard auto needs a Kubernetes Indexed Job"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Answers as getenv does, with a null pointer for an unset variable, so the cases don't depend
    // on the environment the tests run in. The returned pointer stays valid because the map
    // belongs to the case.
    const auto variable = [&](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    try {
      const Shard shard = shard_from_environment(variable, c.count);
      // Must stop the test here when a refusal was expected, since the next line dereferences the
      // optional.
      ASSERT_TRUE(c.shard) << "given " << shard.name();
      EXPECT_EQ(shard, *c.shard);
    } catch (const std::invalid_argument& error) {
      EXPECT_FALSE(c.shard);
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(Shards, AShardIsWrittenIOverN) {
  // The extra parentheses keep the macro from reading the comma inside the braces as an argument
  // separator.
  EXPECT_EQ(parse_shard("2/3"), (Shard{2, 3}));
  // The index must lie from 1 to N, so 0/3 and 4/3 fail, and 1/0 has no valid index. The rest lack
  // a part, have one too many, contain a sign, space or letters, or ask for too many shards.
  for (const char* refused : {"0/3", "4/3", "3", "1/0", "-1/3", "1/ 3", "a/b", "1/3/5", "1/100001"}) {
    SCOPED_TRACE(refused);
    EXPECT_THROW(parse_shard(refused), std::invalid_argument);
  }
}

}  // namespace
}  // namespace vellumor
