#include "extractors/base.h"

#include <system_error>

#include "core/filename.h"

namespace vellumor {

BaseExtractor::BaseExtractor(std::filesystem::path base, const std::string& logger_name)
    : output_base_path(std::move(base)), logger(log::get(logger_name)) {}

std::string BaseExtractor::sanitize_filename(std::string_view name, std::size_t max_length) {
  return vellumor::sanitize_filename(name, max_length);
}

bool BaseExtractor::ensure_output_dir(const std::filesystem::path& output_dir) const {
  std::error_code error;
  std::filesystem::create_directories(output_dir, error);
  if (!error && !std::filesystem::is_directory(output_dir, error)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) {
    logger->error("Failed to create output directory " + output_dir.string() + ": " + error.message());
    return false;
  }
  return true;
}

std::filesystem::path BaseExtractor::get_unique_filename(const std::filesystem::path& directory,
                                                         const std::string& base_name, std::string extension) {
  if (!extension.starts_with('.')) extension.insert(0, 1, '.');
  auto is_free = [](const std::filesystem::path& candidate) {
    std::error_code error;
    return !std::filesystem::exists(candidate, error);
  };
  auto candidate = directory / (base_name + extension);
  if (is_free(candidate)) return candidate;
  for (int n = 1; n <= 1000; ++n) {
    candidate = directory / (base_name + "_" + std::to_string(n) + extension);
    if (is_free(candidate)) return candidate;
  }
  throw std::runtime_error("Too many files with similar names: " + base_name);
}

std::string BaseExtractor::claim_output_name(const std::filesystem::path& folder, const std::string& name) const {
  return output_names_ ? output_names_->claim(folder, name) : name;
}

}  // namespace vellumor
