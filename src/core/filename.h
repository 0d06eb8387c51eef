#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumor {

// The most bytes a file system lets one name (a path component) hold: ext4, XFS, Btrfs and APFS
// count UTF-8 bytes; FAT, exFAT and NTFS count UTF-16 units, of which a name within 255 UTF-8
// bytes never has more.
inline constexpr std::size_t kNameByteLimit = 255;

// A safe, lower-case name for output files and folders, derived from a document, sheet or
// other name. Never empty; at most max_length code points.
std::string sanitize_filename(std::string_view name, std::size_t max_length = 200);

// The longest start of name within max_bytes that ends between two code points (a malformed
// sequence counts as one), so that nothing is cut in the middle of a character.
std::string fit_name_bytes(std::string_view name, std::size_t max_bytes);

// The form under which a file system that ignores case finds a name: the canonical caseless
// form (decomposed, full Unicode case folding), which equates at least the names that FAT's
// code pages, exFAT's up-case table and Apple's volumes equate. Malformed bytes stay as they
// are, so two names that differ in them never meet.
std::string caseless_name(std::string_view name);

}  // namespace vellumor
