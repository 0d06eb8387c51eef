// The records a run keeps in its output folder, read back by the next run or the merge of shards:
// a manifest and a report part made of any bytes, or something that is no file at all where the
// manifest should be. They come from a folder anyone may have written into, so a damaged or
// hostile one must be refused with a reason, never crash, hang, nest past the stack or reach a
// file outside the output folder.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/log.h"
#include "run/report_parts.h"
#include "run/run_manifest.h"

namespace {

// A folder in memory (tmpfs) for the manifest and the part, which the run and the merge find by
// their names.
std::filesystem::path scratch_folder() {
  const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  const auto folder = base / ("vellumor-fuzz-records-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / ".vellumor");
  return folder;
}

// What stands where the manifest is looked for: the bytes in a regular file, or, when the input
// starts with one of these bytes, something that is no regular file (which must be refused at
// once: a FIFO once held the run forever).
void place_manifest(const std::filesystem::path& file, std::string_view bytes) {
  std::error_code ignored;
  std::filesystem::remove_all(file, ignored);
  switch (bytes.empty() ? 0 : bytes.front()) {
    case '\x01':
      if (::mkfifo(file.c_str(), 0600) != 0) std::abort();
      return;
    case '\x02':
      std::filesystem::create_directory(file);
      return;
    case '\x03':
      std::filesystem::create_symlink(file.parent_path() / "elsewhere.json", file);
      std::ofstream(file.parent_path() / "elsewhere.json", std::ios::binary | std::ios::trunc) << bytes.substr(1);
      return;
    default:
      std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (vellumor::log::to_stderr(spdlog::level::off), true);
  static const std::filesystem::path folder = scratch_folder();
  (void)quiet;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::filesystem::path manifest_file = folder / ".vellumor/manifest.json";
  place_manifest(manifest_file, bytes);
  try {
    if (const auto manifest = vellumor::RunManifest::load(manifest_file, "/in", folder)) {
      for (const auto& [relative, entry] : manifest->entries) {
        for (const auto& file : entry.result.extracted_files) {
          const auto below = std::filesystem::path(file).lexically_relative(folder);
          if (below.empty() || *below.begin() == "..") std::abort();  // left the folder
        }
      }
    }
  } catch (const vellumor::RecordError&) {
  }

  std::ofstream(folder / ".vellumor/report-1-of-1.json", std::ios::binary | std::ios::trunc) << bytes;
  try {
    vellumor::merge_report_parts(folder);
  } catch (const vellumor::ReportPartsError&) {
  }
  return 0;
}
