#include "platform/case_folding.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::TempDir;

// The probe answers what a plain look-up in another case shows, and leaves the folder as it was.
TEST(FoldsCase, AnswersWhatTheFolderShowsAndLeavesNothing) {
  TempDir dir;
  dir.write("probe/Known.txt", "the user's");
  const bool found_in_other_case = std::filesystem::exists(dir / "probe/KNOWN.TXT");

  EXPECT_EQ(platform::folds_case(dir / "probe"), found_in_other_case);
  EXPECT_EQ(platform::folds_case(dir / "probe"), found_in_other_case);  // a second run asks again
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "probe")) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"Known.txt"});
  EXPECT_EQ(testing::read_file(dir / "probe/Known.txt"), "the user's");
}

TEST(FoldsCase, AFolderThatCannotBeWrittenInIsTakenToTellCaseApart) {
  TempDir dir;
  EXPECT_FALSE(platform::folds_case(dir / "missing"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  dir.write("file", "not a folder");
  EXPECT_FALSE(platform::folds_case(dir / "file"));
}

}  // namespace
}  // namespace vellumor
