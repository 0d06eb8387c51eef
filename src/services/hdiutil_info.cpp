/*
 * Finds where a disk image is attached by reading hdiutil's listing from top to bottom: first a
 * line containing the image's path, then a later line with a mount point under /Volumes/.
 */
#include "services/hdiutil_info.h"

#include <vector>

#include "core/unicode_text.h"

namespace vellumor::services {
namespace {

// Keeps empty parts: "a\t\tb" split at tabs gives three.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::optional<std::string> find_mount_point(std::string_view info_output, std::string_view image_path) {
  bool in_image = false;
  for (const std::string_view line : split(info_output, '\n')) {
    // An empty path would be found in every line, so it matches none.
    if (!image_path.empty() && line.find(image_path) != std::string_view::npos) {
      in_image = true;
      continue;
    }
    if (in_image && line.find("/Volumes/") != std::string_view::npos) {
      const auto fields = split(line, '\t');
      // "/dev/disk4s1\tApple_HFS\t/Volumes/App" has three fields and yields "/Volumes/App".
      if (fields.size() >= 3) return text::trim(fields.back());
    }
  }
  return std::nullopt;
}

}  // namespace vellumor::services
