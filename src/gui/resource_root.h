#pragma once

#include <filesystem>

namespace vellumor::gui {

// The folder under which gui/web lies: share/vellumor beside the installed program when the
// program runs packaged, else the source tree's src folder.
std::filesystem::path resource_root();

}  // namespace vellumor::gui
