/*
 * Checks that a batch of size look-ups on an open folder returns one entry per name, in the order
 * given, with an empty entry for a missing file and the target's size for a link.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/batch_stat.h"
#include "support/temp_dir.h"

namespace vellumor::platform {
namespace {

TEST(BatchStat, SizesInOrderAcrossBatchesWithGaps) {
  testing::TempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 600; ++i) {  // more than one batch
    names.push_back("f" + std::to_string(i));
    dir.write(names.back(), std::string(static_cast<std::size_t>(i), 'x'));
  }
  // From here on each index is one ahead of its file number: entry 301 is f300 with 300 bytes, and
  // entry 600 is f599.
  names.insert(names.begin() + 300, "missing");
  std::filesystem::create_symlink(dir / "f7", dir / "link");
  names.push_back("link");

  const int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  BatchStat stat;
  const auto sizes = stat.sizes(fd, names);
  close(fd);
  ASSERT_EQ(sizes.size(), names.size());
  EXPECT_EQ(sizes[0], 0u);
  EXPECT_EQ(sizes[299], 299u);
  EXPECT_FALSE(sizes[300].has_value());
  EXPECT_EQ(sizes[301], 300u);
  EXPECT_EQ(sizes[600], 599u);
  EXPECT_EQ(sizes.back(), 7u);  // the link's target
}

}  // namespace
}  // namespace vellumor::platform
