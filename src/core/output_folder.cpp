#include "core/output_folder.h"

namespace vellumor {

std::optional<std::filesystem::path> first_link_below(const std::filesystem::path& base,
                                                      const std::filesystem::path& folder) {
  const auto relative = folder.lexically_normal().lexically_relative(base.lexically_normal());
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  std::filesystem::path current = base;
  for (const auto& component : relative) {
    if (component == ".") continue;
    current /= component;
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) return current;
  }
  return std::nullopt;
}

}  // namespace vellumor
