#include "platform/case_folding.h"

#include <sys/stat.h>

#include <string>

#include "core/staged_file.h"

namespace vellumor::platform {
namespace {

std::string ascii_upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

bool folds_case(const std::filesystem::path& folder) {
  try {
    // One of the run's own temporary files: created exclusively under a fresh name, and closed
    // and removed however the probe ends (closed first: an SMB server may refuse to remove an
    // open file).
    const StagedFile probe(folder);
    struct stat info {};
    return ::lstat((folder / ascii_upper(probe.path().filename().string())).c_str(), &info) == 0;
  } catch (const OutputWriteError&) {
    return false;
  }
}

}  // namespace vellumor::platform
