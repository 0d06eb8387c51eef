#pragma once
// Reading where `hdiutil attach` mounted an image from the output of `hdiutil info`.

#include <optional>
#include <string>
#include <string_view>

namespace vellumor::services {

// Walks the lines: a line that names the image starts its section (and is never the mount
// line); after that, the first line that holds "/Volumes/" and splits into at least three
// tab-separated fields gives the mount point, its last field trimmed.
std::optional<std::string> find_mount_point(std::string_view info_output, std::string_view image_path);

}  // namespace vellumor::services
