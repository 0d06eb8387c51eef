#include "config.h"

#include "core/unicode_text.h"

namespace vellumor::config {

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

std::vector<std::string> get_all_supported_extensions() {
  std::vector<std::string> all;
  for (const auto& [family, extensions] : SUPPORTED_EXTENSIONS()) {
    all.insert(all.end(), extensions.begin(), extensions.end());
  }
  return all;
}

namespace {

std::string_view extension_view(std::string_view filepath) {
  const std::string_view name = text::final_component(filepath);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view before = name.substr(0, dot);
  if (before.find_first_not_of('.') == std::string_view::npos) return {};
  return name.substr(dot);
}

bool equals_ascii_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::string path_extension(std::string_view filepath) { return std::string(extension_view(filepath)); }

std::string lower_extension(std::string_view filepath) {
  return text::ascii_lower(path_extension(filepath));
}

bool is_supported_file(std::string_view filepath) {
  const std::string_view extension = extension_view(filepath);
  if (extension.empty()) return false;
  for (const auto& [family, extensions] : SUPPORTED_EXTENSIONS()) {
    for (const auto& candidate : extensions) {
      if (equals_ascii_lower(extension, candidate)) return true;
    }
  }
  return false;
}

bool is_supported_file(const std::filesystem::path& filepath) { return is_supported_file(std::string_view(filepath.native())); }

}  // namespace vellumor::config
