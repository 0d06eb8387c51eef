/*
 * Locates the folder of shared data from the running program's own path, with a root fixed at
 * compile time as the fallback.
 */
#include "gui/resource_root.h"

#include <system_error>

namespace vellumor::gui {

std::filesystem::path resource_root() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    // Both the program's name and its folder are dropped: /opt/x/bin/app leads to
    // /opt/x/share/vellumor.
    const std::filesystem::path packaged = program.parent_path().parent_path() / "share" / "vellumor";
    if (std::filesystem::is_directory(packaged / "gui" / "web", error)) return packaged;
  }
  return VELLUMOR_SOURCE_ROOT;
}

}  // namespace vellumor::gui
