#pragma once
// Slide images: LibreOffice turns a presentation into a PDF, MuPDF renders each page as a PNG.

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/log.h"

namespace vellumor {

// Where a converter looks for LibreOffice's soffice program.
struct SofficeSearch {
  std::string os_name;  // "Darwin", "Windows" or "Linux"
  // The packaged application's resource root; absent when running from the source tree.
  std::optional<std::filesystem::path> resource_root;
  std::filesystem::path home;
  std::string search_path;  // PATH

  // This process: its OS, HOME, PATH and the packaged resource root, if one was set.
  static SofficeSearch current();
};

class OfficeConverter {
 public:
  static constexpr std::chrono::seconds kSofficeTimeLimit{60};
  static constexpr float kRenderScale = 2.0f;

  // Searches for soffice at once; nothing is cached between converters.
  OfficeConverter();
  explicit OfficeConverter(SofficeSearch search);

  // The PNG paths written ("{stem}_slide_{n}.png" in output_folder), sorted as texts, so that
  // slide 10 comes before slide 2; empty whenever the conversion fails. Only a failure to
  // create output_folder is thrown. When stop stops, soffice is killed at once, rendering ends
  // before its next page, and the result is empty.
  std::vector<std::filesystem::path> convert_to_png(const std::filesystem::path& input_path,
                                                    const std::filesystem::path& output_folder,
                                                    std::stop_token stop = {}) const;

  // A packaged build calls this once at start-up so converters look in its bundled copy first.
  static void set_packaged_resource_root(std::optional<std::filesystem::path> resource_root);

  std::optional<std::string> soffice_path;
  // How long soffice may run before it is stopped; tests shorten it.
  std::chrono::milliseconds soffice_time_limit = kSofficeTimeLimit;

 private:
  std::optional<std::string> _find_soffice(const SofficeSearch& search) const;
  std::vector<std::filesystem::path> _render_pages(const std::filesystem::path& pdf,
                                                   const std::filesystem::path& output_folder,
                                                   const std::string& stem, const std::stop_token& stop) const;

  log::Logger logger_;
};

}  // namespace vellumor
