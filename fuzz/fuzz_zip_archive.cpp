// The zip container on raw bytes: the central directory, every entry read whole and streamed,
// under the inflation ceilings the Office readers use.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/zip_archive.h"
#include "memory_file.h"

using vellumor::formats::PackageError;
using vellumor::formats::ZipArchive;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const ZipArchive archive(vellumor::fuzz::as_file({reinterpret_cast<const char*>(data), size}));
    for (const auto& name : archive.entry_names()) {
      try {
        (void)archive.find(name);
        (void)archive.read(name);
        auto stream = archive.open(name);
        char chunk[4096];
        while (stream->read(chunk, sizeof chunk) > 0) {
        }
      } catch (const PackageError&) {
        // One damaged entry does not stop the readers from trying the others.
      }
    }
  } catch (const PackageError&) {
  }
  return 0;
}
