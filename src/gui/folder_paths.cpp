/*
 * Brings path texts into one form and takes them apart, by the rules of the system named in
 * os_name rather than those of the machine it runs on. split() does the parsing for normal_form(),
 * final_name() and parent_folder(), and join() puts the pieces together again. These work on text
 * alone and never look at the disk; only list_entry_names() does. decode_file_url() is a separate
 * step that turns an address into a plain path text.
 */
#include "gui/folder_paths.h"

#include <unicode/unistr.h>

#include <filesystem>
#include <optional>

#include "core/percent_encoding.h"

namespace vellumor::gui {
namespace {

// ICU replaces each maximal invalid subsequence with one U+FFFD.
std::string valid_utf8(const std::string& bytes) {
  std::string out;
  icu::UnicodeString::fromUTF8(bytes).toUTF8String(out);
  return out;
}

bool is_windows(std::string_view os_name) { return os_name == "Windows"; }

struct SplitPath {
  std::string prefix;  // "/", "C:", "C:\\", "\\\\" or empty
  std::vector<std::string_view> components;
};

// The components are views into storage, so the caller must keep storage alive and unchanged while
// it uses the result. On Windows "C:/a//b/." gives the prefix "C:\\" and the components "a" and
// "b".
SplitPath split(std::string_view path, std::string_view os_name, std::string& storage) {
  SplitPath parts;
  const char separator = is_windows(os_name) ? '\\' : '/';
  storage.assign(path);
  if (is_windows(os_name)) {
    for (char& c : storage) {
      if (c == '/') c = '\\';
    }
  }
  std::string_view rest = storage;
  if (is_windows(os_name)) {
    if (rest.starts_with("\\\\")) {
      parts.prefix = "\\\\";
      rest.remove_prefix(2);
    } else {
      // A drive without a separator after it is relative to that drive's current folder, so "C:a"
      // keeps the prefix "C:" and does not become "C:\\a".
      if (rest.size() >= 2 && rest[1] == ':') {
        parts.prefix = rest.substr(0, 2);
        rest.remove_prefix(2);
      }
      // The separator is left in rest, where it only yields an empty component that the loop
      // drops.
      if (rest.starts_with('\\')) parts.prefix += '\\';
    }
  } else if (rest.starts_with('/')) {
    parts.prefix = "/";
  }
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find(separator, start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view component = rest.substr(start, end - start);
    if (!component.empty() && component != ".") parts.components.push_back(component);
    start = end + 1;
  }
  return parts;
}

// Joins the first count components. The prefix already holds any separator it needs, so none is
// put before the first one.
std::string join(const SplitPath& parts, std::size_t count, char separator) {
  std::string out = parts.prefix;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += separator;
    out += parts.components[i];
  }
  return out;
}

}  // namespace

std::string decode_file_url(std::string_view url) {
  std::string stripped;
  for (std::size_t start = 0;;) {
    const std::size_t found = url.find("file://", start);
    stripped.append(url.substr(start, found == std::string_view::npos ? std::string_view::npos : found - start));
    if (found == std::string_view::npos) break;
    start = found + 7;
  }
  // Decoding can produce any byte, so the UTF-8 repair has to come after it.
  return valid_utf8(percent_decode(stripped));
}

std::string normal_form(std::string_view path, std::string_view os_name) {
  std::string storage;
  const SplitPath parts = split(path, os_name, storage);
  std::string out = join(parts, parts.components.size(), is_windows(os_name) ? '\\' : '/');
  // Empty input and "." both leave nothing to join and become "."; "/" keeps its prefix.
  return out.empty() ? "." : out;
}

std::string final_name(std::string_view path, std::string_view os_name) {
  std::string storage;
  const SplitPath parts = split(path, os_name, storage);
  return parts.components.empty() ? std::string() : std::string(parts.components.back());
}

std::string parent_folder(std::string_view path, std::string_view os_name) {
  std::string storage;
  const SplitPath parts = split(path, os_name, storage);
  // A root is its own parent. A single relative name such as "a" has an empty parent, not ".".
  if (parts.components.empty()) return parts.prefix;
  return join(parts, parts.components.size() - 1, is_windows(os_name) ? '\\' : '/');
}

std::vector<std::string> list_entry_names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entry(folder, error);
  // A folder that cannot be opened gives an empty list; an error further on keeps the names read
  // so far.
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  return names;
}

}  // namespace vellumor::gui
