/*
 * Checks the folder path helpers against tables of input and expected text, then lists a real
 * temporary folder. The system name is an argument, so Windows and macOS rules can be checked on
 * whatever machine runs the tests.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "gui/folder_paths.h"
#include "support/temp_dir.h"

namespace vellumor::gui {
namespace {

TEST(FolderPaths, FileUrlDecoding) {
  struct Case {
    const char* url;
    const char* path;
  };
  const Case cases[] = {
      {"file:///Users/me/My%20Docs/", "/Users/me/My Docs/"},
      {"file:///a+b/%e2%82%ac", "/a+b/\xe2\x82\xac"},
      {"file:///bad%zz%2/%", "/bad%zz%2/%"},
      {"file:///latin%E9/x", "/latin\xef\xbf\xbd/x"},
      {"file:///twice/file:///x", "/twice//x"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_file_url(c.url), c.path) << c.url;
}

TEST(FolderPaths, NormalForm) {
  struct Case {
    const char* os;
    const char* path;
    const char* normal;
  };
  // A .. part stays, because dropping a/.. would name another folder when a is a symbolic link.
  const Case cases[] = {
      {"Linux", "/Users/me/Docs/", "/Users/me/Docs"},
      {"Linux", "//a///b/./c/", "/a/b/c"},
      {"Linux", "/a/../b", "/a/../b"},
      {"Linux", "./rel/./x", "rel/x"},
      {"Linux", "/", "/"},
      {"Linux", "", "."},
      {"Darwin", "/Users/me/My Docs//", "/Users/me/My Docs"},
      {"Windows", "C:/Users//me\\Docs\\", "C:\\Users\\me\\Docs"},
      {"Windows", "C:\\", "C:\\"},
      {"Windows", "\\\\server\\share\\.\\x\\", "\\\\server\\share\\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(normal_form(c.path, c.os), c.normal) << c.os << " " << c.path;
}

TEST(FolderPaths, NameAndParent) {
  EXPECT_EQ(final_name("/Users/me/Docs", "Linux"), "Docs");
  EXPECT_EQ(parent_folder("/Users/me/Docs", "Linux"), "/Users/me");
  EXPECT_EQ(parent_folder("/Docs", "Linux"), "/");
  EXPECT_EQ(final_name("C:\\Users\\Docs", "Windows"), "Docs");
  EXPECT_EQ(parent_folder("C:\\Docs", "Windows"), "C:\\");
}

TEST(FolderPaths, EntryNamesIncludeHiddenOnesAndStopQuietly) {
  const vellumor::testing::TempDir dir;
  dir.write("a.pdf");
  dir.write(".hidden");
  dir.write("sub/x.txt");
  std::vector<std::string> names = list_entry_names(dir.path().string());
  // The order of directory entries is unspecified, so it is fixed before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a.pdf", "sub"}));
  EXPECT_TRUE(list_entry_names((dir / "missing").string()).empty());
  // Root reads a folder whatever its permissions are, so the unreadable case cannot be set up for
  // it.
  if (geteuid() != 0) {
    std::filesystem::permissions(dir / "sub", std::filesystem::perms::none);
    EXPECT_TRUE(list_entry_names((dir / "sub").string()).empty());
  }
}

}  // namespace
}  // namespace vellumor::gui
