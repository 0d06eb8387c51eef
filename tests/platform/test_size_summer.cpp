/*
 * Queues folders with lists of file names and checks the total size, including that missing files
 * and folders add nothing, that links count as their target, and that an empty queue gives zero.
 */
#include <gtest/gtest.h>

#include "platform/size_summer.h"
#include "support/temp_dir.h"

namespace vellumor::platform {
namespace {

TEST(SizeSummer, SumsQueuedFoldersSkippingWhatCannotBeRead) {
  testing::TempDir dir;
  SizeSummer summer(3);
  std::uint64_t expected = 0;
  for (int folder = 0; folder < 20; ++folder) {
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) {
      const auto name = "f" + std::to_string(i);
      dir.write("d" + std::to_string(folder) + "/" + name, std::string(static_cast<std::size_t>(i), 'x'));
      names.push_back(name);
      expected += static_cast<std::uint64_t>(i);
    }
    names.push_back("missing");
    summer.add((dir / ("d" + std::to_string(folder))).string(), names);
  }
  std::filesystem::create_symlink(dir / "d0/f7", dir / "link");
  summer.add(dir.path().string(), {"link"});
  summer.add((dir / "gone").string(), {"x"});
  // Each of the 20 folders holds 0 + 1 + ... + 29 = 435 bytes, 8700 together. The link to f7 adds
  // 7, and "missing" and "gone" add nothing.
  EXPECT_EQ(summer.total(), expected + 7);
}

TEST(SizeSummer, NothingQueued) {
  SizeSummer summer;
  EXPECT_EQ(summer.total(), 0u);
}

}  // namespace
}  // namespace vellumor::platform
