#include "core/output_folder.h"

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace vellumor {
namespace {

// Names joined by single separators, with no "." or "..": each prefix of such a text below a
// folder names a folder on the way down to the last.
bool plain_names(std::string_view names) {
  for (std::size_t begin = 0; begin <= names.size();) {
    const std::size_t end = std::min(names.find('/', begin), names.size());
    const std::string_view name = names.substr(begin, end - begin);
    if (name.empty() || name == "." || name == "..") return false;
    begin = end + 1;
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> first_link_below(const std::filesystem::path& base,
                                                      const std::filesystem::path& folder) {
  // A folder made by joining names to base is walked on its text: a run asks for every document,
  // and the path arithmetic below builds a dozen paths each time.
  std::string_view base_text = base.native();
  while (base_text.size() > 1 && base_text.ends_with('/')) base_text.remove_suffix(1);
  const std::string& folder_text = folder.native();
  if (base_text.size() > 1 && folder_text.size() > base_text.size() + 1 && folder_text.starts_with(base_text) &&
      folder_text[base_text.size()] == '/' && plain_names(std::string_view(folder_text).substr(base_text.size() + 1))) {
    for (std::size_t end = base_text.size() + 1; end <= folder_text.size(); ++end) {
      if (end < folder_text.size() && folder_text[end] != '/') continue;
      const std::string down = folder_text.substr(0, end);
      struct stat info {};
      if (::lstat(down.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return std::filesystem::path(down);
    }
    return std::nullopt;
  }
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
