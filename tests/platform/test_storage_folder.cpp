#include <gtest/gtest.h>

#include "platform/storage_folder.h"

namespace vellumor::platform {
namespace {

TEST(StorageFolder, ParentPerOs) {
  const std::filesystem::path home = "/home/me";
  EXPECT_EQ(storage_parent_folder({"Darwin", home, std::nullopt, "/tmp"}), home / "Library" / "Application Support");
  EXPECT_EQ(storage_parent_folder({"Linux", home, std::nullopt, "/tmp"}), home / ".local" / "share");
  EXPECT_EQ(storage_parent_folder({"Windows", home, std::string("C:\\Users\\me\\AppData\\Roaming"), "/tmp"}),
            std::filesystem::path("C:\\Users\\me\\AppData\\Roaming"));
  EXPECT_EQ(storage_parent_folder({"Windows", home, std::nullopt, "/tmp"}), home);
  // An empty APPDATA would mean the working folder; the home folder is used instead.
  EXPECT_EQ(storage_parent_folder({"Windows", home, std::string(), "/tmp"}), home);
}

}  // namespace
}  // namespace vellumor::platform
