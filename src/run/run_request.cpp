/*
 * Turns a run's choices into the options the extractors take and the record a re-run compares, and
 * works out the folder paths a run uses. The default output folder is built on the normalized
 * input folder.
 */
#include "run/run_request.h"

#include <system_error>

#include "config.h"

namespace vellumor {

ExtractorOptions RunRequest::extractor_options() const {
  ExtractorOptions options;
  options.extract_slide_images = slide_images;
  options.formats = formats;
  options.ocr = ocr;
  options.ocr_languages = ocr_languages;
  options.markdown = markdown;
  return options;
}

nlohmann::ordered_json RunRequest::output_choices() const {
  // The languages count only while ocr is on; otherwise false stands in their place, so changing
  // them leaves the record equal.
  return nlohmann::ordered_json{{"slide_images", slide_images},
                                {"ocr", ocr ? nlohmann::ordered_json(ocr_languages) : nlohmann::ordered_json(false)},
                                {"markdown", markdown}};
}

std::filesystem::path normal_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  auto normal = std::filesystem::absolute(folder, ignored).lexically_normal();
  // "/home/me/docs/" has no filename, so its parent drops the slash; "/" has no relative part and
  // stays whole.
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

std::filesystem::path default_output_folder(const std::filesystem::path& folder) {
  return std::filesystem::path(normal_folder(folder).string() + std::string(config::DEFAULT_OUTPUT_SUFFIX));
}

}  // namespace vellumor
