/*
 * Tests the extraction command in three ways: called inside the test process with string streams,
 * run as the real binary, and through its parts, such as the option parser, the line on unread
 * files, the progress display and the signal listener. Tests that need documents build them in a
 * temporary folder and then check exit status, both output streams and the files written. Where
 * two runs must agree, their output folders are reduced to maps from path to content and the maps
 * are compared, with the lines that naturally differ between runs taken out first.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "cli/extract_command.h"
#include "cli/interrupt_signals.h"
#include "cli/not_read_line.h"
#include "formats/docx_fixture.h"
#include "cli/progress_display.h"
#include "formats/pptx_fixture.h"
#include "support/corpus_files.h"
#include "support/eventually.h"
#include "support/forging_names.h"
#include "support/pdf_builder.h"
#include "support/repository_fixtures.h"
#include "support/process_state.h"
#include "support/temp_dir.h"

namespace vellumor::cli {
namespace {

using vellumor::testing::TempDir;
using vellumor::testing::process_gone;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the command in this process and keeps both streams as strings. With the terminal described
// by false here, progress arrives in err as plain lines such as "[1/2] ", which the tests below
// search for. A test can pass its own factory to replace the real extractors.
Outcome run(const std::vector<std::string>& arguments, const ExtractorFactory& extractors = make_extractors) {
  std::ostringstream out, err;
  const int status = run_extract_command(arguments, Terminal{out, err, false, 100}, extractors);
  return {status, out.str(), err.str()};
}

// A factory that offers nothing, so a document fails for want of an extractor, whatever its bytes
// hold.
std::vector<std::unique_ptr<BaseExtractor>> no_extractors(const ExtractorOptions&) {
  return {};
}

TEST(ExtractCommand, UsageErrorsAndHelp) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* stderr_part;
  };
  // The last two rows lean on the machine: /no/such/folder must be absent, and /etc/hostname must
  // exist as a regular file, or another message than the expected one appears.
  const Case cases[] = {
      {{}, EXIT_USAGE, "the following arguments are required: FOLDER"},
      {{"--bogus", "x"}, EXIT_USAGE, "unrecognized arguments: --bogus"},
      {{"a", "b"}, EXIT_USAGE, "unrecognized arguments: b"},
      {{"--output"}, EXIT_USAGE, "expected one argument"},
      {{"/no/such/folder"}, EXIT_USAGE, "folder not found: /no/such/folder"},
      {{"/etc/hostname"}, EXIT_USAGE, "not a folder: /etc/hostname"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_NE(outcome.err.find(c.stderr_part), std::string::npos) << outcome.err;
  }
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: vellumor-extract"), std::string::npos);
}

TEST(ExtractCommand, OutputFolderMustDifferFromInput) {
  TempDir dir;
  dir.write("in/a.pdf");
  // "in/." names the same folder as "in" with different text, so a plain comparison of the two
  // strings would let it pass. The missing report then shows that the command refused before it
  // wrote anything there.
  const Outcome outcome = run({(dir / "in").string(), "--output", (dir / "in/.").string()});
  EXPECT_EQ(outcome.status, EXIT_USAGE);
  EXPECT_FALSE(std::filesystem::exists(dir / "in/EXTRACTION_REPORT.txt"));
}

TEST(ExtractCommand, DocumentsWithoutExtractorFailAndTheReportIsWritten) {
  TempDir dir;
  dir.write("in/sub/scan.pdf", "%PDF");
  dir.write("in/book.xlsx", "PK");
  dir.write("in/readme.txt", "x");
  // A trailing separator must not put the default output inside the input folder.
  const Outcome outcome = run({(dir / "in").string() + "/"}, no_extractors);
  EXPECT_EQ(outcome.status, EXIT_SOME_FAILED);
  const auto report = dir / "in_extracted/EXTRACTION_REPORT.txt";
  ASSERT_TRUE(std::filesystem::exists(report)) << outcome.err;
  const std::string text = vellumor::testing::read_file(report);
  // Only scan.pdf and book.xlsx count as scanned. readme.txt is no document for this command and
  // shows up just in the "Not read" line checked below.
  EXPECT_NE(text.find("Files scanned: 2\n"), std::string::npos);
  EXPECT_NE(text.find("Failed: 2\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("Report: " + report.string()), std::string::npos);
  EXPECT_NE(outcome.err.find("No extractor found for " + (dir / "in/sub/scan.pdf").string()), std::string::npos);
  EXPECT_NE(outcome.err.find("[1/2] "), std::string::npos);
  EXPECT_NE(outcome.err.find("\nNot read: 1 other file\n"), std::string::npos) << outcome.err;
}

TEST(ExtractCommand, FormatsReadOnRequest) {
  TempDir dir;
  vellumor::testing::DocxFixture docx;
  docx.body = "<w:p><w:r><w:t>Minutes of the macro meeting</w:t></w:r></w:p>";
  std::filesystem::create_directories(dir / "in");
  docx.write(dir / "in/minutes.docm");
  dir.write("in/old.doc", "not really a Word file");
  dir.write("in/notes.txt", "x");

  // Neither .doc nor .docm belongs to the standard choice, so nothing is extracted here. The run
  // still exits as fully extracted, because a file that is passed over is no failure.
  const Outcome standard = run({(dir / "in").string(), "-o", (dir / "standard").string()});
  EXPECT_EQ(standard.status, EXIT_ALL_EXTRACTED) << standard.err;
  EXPECT_NE(standard.out.find("Extraction complete: 0 successful"), std::string::npos) << standard.out;
  EXPECT_NE(standard.err.find("Not read: 1 .doc, 1 .docm (add --all-formats to read them); 1 other file\n"),
            std::string::npos)
      << standard.err;

  const Outcome all = run({"--all-formats", (dir / "in").string(), "-o", (dir / "all").string()});
  EXPECT_EQ(all.status, EXIT_SOME_FAILED) << all.err;  // the .doc that is none fails, clearly
  EXPECT_NE(all.out.find("Extraction complete: 1 successful, 1 failed"), std::string::npos) << all.out;
  EXPECT_EQ(vellumor::testing::read_file(dir / "all/minutes.txt"), "Minutes of the macro meeting\n\n");
  EXPECT_NE(all.err.find("Not read: 1 other file\n"), std::string::npos) << all.err;
  // A document that fails leaves no text file behind, so the output folder holds only what was
  // really read.
  EXPECT_FALSE(std::filesystem::exists(dir / "all/old.txt"));
}

TEST(NotReadLine, NamesWhatWasPassedOver) {
  using config::FormatChoice;
  struct Case {
    FileTypeCounts unread;
    FormatChoice formats;
    const char* line;
  };
  // In the third row .doc comes before .ppt because 76 is more than 49, although the input gives
  // them the other way round. The ten .txt files and the two under the empty key add up to 12
  // others.
  const Case cases[] = {
      {{}, FormatChoice::standard, ""},
      {{{".txt", 1}}, FormatChoice::standard, "Not read: 1 other file"},
      {{{".ppt", 49}, {".txt", 10}, {".doc", 76}, {"", 2}}, FormatChoice::standard,
       "Not read: 76 .doc, 49 .ppt (add --all-formats to read them); 12 other files"},
      // Equal counts keep the order of the formats' table.
      {{{".pptm", 3}, {".doc", 3}}, FormatChoice::standard, "Not read: 3 .doc, 3 .pptm (add --all-formats to read them)"},
      // With every format chosen, what is left unread is only "other".
      {{{".pps", 2}, {".txt", 1}}, FormatChoice::all, "Not read: 3 other files"},
  };
  for (const auto& c : cases) EXPECT_EQ(not_read_line(c.unread, c.formats), c.line);

  // The line counts documents, not pages: four scanned pages in one result still give "1 document
  // has", and one page in a second result makes it "2 documents have". With no scanned pages the
  // text is empty.
  std::vector<ExtractionResult> results(3, ExtractionResult("a.pdf"));
  EXPECT_EQ(scanned_pages_line(results), "");
  results[0].scanned_pages = 4;
  EXPECT_EQ(scanned_pages_line(results), "1 document has pages with no text layer that look scanned; add --ocr to read them");
  results[2].scanned_pages = 1;
  EXPECT_EQ(scanned_pages_line(results), "2 documents have pages with no text layer that look scanned; add --ocr to read them");
}

TEST(ExtractOptions, TheTableGivesParserUsageAndHelp) {
  const ParsedArguments all = parse_extract_arguments({"--all-formats", "--jobs=2", "in"});
  // The options are dereferenced right after this, so the test must stop here if parsing failed;
  // the parser's error is then printed.
  ASSERT_TRUE(all.options) << all.error;
  EXPECT_EQ(all.options->request.formats, config::FormatChoice::all);
  EXPECT_EQ(all.options->request.jobs, 2);
  EXPECT_EQ(parse_extract_arguments({"in"}).options->request.formats, config::FormatChoice::standard);
  EXPECT_FALSE(parse_extract_arguments({"in"}).options->request.ocr);
  const ParsedArguments languages = parse_extract_arguments({"--ocr-lang", "eng+deu", "in"});
  ASSERT_TRUE(languages.options) << languages.error;
  // Only --ocr-lang was given, so naming languages must switch OCR on by itself.
  EXPECT_TRUE(languages.options->request.ocr);
  EXPECT_EQ(languages.options->request.ocr_languages, "eng+deu");
  EXPECT_FALSE(parse_extract_arguments({"in"}).options->request.markdown);
  EXPECT_TRUE(parse_extract_arguments({"--markdown", "in"}).options->request.markdown);
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  const Case refused[] = {
      {{"--all-formats=yes", "in"}, "unrecognized arguments: --all-formats=yes"},
      {{"--jobs", "0", "in"}, "argument --jobs: expected a whole number of at least 1"},
      {{"in", "-j"}, "argument -j: expected one argument"},
      {{"-o", "", "in"}, "argument --output: the output folder must not be empty"},
      {{"--ocr-lang=", "in"}, "argument --ocr-lang: expected Tesseract language names, such as eng or eng+deu"},
      {{"--shard", "3/2", "in"}, "argument --shard: shard 3 is not one of 1 to 2"},
      {{"--shard", "2", "in"}, "argument --shard: expected I/N (shard I of N, from 1), or auto"},
      {{"--shard", "1/2", "--shards", "3", "in"}, "argument --shards: differs from --shard 1/2"},
      {{"--shards", "3", "in"}, "argument --shards: only with --shard auto"},
      {{"--shards", "0", "in"}, "argument --shards: expected a whole number from 1 to 100000"},
      {{"--merge-reports", "out", "in"}, "unrecognized arguments: in (--merge-reports takes no FOLDER)"},
  };
  // The whole message is compared, not a part of it, so the wording of a refusal is fixed by this
  // table. In the shard rows, 3/2 fails because the index is larger than the count, and 1/2 with
  // --shards 3 fails because the two counts disagree.
  for (const auto& c : refused) EXPECT_EQ(parse_extract_arguments(c.arguments).error, c.error);

  EXPECT_EQ(parse_extract_arguments({"--shard=2/3", "in"}).options->request.shard, (Shard{2, 3}));
  // --version wins over an option that would otherwise be refused.
  EXPECT_TRUE(parse_extract_arguments({"--version", "--bogus"}).version);
  EXPECT_EQ(extract_version(), "vellumor-extract " + std::string(config::APP_VERSION) + "\n");

  // The usage line is fixed word for word, so a change to the options must be made in this string
  // as well.
  EXPECT_EQ(extract_usage(),
            "usage: vellumor-extract [-h] [--version] [--output DIR] [--slide-images] [--all-formats] [--ocr] "
            "[--ocr-lang LANGS] [--markdown] [--incremental] [--shard I/N] [--shards N] [--merge-reports OUTPUT] "
            "[--jobs N] [--verbose] FOLDER\n");
  const std::string help = extract_help();
  // Walks the option table itself, so a row added later is covered without a change here: its long
  // name must turn up in the help.
  for (const OptionRow& row : extract_option_rows()) EXPECT_NE(help.find(row.long_name), std::string::npos);
  EXPECT_NE(help.find("  -o, --output DIR    output folder"), std::string::npos) << help;
  // A help of several lines continues under its first.
  EXPECT_NE(help.find("  --all-formats       also read Word and PowerPoint 97-2003 files (.doc, .ppt) and the\n"
                      "                      Open XML twins"),
            std::string::npos)
      << help;
}

TEST(ExtractCommand, EveryDocumentExtractedExitsZero) {
  TempDir dir;
  std::filesystem::create_directories(dir / "in/sub");
  vellumor::testing::PdfBuilder paper;
  paper.add_text_page({"Trace-based compilation", "for dynamic languages"});
  paper.write(dir / "in/sub/paper.pdf");
  const Outcome outcome = run({(dir / "in").string(), "--output", (dir / "out").string()});
  EXPECT_EQ(outcome.status, EXIT_ALL_EXTRACTED) << outcome.err;
  // The output keeps the document's place below the input folder: sub/paper.pdf becomes
  // sub/paper.txt.
  EXPECT_TRUE(std::filesystem::exists(dir / "out/sub/paper.txt"));
  EXPECT_NE(outcome.out.find("Extraction complete: 1 successful, 0 failed"), std::string::npos) << outcome.out;
}

TEST(ExtractCommand, RealBinaryExitStatusAndStreams) {
  TempDir dir;
  dir.write("in/a.pdf", "not a pdf");
  const std::string command = std::string(VELLUMOR_EXTRACT_BINARY) + " --verbose --output " + (dir / "out").string() +
                              " " + (dir / "in").string() + " >" + (dir / "stdout").string() + " 2>" +
                              (dir / "stderr").string();
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit status. WEXITSTATUS has a meaning only after
  // WIFEXITED has held, which is why this check must stop the test.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string out = vellumor::testing::read_file(dir / "stdout");
  const std::string err = vellumor::testing::read_file(dir / "stderr");
  EXPECT_NE(out.find("Extraction complete: 0 successful, 1 failed"), std::string::npos) << out;
  EXPECT_EQ(out.find(" - INFO - "), std::string::npos);  // log lines stay off standard output
  EXPECT_NE(err.find(" - utils.file_scanner - INFO - Scanning directory: "), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::exists(dir / "out/EXTRACTION_REPORT.txt"));
  EXPECT_NE(vellumor::testing::read_file(dir / "out/EXTRACTION_REPORT.txt").find("\u2717 a.pdf\n  Errors:\n    - Failed to extract a.pdf: "),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir / "out/EXTRACTION_REPORT.txt"));
}

// Through the real command and its worker processes: the choice reaches the workers, and what they
// found comes back to the summary.
TEST(ExtractCommand, ScannedPagesAreNamedWithoutOcrAndReadWithIt) {
  TempDir dir;
  std::filesystem::create_directories(dir / "in");
  std::filesystem::copy_file(vellumor::testing::repository_fixture("ocr/scanned_letter.pdf"), dir / "in/letter.pdf");
  // Runs the binary with one choice, requires exit status 0 and returns what went to standard
  // error. The output name serves twice, as the folder and as the start of the log's name, so each
  // call needs its own name.
  const auto command = [&](const std::string& choice, const std::string& output) {
    const std::string line = std::string(VELLUMOR_EXTRACT_BINARY) + " " + choice + " --output " +
                             (dir / output).string() + " " + (dir / "in").string() + " >/dev/null 2>" +
                             (dir / (output + ".err")).string();
    const int status = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line;
    return vellumor::testing::read_file(dir / (output + ".err"));
  };
  const std::string hint = "1 document has pages with no text layer that look scanned; add --ocr to read them\n";
  // Without OCR the run still succeeds. The page without text gets a placeholder in the text file,
  // and the hint tells the user which option would read it.
  EXPECT_NE(command("", "plain").find(hint), std::string::npos);
  EXPECT_NE(vellumor::testing::read_file(dir / "plain/letter.txt").find("[No text on this page]"), std::string::npos);

  EXPECT_EQ(command("--ocr", "read").find(hint), std::string::npos);
  EXPECT_NE(vellumor::testing::read_file(dir / "read/letter.txt").find("Minutes of the harbour committee"),
            std::string::npos);
  const std::string report = vellumor::testing::read_file(dir / "read/EXTRACTION_REPORT.txt");
  EXPECT_NE(report.find("    ocr_pages: 1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("    - Text of 1 pages was read by OCR\n"), std::string::npos) << report;
}

// The choice reaches the worker processes, and OCR text goes into the Markdown as paragraphs.
TEST(ExtractCommand, MarkdownComesBesideTheTextOnlyWhenAsked) {
  TempDir dir;
  std::filesystem::create_directories(dir / "in");
  std::filesystem::copy_file(vellumor::testing::repository_fixture("ocr/scanned_letter.pdf"), dir / "in/letter.pdf");
  // The empty choice is the control run: it shows that no Markdown appears unasked, and its file
  // count is the base for the comparison at the end.
  for (const std::string choice : {"", "--markdown --ocr"}) {
    const auto out = dir / (choice.empty() ? "plain" : "markdown");
    const std::string line = std::string(VELLUMOR_EXTRACT_BINARY) + " " + choice + " --output " + out.string() + " " +
                             (dir / "in").string() + " >/dev/null 2>&1";
    const int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "plain/letter.md"));
  const std::string markdown = vellumor::testing::read_file(dir / "markdown/letter.md");
  EXPECT_TRUE(markdown.starts_with("## Page 1\n\n")) << markdown;
  EXPECT_NE(markdown.find("Minutes of the harbour committee"), std::string::npos) << markdown;
  // The report counts it among the document's files.
  const auto files = [&](const std::string& out) {
    // The number starts 17 characters on, which is the length of "Files extracted: ", and stoi
    // stops at the first character that is no digit. If the line is absent from both reports, the
    // final check compares -1 with 0 and still fails.
    const std::string report = vellumor::testing::read_file(dir / out / "EXTRACTION_REPORT.txt");
    const std::size_t at = report.find("Files extracted: ");
    return at == std::string::npos ? -1 : std::stoi(report.substr(at + 17));
  };
  EXPECT_EQ(files("markdown"), files("plain") + 1);
}

// A folder of repository fixtures (a name collision among them), and some corpus documents
// when the corpus is there.
void fill_mixed_folder(const std::filesystem::path& in) {
  using vellumor::testing::repository_fixture;
  std::filesystem::create_directories(in / "sub");
  std::filesystem::copy_file(repository_fixture("doc/layout.docx"), in / "layout.docx");
  // This name differs from the one before only in case, so it needs a file system that tells the
  // two apart; otherwise copy_file finds the target already there and throws.
  std::filesystem::copy_file(repository_fixture("doc/layout.docx"), in / "Layout.docx");
  std::filesystem::copy_file(repository_fixture("ppt/libreoffice_three_slides.pptx"), in / "sub/slides.pptx");
  std::filesystem::copy_file(repository_fixture("ocr/mixed_pages.pdf"), in / "sub/mixed.pdf");
  std::filesystem::copy_file(repository_fixture("rc4_default_password.xls"), in / "book.xls");
  // The stream is a temporary and closes at the end of this statement, so the bytes are on disk
  // before a command reads the folder.
  std::ofstream(in / "broken.pdf") << "not a pdf";
  std::error_code error;
  int taken = 0;
  // With the error code passed in, a corpus folder that is absent gives an empty iteration instead
  // of an exception. The order of entries is unspecified, so the callers may compare runs over the
  // same folder but must not count on certain corpus documents.
  for (const auto& entry : std::filesystem::directory_iterator(vellumor::testing::corpus_dir() / "docx", error)) {
    if (taken == 6) break;
    std::filesystem::create_directories(in / "corpus");
    std::filesystem::copy_file(entry.path(), in / "corpus" / entry.path().filename());
    ++taken;
  }
}

int run_binary(const std::string& arguments, const std::filesystem::path& log) {
  const std::string line = std::string(VELLUMOR_EXTRACT_BINARY) + " " + arguments + " >" + log.string() + " 2>&1";
  const int status = std::system(line.c_str());
  // -1 stands for a command that did not exit by itself, for example one ended by a signal, so it
  // cannot be mistaken for a real exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file below the folder by a hash of its bytes; the report whole, without the lines that
// name its time and its folder, and the run's own folder left out.
std::map<std::string, std::string> output_tree(const std::filesystem::path& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const auto relative = entry.path().lexically_relative(folder).generic_string();
    if (relative.starts_with(".vellumor") || !entry.is_regular_file()) continue;
    std::string bytes = vellumor::testing::read_file(entry.path());
    if (relative == "EXTRACTION_REPORT.txt") {
      for (const char* line : {"\nGenerated: ", "\nOutput Directory: "}) {
        const auto at = bytes.find(line);
        // Erases from the line feed before the label up to the next one, which stays:
        // "a\nGenerated: x\nb" becomes "a\nb". If no line feed follows, the rest of the text goes.
        if (at != std::string::npos) bytes.erase(at, bytes.find('\n', at + 1) - at);
      }
    } else {
      // std::hash promises equal results only within one run of a program, so these values are fit
      // for comparing two trees here but not for storing as expected values. The report is kept as
      // text, so that a mismatch can be read in the test's output.
      bytes = std::to_string(std::hash<std::string>{}(bytes)) + " (" + std::to_string(bytes.size()) + " bytes)";
    }
    tree.emplace(relative, std::move(bytes));
  }
  return tree;
}

// Three shards of the real command, one after another, then their parts merged: the same files
// and the same report as one run.
TEST(ExtractCommand, ThreeShardsMergedGiveWhatOneRunGives) {
  TempDir dir;
  fill_mixed_folder(dir / "in");
  const std::string in = (dir / "in").string();
  // broken.pdf cannot be read, so this run ends with 1 even when all the rest succeeds.
  EXPECT_EQ(run_binary("--output " + (dir / "single").string() + " " + in, dir / "single.log"), 1);
  for (int index = 1; index <= 3; ++index) {
    const std::string shard = std::to_string(index) + "/3";
    // The exit status is left unchecked, since it depends on whether the shard holds a document
    // that fails. The log is overwritten in each round, so the check below sees only the shard
    // just run.
    run_binary("--shard " + shard + " --output " + (dir / "sharded").string() + " " + in, dir / "shard.log");
    EXPECT_NE(vellumor::testing::read_file(dir / "shard.log").find("Report part: "), std::string::npos)
        << vellumor::testing::read_file(dir / "shard.log");
  }
  // A shard writes only its part, and the common report must not exist before the merge. Merging
  // then exits with 0 although a document had failed, as its status tells about the merge alone.
  EXPECT_FALSE(std::filesystem::exists(dir / "sharded/EXTRACTION_REPORT.txt"));
  EXPECT_EQ(run_binary("--merge-reports " + (dir / "sharded").string(), dir / "merge.log"), 0)
      << vellumor::testing::read_file(dir / "merge.log");
  EXPECT_EQ(output_tree(dir / "sharded"), output_tree(dir / "single"));
}

// A second run of the real command over an unchanged folder reads nothing, and reports the same.
TEST(ExtractCommand, ARerunOfTheCommandReadsNothingUnchanged) {
  TempDir dir;
  fill_mixed_folder(dir / "in");
  const std::string arguments = "--incremental --output " + (dir / "out").string() + " " + (dir / "in").string();
  run_binary(arguments, dir / "first.log");
  // Taken before the second run, which writes into the same folder; afterwards the first state
  // could no longer be read.
  const auto first = output_tree(dir / "out");
  run_binary(arguments, dir / "second.log");
  const std::string log = vellumor::testing::read_file(dir / "second.log");
  // The exact number depends on how many corpus documents were there, so the test asks only that
  // the line exists and, below, that its count does not begin with 0.
  EXPECT_NE(log.find("Unchanged since an earlier run: "), std::string::npos) << log;
  // Every document, the one refused for what it holds too.
  EXPECT_EQ(log.find("Unchanged since an earlier run: 0 "), std::string::npos) << log;
  EXPECT_EQ(output_tree(dir / "out"), first);
  // Without the choice, nothing of it is written.
  run_binary("--output " + (dir / "plain").string() + " " + (dir / "in").string(), dir / "plain.log");
  EXPECT_FALSE(std::filesystem::exists(dir / "plain/.vellumor"));
}

// Ctrl-C while LibreOffice renders slide images: the command ends at once with the report of
// what was done, and no process it started is left behind.
TEST(ExtractCommand, CtrlCDuringSlideImagesLeavesNoLibreOfficeRunning) {
  TempDir dir;
  const auto stuck = dir.write("bin/soffice", "#!/bin/sh\nsleep 60 &\necho $$ $! > '" + (dir / "pids").string() +
                                                  "'\nwait\n");
  ::chmod(stuck.c_str(), 0755);
  vellumor::testing::PptxFixture deck;
  deck.slides = {{"", std::nullopt}};
  std::filesystem::create_directories(dir / "in");
  deck.write(dir / "in/deck.pptx");

  // The folder with the script comes first, so a search for soffice finds it before an installed
  // one. The rest of the path stays, because the script itself needs sleep.
  const std::string search_path = (dir / "bin").string() + ":" + std::getenv("PATH");
  const std::string binary = VELLUMOR_EXTRACT_BINARY;
  const std::string output = (dir / "out").string();
  const std::string input = (dir / "in").string();
  // Built before the fork: the child may only make async-signal-safe calls.
  std::vector<std::string> environment = {"PATH=" + search_path};
  if (const char* home = std::getenv("HOME")) environment.push_back(std::string("HOME=") + home);
  // These pointers lead into the strings of environment, which must not grow or change after this
  // loop. execve needs the null pointer at the end.
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // A fork instead of std::system, because the test needs the process id of the command itself to
  // send it the signal, with no shell in between.
  const pid_t command = ::fork();
  ASSERT_GE(command, 0);
  if (command == 0) {
    // The test program blocks Ctrl-C for its own listener; the command must start as a user's would.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const char* argv[] = {binary.c_str(), "--slide-images", "--output", output.c_str(), input.c_str(), nullptr};
    ::execve(binary.c_str(), const_cast<char* const*>(argv), envp.data());
    ::_exit(127);
  }
  // Once the file exists, the script is running, so the signal falls into the rendering and not
  // into the start of the command.
  EXPECT_TRUE(testing::eventually([&] { return std::filesystem::exists(dir / "pids"); }));
  // The shell creates the file when it opens the redirection, a moment before echo fills it. The
  // pause gives the ids time to arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(command, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(command, &status, 0), command);
  ASSERT_TRUE(WIFEXITED(status));
  // A failed execve would show here as well, since the child then leaves with 127.
  EXPECT_EQ(WEXITSTATUS(status), 1);  // skipped: the report is written
  EXPECT_TRUE(std::filesystem::exists(dir / "out/EXTRACTION_REPORT.txt"));
  pid_t soffice = 0;
  pid_t helper = 0;
  std::ifstream(dir / "pids") >> soffice >> helper;
  // A failed read leaves 0, which is not the id of a process started here, so the check below
  // would prove nothing.
  ASSERT_GT(soffice, 0);
  // One second is far less than the script's sleep of 60, so the processes can only be gone in
  // time if they were ended, not because they ran out.
  EXPECT_TRUE(testing::eventually([&] { return process_gone(soffice) && process_gone(helper); }, std::chrono::seconds(1)));
}

// Off a terminal only the start of a document gives a line. Sub-steps, progress and the end write
// nothing, so a log holds one line per document.
TEST(ProgressDisplay, PlainLinesOffATerminal) {
  std::ostringstream err;
  ProgressDisplay progress(err, false);
  progress.on_file("a.pdf", 1, 2);
  progress.on_substep(1, "Page 1/3");
  progress.on_progress(1, 2);
  progress.on_file("sub/b.docx", 2, 2);
  progress.finish();
  EXPECT_EQ(err.str(), "[1/2] a.pdf\n[2/2] sub/b.docx\n");
}

TEST(ProgressDisplay, OneRedrawnLineOnATerminal) {
  std::ostringstream err;
  ProgressDisplay progress(err, true, 60);
  // One of four documents done fills 6 of the bar's 24 cells. The 2/4 behind the bar comes from
  // on_file instead, so the bar shows what is finished and the number which document is meant.
  progress.on_progress(1, 4);
  progress.on_file("very/long/path/to/some/document/with/a/long/name.pdf", 2, 4);
  progress.on_substep(2, "Extracting images");
  const std::string shown = err.str();
  // Each redraw starts with a carriage return and the sequence that clears the line, 4 bytes
  // together. The text after the last one is what the user sees now, and it must fit the width of
  // 60 given above.
  const std::string last = shown.substr(shown.rfind("\r\033[K") + 4);
  EXPECT_TRUE(last.starts_with("[######------------------] 2/4 very/long")) << last;
  EXPECT_LE(last.size(), 60u);
  EXPECT_EQ(shown.find('\n'), std::string::npos);
  // Documents are read several at once: a sub-step shows under its own document's name.
  progress.on_file("c.xlsx", 3, 4);
  // Document 3 was announced last, yet this sub-step belongs to document 2, so the line must go
  // back to that number and name.
  progress.on_substep(2, "Page 2/9");
  const std::string now = err.str().substr(err.str().rfind("\r\033[K") + 4);
  EXPECT_TRUE(now.starts_with("[######------------------] 2/4 very/long")) << now;
  EXPECT_EQ(now.find("c.xlsx"), std::string::npos) << now;
  progress.finish();
  // The display ends by clearing its line, so the summary that follows does not start behind a
  // leftover bar.
  EXPECT_TRUE(err.str().ends_with("\r\033[K"));
}

// A name or a sub-step holding a line feed or a terminal sequence is shown escaped, on the plain
// lines and on the redrawn one; a name that holds none is shown as it is.
TEST(ProgressDisplay, NamesAreShownEscaped) {
  for (const auto& [what, name, shown] : testing::forging_names()) {
    SCOPED_TRACE(what);
    std::ostringstream plain;
    ProgressDisplay off_terminal(plain, false);
    off_terminal.on_file("sub/" + name, 1, 2);
    EXPECT_EQ(plain.str(), "[1/2] sub/" + shown + "\n");

    std::ostringstream redrawn;
    // The width of 200 leaves room for the name twice, so nothing is cut off and the whole line
    // can be compared. The bar stays empty because on_progress is not called.
    ProgressDisplay terminal(redrawn, true, 200);
    terminal.on_file(name, 1, 2);
    terminal.on_substep(1, "Page 1 of " + name);
    const std::string last = redrawn.str().substr(redrawn.str().rfind("\r\033[K") + 4);
    EXPECT_EQ(last, "[------------------------] 1/2 " + shown + " - Page 1 of " + shown);
  }
}

// The command's own lines and its log lines show a document's name escaped, and the report it
// writes does too: a folder of documents named to forge lines, none of them a readable PDF.
TEST(ExtractCommand, DocumentNamesCannotForgeTheCommandsLines) {
  TempDir dir;
  for (const auto& forging : testing::forging_names()) dir.write("in/" + forging.name, "not a PDF");
  const Outcome outcome = run({(dir / "in").string(), "-o", (dir / "out").string()});
  EXPECT_EQ(outcome.status, EXIT_SOME_FAILED) << outcome.err;
  const std::string report = vellumor::testing::read_file(dir / "out/EXTRACTION_REPORT.txt");
  for (const auto& [what, name, shown] : testing::forging_names()) {
    SCOPED_TRACE(what);
    // The search starts at the bracket, without the number, because the order in which the
    // documents come up is not fixed here.
    EXPECT_NE(outcome.err.find("] " + shown + "\n"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(" - ERROR - Failed to extract " + shown), std::string::npos) << outcome.err;
    EXPECT_NE(report.find("\n\u2717 " + shown + "\n"), std::string::npos) << report;
    // A name that needs no escaping appears rightly in the output, so looking for the raw form
    // makes sense only where the two differ.
    if (shown != name) {
      EXPECT_EQ(outcome.err.find(name), std::string::npos);
      EXPECT_EQ(report.find(name), std::string::npos);
    }
  }
}

TEST(InterruptSignals, FirstCtrlCSkipsTheNextCancels) {
  // Atomic because the handlers may run on another thread than the one that waits for the counts.
  std::atomic<int> skips{0}, cancels{0};
  {
    InterruptSignals signals([&] { ++skips; }, [&] { ++cancels; });
    auto wait_for = [&](std::atomic<int>& counter, int value) {
      EXPECT_TRUE(testing::eventually([&] { return counter.load() >= value; }));
    };
    // Each signal is sent only after the one before it was counted. Two pending SIGINTs would
    // merge into one, and the second step would never be seen.
    kill(getpid(), SIGINT);
    wait_for(skips, 1);
    kill(getpid(), SIGINT);
    wait_for(cancels, 1);
    // SIGTERM adds to the cancels, so the count goes from 1 to 2 while the skips stay at 1.
    kill(getpid(), SIGTERM);
    wait_for(cancels, 2);
  }
  // The waits accept a count that is too high, so the exact numbers are checked here, after the
  // listener is destroyed.
  EXPECT_EQ(skips.load(), 1);
  EXPECT_EQ(cancels.load(), 2);
}

}  // namespace
}  // namespace vellumor::cli
