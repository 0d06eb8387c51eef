#pragma once
// Path texts as the page hands them over (file:// addresses, trailing separators) turned into
// the one form every stored folder path has.

#include <string>
#include <string_view>
#include <vector>

namespace vellumor::gui {

// Every "file://" removed and the rest percent-decoded: %XX escapes become bytes, the bytes are
// read as UTF-8 (invalid sequences become U+FFFD), malformed escapes and '+' stay as they are.
std::string decode_file_url(std::string_view url);

// Repeated separators collapsed, "." components removed, a trailing separator dropped, ".."
// kept. On Windows ('\\' separator, '/' accepted too) a drive root and a UNC prefix stay intact.
std::string normal_form(std::string_view path, std::string_view os_name);

// The last component of a path in normal form, and the path of the folder that holds it.
std::string final_name(std::string_view path, std::string_view os_name);
std::string parent_folder(std::string_view path, std::string_view os_name);

// The names of a folder's entries (files and folders, hidden ones too) in the order the file
// system lists them. A failure while listing ends the list silently.
std::vector<std::string> list_entry_names(const std::string& folder);

}  // namespace vellumor::gui
