#pragma once
// Outputs stay inside the output folder the user chose. A symbolic link planted (or left) inside
// that tree, where a document's folder, an images folder or a workbook's folder goes, would
// otherwise carry the files wherever it points; such a folder is refused, never written through.
// Files themselves are safe by construction: they are created new (O_EXCL|O_NOFOLLOW) and renamed
// over their name, which replaces a link there instead of following it.

#include <filesystem>
#include <optional>

namespace vellumor {

// The first folder from base (exclusive) down to folder (inclusive) that is a symbolic link;
// nothing when there is none, or when folder does not lie below base.
std::optional<std::filesystem::path> first_link_below(const std::filesystem::path& base,
                                                      const std::filesystem::path& folder);

}  // namespace vellumor
