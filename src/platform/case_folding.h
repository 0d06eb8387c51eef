#pragma once
// Whether a folder's file system finds a name under another case (FAT, exFAT, SMB shares, the
// usual macOS volume), so that a run can keep its output names apart the way that file system
// tells names apart.

#include <filesystem>

namespace vellumor::platform {

// Creates a file of a fresh hidden name in folder (exclusively: nothing already there is
// touched), looks it up in upper case, and removes it. False when folder cannot be written in:
// the names are then told apart by their bytes, as before.
bool folds_case(const std::filesystem::path& folder);

}  // namespace vellumor::platform
