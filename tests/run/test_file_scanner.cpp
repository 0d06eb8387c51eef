/*
 * Checks folder scanning against real trees built in temporary folders, except for the path and
 * JSON tests at the end, which touch no disk. A scan reports twice: it returns a ScanResults
 * record with counts, sizes and extensions, and it fills the scanner's own lists of paths, so the
 * lists are read only after scan() has run. The absolute paths in those lists are cut down by
 * get_relative_path, which keeps the expected names independent of where the temporary folder
 * lies.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "run/file_scanner.h"

namespace vellumor {
namespace {

using testing::TempDir;

// Sorted because the file system gives entries in no fixed order. The sort is by byte, so
// "Report.PDF" comes before "a.pdf" and "~$report.docx" comes last.
std::vector<std::string> relative_names(const FileScanner& scanner, const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  for (const auto& p : paths) names.push_back(scanner.get_relative_path(p).generic_string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileScanner, WalkRules) {
  TempDir dir;
  dir.write("a.pdf", "12345");
  dir.write("Report.PDF", "123");
  dir.write("notes.txt", "xx");
  dir.write(".report.pdf", "hidden");
  dir.write("~$report.docx", "lock");
  dir.write(".git/inside.pdf");
  dir.write("sub/__pycache__/x.pdf");
  dir.write("sub/node_modules/y.pdf");
  // Differs from the skipped node_modules only in case, and is walked: folder names to skip are
  // matched case-sensitively, unlike extensions.
  dir.write("sub/Node_Modules/z.xlsx", "1");
  dir.write("sub/.hidden/w.pdf");
  dir.write("sub/deep/er/book.xls", "1234567");
  dir.write("x.pdf.", "dot");
  std::filesystem::create_directory(dir / "outside");
  dir.write("outside/linked.pdf");
  // The walk doesn't descend through a link to a folder, so linked.pdf is listed once, under
  // outside/, and the link itself lands in neither list.
  std::filesystem::create_directory_symlink(dir / "outside", dir / "sub/link_to_folder");
  std::filesystem::create_symlink(dir / "a.pdf", dir / "sub/link_to_file.pdf");
  std::filesystem::create_symlink(dir / "missing.pdf", dir / "sub/broken.pdf");

  FileScanner scanner(dir.path());
  const ScanResults results = scanner.scan();
  EXPECT_EQ(relative_names(scanner, scanner.supported_files),
            (std::vector<std::string>{"Report.PDF", "a.pdf", "outside/linked.pdf", "sub/Node_Modules/z.xlsx",
                                      "sub/broken.pdf", "sub/deep/er/book.xls", "sub/link_to_file.pdf",
                                      "~$report.docx"}));
  // The trailing dot leaves "x.pdf." without a .pdf extension, so it counts as unsupported. Hidden
  // files and the contents of skipped folders appear in neither list.
  EXPECT_EQ(relative_names(scanner, scanner.unsupported_files), (std::vector<std::string>{"notes.txt", "x.pdf."}));
  EXPECT_EQ(results.supported_count, 8);
  EXPECT_EQ(results.unsupported_count, 2);
  // Sizes of supported documents only, links followed, the broken link adding nothing.
  EXPECT_EQ(results.total_size, 5u + 3u + 0u + 1u + 0u + 7u + 5u + 4u);
  // Starts at zero so that a missing ".pdf" key fails the check below. The five are a.pdf,
  // Report.PDF, outside/linked.pdf and the two file links, the broken one included.
  std::int64_t pdfs = 0;
  for (const auto& [extension, count] : results.file_types) {
    if (extension == ".pdf") pdfs = count;
  }
  EXPECT_EQ(pdfs, 5);  // Report.PDF and a.pdf share the key
}

TEST(FileScanner, FormatsReadOnRequestAndTheFilesLeftUnread) {
  TempDir dir;
  dir.write("a.pdf", "1");
  dir.write("old.doc", "22");
  dir.write("sub/Deck.PPT", "333");
  dir.write("sub/more.doc", "4444");
  dir.write("book.xlsm", "55555");
  dir.write("notes.txt");
  dir.write("README");

  const ScanResults standard = FileScanner(dir.path()).scan();
  EXPECT_EQ(standard.supported_count, 1);
  EXPECT_EQ(standard.total_size, 1u);
  // Copied into a map so the comparison doesn't depend on the order of the counts. Keys are
  // lower-cased extensions, so Deck.PPT counts under ".ppt", and README, having none, under the
  // empty key.
  std::map<std::string, std::int64_t> unread(standard.other_files.begin(), standard.other_files.end());
  EXPECT_EQ(unread, (std::map<std::string, std::int64_t>{{".doc", 2}, {".ppt", 1}, {".xlsm", 1}, {".txt", 1}, {"", 1}}));

  FileScanner all(dir.path(), config::FormatChoice::all);
  const ScanResults every = all.scan();
  EXPECT_EQ(all.format_choice(), config::FormatChoice::all);
  EXPECT_EQ(every.supported_count, 5);
  // 1 + 2 + 3 + 4 + 5 bytes: each document now read adds its size.
  EXPECT_EQ(every.total_size, 15u);
  std::map<std::string, std::int64_t> read(every.file_types.begin(), every.file_types.end());
  EXPECT_EQ(read, (std::map<std::string, std::int64_t>{{".pdf", 1}, {".doc", 2}, {".ppt", 1}, {".xlsm", 1}}));
  std::map<std::string, std::int64_t> left(every.other_files.begin(), every.other_files.end());
  EXPECT_EQ(left, (std::map<std::string, std::int64_t>{{".txt", 1}, {"", 1}}));
}

TEST(FileScanner, FilesOfAFolderComeBeforeItsSubfoldersDepthFirst) {
  TempDir dir;
  dir.write("b/inner/deep.pdf");
  dir.write("b/mid.pdf");
  dir.write("top.pdf");
  dir.write("c/last.pdf");
  FileScanner scanner(dir.path());
  scanner.scan();
  // Left unsorted on purpose, since the order of the walk is what is tested.
  std::vector<std::string> order;
  for (const auto& p : scanner.supported_files) order.push_back(scanner.get_relative_path(p).generic_string());
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], "top.pdf");
  // A breadth-first walk could give top, b/mid, c/last, b/inner/deep, putting deep two places
  // after mid. Depth first, they are neighbours whichever of b and c comes first.
  const auto mid = std::find(order.begin(), order.end(), "b/mid.pdf") - order.begin();
  const auto deep = std::find(order.begin(), order.end(), "b/inner/deep.pdf") - order.begin();
  EXPECT_EQ(deep, mid + 1);  // b is finished before or after c, but never interleaved
}

// The rule that skips dot names applies to what is found below the root, not to the root itself.
// An empty folder gives zeros rather than an error.
TEST(FileScanner, EmptyFolderAndHiddenRoot) {
  TempDir dir;
  std::filesystem::create_directory(dir / ".root");
  dir.write(".root/doc.docx");
  FileScanner scanner(dir / ".root");
  const auto results = scanner.scan();
  EXPECT_EQ(results.supported_count, 1);

  std::filesystem::create_directory(dir / "empty");
  FileScanner empty(dir / "empty");
  const auto none = empty.scan();
  EXPECT_EQ(none.supported_count, 0);
  EXPECT_EQ(none.total_size, 0u);
  EXPECT_TRUE(none.file_types.empty());
}

TEST(FileScanner, RootErrorsKeepThePreviousScan) {
  TempDir dir;
  dir.write("root/a.pdf");
  FileScanner scanner(dir / "root");
  scanner.scan();
  std::filesystem::rename(dir / "root", dir / "gone");
  try {
    scanner.scan();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Directory does not exist: " + (dir / "root").string());
  }
  // The failed scan threw before clearing the lists, so a.pdf from the first scan is still there.
  EXPECT_EQ(scanner.supported_files.size(), 1u);

  FileScanner file_root(dir.write("plain.pdf"));
  try {
    file_root.scan();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Not a directory: " + (dir / "plain.pdf").string());
  }
}

TEST(FileScanner, UnreadableFoldersAreSkippedSilently) {
  // Root reads every folder, so the scan runs in a child process without those rights.
  TempDir dir;
  dir.write("ok.pdf");
  dir.write("locked/secret.pdf");
  // Lets the child enter the temporary folder after it has given up root's rights; otherwise it
  // could not read even ok.pdf.
  chmod(dir.path().c_str(), 0755);
  chmod((dir / "locked").c_str(), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit code 3 tells a failure to drop rights apart from a wrong count, which gives 1.
    if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
    FileScanner scanner(dir.path());
    // _exit runs no destructors or exit handlers, so the child leaves the folder and the test
    // runner's state to the parent.
    _exit(scanner.scan().supported_count == 1 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FileScanner, RelativeAndMirroredPaths) {
  FileScanner scanner("/in/docs");
  EXPECT_EQ(scanner.get_relative_path("/in/docs/a/b/x.pdf"), "a/b/x.pdf");
  EXPECT_EQ(scanner.get_relative_path("/elsewhere/x.pdf"), "/elsewhere/x.pdf");
  // The root must match whole path components, not just leading text. A path outside the root
  // comes back unchanged.
  EXPECT_EQ(scanner.get_relative_path("/in/docsmore/x.pdf"), "/in/docsmore/x.pdf");
  // The result is the folder for the document's output, without the file name.
  EXPECT_EQ(scanner.create_mirrored_output_path("/in/docs/a/b/x.pdf", "/out"), "/out/a/b");
  EXPECT_EQ(scanner.create_mirrored_output_path("/in/docs/x.pdf", "/out"), "/out");

  FileScanner slashed("/in/docs/");
  EXPECT_EQ(slashed.get_relative_path("/in/docs/a/x.pdf"), "a/x.pdf");

  // The text form gives what the path form gives, for the roots a user may type.
  const struct {
    const char* root;
    const char* document;
  } cases[] = {{"/in/docs", "/in/docs/a/b/x.pdf"}, {"/in/docs/", "/in/docs/a/x.pdf"}, {"/in/docs", "/in/docs/x.pdf"},
               {"/", "/x.pdf"},                     {"/in/docs", "/in/docsmore/x.pdf"}, {"/in/docs", "/elsewhere/x.pdf"},
               {"in/./docs", "in/./docs/x.pdf"}};
  // The root "/" already ends in a separator: cutting its length plus one more character from
  // "/x.pdf" would leave ".pdf".
  for (const auto& c : cases) {
    const FileScanner root(c.root);
    EXPECT_EQ(root.relative_text(c.document), root.get_relative_path(c.document).generic_string()) << c.root << " " << c.document;
  }
}

TEST(FileScanner, ScanRecordSerialisesInOrder) {
  ScanResults results;
  results.supported_count = 1;
  results.total_size = 10;
  results.supported_files = {"/a/x.pdf"};
  results.file_types = {{".pdf", 1}};
  // ordered_json keeps keys in insertion order, so comparing the dumped text also pins the order
  // of the fields.
  nlohmann::ordered_json json = results;
  EXPECT_EQ(json.dump(),
            R"({"supported_count":1,"unsupported_count":0,"total_size":10,"supported_files":["/a/x.pdf"],"file_types":{".pdf":1}})");
}

}  // namespace
}  // namespace vellumor
