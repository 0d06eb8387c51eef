#pragma once
// Where the web view keeps what the page stores persistently, per OS.

#include <filesystem>
#include <optional>
#include <string>

namespace vellumor::platform {

struct StorageLocations {
  std::string os_name;
  std::filesystem::path home;
  std::optional<std::string> appdata;  // APPDATA; read on Windows only
  std::filesystem::path temp;          // the system's temporary folder
};

StorageLocations native_storage_locations();

// The folder that holds the storage folder "vellumor": Library/Application Support under the
// home folder on macOS, APPDATA (else the home folder) on Windows, .local/share elsewhere.
std::filesystem::path storage_parent_folder(const StorageLocations& locations);

}  // namespace vellumor::platform
