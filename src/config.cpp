#include "config.h"

#include <algorithm>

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

std::string path_extension(std::string_view filepath) {
  const std::string_view name = text::final_component(filepath);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view before = name.substr(0, dot);
  if (before.find_first_not_of('.') == std::string_view::npos) return {};
  return std::string(name.substr(dot));
}

std::string lower_extension(std::string_view filepath) {
  return text::ascii_lower(path_extension(filepath));
}

bool is_supported_file(const std::filesystem::path& filepath) {
  const std::string extension = lower_extension(filepath.native());
  if (extension.empty()) return false;
  for (const auto& [family, extensions] : SUPPORTED_EXTENSIONS()) {
    if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) return true;
  }
  return false;
}

}  // namespace vellumor::config
