/*
 * Decides from a file's name alone whether a run reads it and which reader's extension stands for
 * it. Each such question starts by cutting the extension out of the name; fixed tables then decide
 * membership without regard to ASCII case, the second table only when every format is asked for.
 * An accepted file's lower-cased extension is mapped to that of its family's reader. The tables
 * are built on first use and stay constant, while the version and deployment values come from
 * build macros.
 */
#include "config.h"

#include "core/unicode_text.h"

namespace vellumor::config {

const std::string_view APP_VERSION = VELLUMOR_APP_VERSION;
const std::string_view UPDATE_URL = VELLUMOR_UPDATE_URL;
const std::string_view GOOGLE_OAUTH_CLIENT_ID = VELLUMOR_GOOGLE_OAUTH_CLIENT_ID;
const std::string_view GOOGLE_OAUTH_CLIENT_SECRET = VELLUMOR_GOOGLE_OAUTH_CLIENT_SECRET;

const FormatTable& SUPPORTED_EXTENSIONS() {
  static const FormatTable table{
      {"excel", {".xlsx", ".xls"}},
      {"pdf", {".pdf"}},
      {"word", {".docx"}},
      {"powerpoint", {".pptx"}},
  };
  return table;
}

const FormatTable& MORE_EXTENSIONS() {
  static const FormatTable table{
      {"excel", {".xlsm", ".xltx", ".xltm"}},
      {"word", {".doc", ".docm", ".dotx", ".dotm"}},
      {"powerpoint", {".ppt", ".pptm", ".potx", ".ppsx"}},
  };
  return table;
}

std::vector<std::string> get_all_supported_extensions() {
  std::vector<std::string> all;
  // Follows the table's order, giving .xlsx, .xls, .pdf, .docx, .pptx; the formats of
  // MORE_EXTENSIONS stay out.
  for (const auto& [family, extensions] : SUPPORTED_EXTENSIONS()) {
    all.insert(all.end(), extensions.begin(), extensions.end());
  }
  return all;
}

namespace {

// The last dot of the final component starts the extension, provided something other than dots
// stands before it: "a.tar.gz" gives ".gz", while a name such as ".profile" gives nothing.
std::string_view extension_view(std::string_view filepath) {
  const std::string_view name = text::final_component(filepath);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view before = name.substr(0, dot);
  if (before.find_first_not_of('.') == std::string_view::npos) return {};
  return name.substr(dot);
}

// The second argument must already be lower case, since only the first is folded; bytes outside A
// to Z have to match exactly. Comparing in place avoids a lower-cased copy for each check.
bool equals_ascii_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool in_table(std::string_view extension, const FormatTable& table) {
  for (const auto& [family, extensions] : table) {
    for (const auto& candidate : extensions) {
      if (equals_ascii_lower(extension, candidate)) return true;
    }
  }
  return false;
}

}  // namespace

std::string path_extension(std::string_view filepath) { return std::string(extension_view(filepath)); }

std::string lower_extension(std::string_view filepath) {
  return text::ascii_lower(path_extension(filepath));
}

bool is_supported_file(std::string_view filepath) {
  const std::string_view extension = extension_view(filepath);
  return !extension.empty() && in_table(extension, SUPPORTED_EXTENSIONS());
}

bool is_read_file(std::string_view filepath, FormatChoice choice) {
  const std::string_view extension = extension_view(filepath);
  if (extension.empty()) return false;
  return in_table(extension, SUPPORTED_EXTENSIONS()) ||
         (choice == FormatChoice::all && in_table(extension, MORE_EXTENSIONS()));
}

std::string reader_extension(std::string_view extension) {
  // The Open XML twins: the same package as their family's first format, a different main
  // part's content type, which the package readers do not check.
  static const std::pair<std::string_view, std::string_view> twins[] = {
      {".docm", ".docx"}, {".dotx", ".docx"}, {".dotm", ".docx"}, {".xlsm", ".xlsx"}, {".xltx", ".xlsx"},
      {".xltm", ".xlsx"}, {".pptm", ".pptx"}, {".potx", ".pptx"}, {".ppsx", ".pptx"},
  };
  for (const auto& [twin, reader] : twins) {
    if (extension == twin) return std::string(reader);
  }
  return std::string(extension);
}

std::string read_as(std::string_view filepath, FormatChoice choice) {
  // The lower-casing matters because reader_extension compares exactly: ".XLTX" passed as it
  // stands would come back unchanged instead of as ".xlsx".
  return is_read_file(filepath, choice) ? reader_extension(lower_extension(filepath)) : std::string();
}

// The explicit string_view selects the other overload and views the path's own characters, which
// relies on a platform whose native path string is made of char, as on POSIX.
bool is_supported_file(const std::filesystem::path& filepath) { return is_supported_file(std::string_view(filepath.native())); }

}  // namespace vellumor::config
