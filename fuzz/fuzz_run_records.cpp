// The records a run keeps in its output folder, read back by the next run or the merge of shards:
// a manifest and a report part made of any bytes. They come from a folder anyone may have written
// into, so a damaged or hostile one must be refused with a reason, never crash or reach a file
// outside the output folder.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/log.h"
#include "memory_file.h"
#include "run/report_parts.h"
#include "run/run_manifest.h"

namespace {

// A folder in memory (tmpfs) for the part, which the merge finds by its name.
std::filesystem::path scratch_folder() {
  const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  const auto folder = base / ("vellumor-fuzz-records-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / ".vellumor");
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (vellumor::log::to_stderr(spdlog::level::off), true);
  static vellumor::fuzz::MemoryFile input;
  static const std::filesystem::path folder = scratch_folder();
  (void)quiet;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  try {
    if (const auto manifest = vellumor::RunManifest::load(input.hold(bytes), "/in", folder)) {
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
