/*
 * Gathers the OS name and folders of this machine, then picks the storage parent folder from them.
 * The choice uses only the values in the StorageLocations it is given, so it can be worked out for
 * another OS too. An OS name other than Darwin or Windows gets the .local/share folder.
 */
#include "platform/storage_folder.h"

#include <cstdlib>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include "platform/os_name.h"

namespace vellumor::platform {
namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::filesystem::path home_folder() {
#ifdef _WIN32
  if (auto profile = environment("USERPROFILE")) return *profile;
#else
  // An empty HOME counts as unset. The user's password entry comes next, and without that the
  // result is an empty path.
  if (auto home = environment("HOME"); home && !home->empty()) return *home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
#endif
  return std::filesystem::path();
}

std::filesystem::path temporary_folder() {
  std::error_code error;
  // With an error_code a missing temporary folder is reported rather than thrown, and /tmp stands
  // in.
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : temp;
}

}  // namespace

StorageLocations native_storage_locations() {
  return StorageLocations{os_name(), home_folder(), environment("APPDATA"), temporary_folder()};
}

std::filesystem::path storage_parent_folder(const StorageLocations& locations) {
  if (locations.os_name == "Darwin") return locations.home / "Library" / "Application Support";
  if (locations.os_name == "Windows") {
    // An empty APPDATA would put the storage in whatever the working folder happens to be.
    return locations.appdata && !locations.appdata->empty() ? std::filesystem::path(*locations.appdata)
                                                            : locations.home;
  }
  return locations.home / ".local" / "share";
}

}  // namespace vellumor::platform
