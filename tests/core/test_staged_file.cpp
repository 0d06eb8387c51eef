#include <unistd.h>

#include <gtest/gtest.h>

#include "core/staged_file.h"
#include "support/temp_dir.h"

namespace vellumor {
namespace {

using testing::TempDir;

// The clean-up after a killed writer takes that writer's files of this run only: shards in
// containers that share a volume often have equal pids, and one shard must not remove another's
// file while it is being written.
TEST(StagedFiles, TheCleanUpAfterAWriterTakesOnlyItsRunsFiles) {
  TempDir dir;
  const std::string pid = std::to_string(::getpid());
  const std::string other_run = staging_token() == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {".vellumor-" + pid + "-" + staging_token() + "-0123456789ab.part", true},
      {".vellumor-" + pid + "-" + other_run + "-0123456789ab.part", false},  // another machine's run, the same pid
      {".vellumor-" + pid + "1-" + staging_token() + "-0123456789ab.part", false},  // another process of this run
      {".vellumor-" + pid + "-" + staging_token() + "-0123456789ab.txt", false},
      {"report.txt", false},
  };
  for (const auto& c : cases) dir.write(c.name, "bytes");
  EXPECT_EQ(remove_staged_files(dir.path(), ::getpid()), 1u);
  for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;
}

TEST(StagedFiles, ATokenFromTheCommandLineIsTakenOnlyWhenWellFormed) {
  const std::string own = staging_token();
  for (const char* bad : {"", "0123", "0123456789ABCDEF", "0123456789abcdefg", "../../../etc/pas"}) {
    EXPECT_FALSE(use_staging_token(bad)) << bad;
    EXPECT_EQ(staging_token(), own);
  }
  ASSERT_TRUE(use_staging_token("00112233445566ff"));
  EXPECT_EQ(staging_token(), "00112233445566ff");
  // A file staged from now on carries it, and is found by its run's clean-up.
  TempDir dir;
  {
    StagedFile staged(dir.path());
    staged.append("half");
    EXPECT_EQ(remove_staged_files(dir.path(), ::getpid()), 1u);
  }
  EXPECT_TRUE(use_staging_token(own));
}

}  // namespace
}  // namespace vellumor
