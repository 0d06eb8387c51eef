#pragma once
// The contract between the extraction run and the document extractors.

#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "config.h"
#include "core/log.h"
#include "extractors/extraction_result.h"
#include "extractors/output_names.h"

namespace vellumor {

// The one exception that leaves an extractor: the user skipped or cancelled.
class ExtractionInterrupted : public std::runtime_error {
 public:
  ExtractionInterrupted() : std::runtime_error("Extraction interrupted by user") {}
};

class BaseExtractor {
 public:
  using SubstepCallback = std::function<void(const std::string&)>;

  // logger_name is the concrete class's name ("PDFExtractor", ...).
  BaseExtractor(std::filesystem::path output_base_path, const std::string& logger_name);
  virtual ~BaseExtractor() = default;
  BaseExtractor(const BaseExtractor&) = delete;
  BaseExtractor& operator=(const BaseExtractor&) = delete;

  void set_substep_callback(SubstepCallback callback) { substep_callback = std::move(callback); }
  void report_substep(const std::string& message) const {
    if (substep_callback) substep_callback(message);
  }

  // Safe from any thread at any time.
  void interrupt() { _interrupted.store(true); }
  void reset_interrupt() { _interrupted.store(false); }
  // Throws ExtractionInterrupted while the flag is set; never clears it.
  void check_interrupted() const {
    if (_interrupted.load()) throw ExtractionInterrupted();
  }
  bool is_interrupted() const { return _interrupted.load(); }

  // Decides by the lower-cased extension and the reader's availability; never opens the file.
  virtual bool can_extract(const std::filesystem::path& filepath) const = 0;
  // Writes the document's outputs under output_dir (which may not exist yet). Every failure ends
  // up in the result; only ExtractionInterrupted leaves.
  virtual ExtractionResult extract(const std::filesystem::path& filepath, const std::filesystem::path& output_dir) = 0;

  static std::string sanitize_filename(std::string_view name,
                                       std::size_t max_length = config::MAX_FILENAME_LENGTH);
  // Creates the folder and its parents; false (and an error log line) on failure, never throws.
  bool ensure_output_dir(const std::filesystem::path& output_dir) const;
  // A path in directory under which nothing exists yet; throws after base_name_1000.
  static std::filesystem::path get_unique_filename(const std::filesystem::path& directory,
                                                   const std::string& base_name, std::string extension);

  // The run installs its name registry before each document; without one names pass unchanged.
  void set_output_names(OutputNames* names) { output_names_ = names; }
  // The stem this document's outputs in folder use: name itself unless another document (or
  // sheet) of this run already uses it there.
  std::string claim_output_name(const std::filesystem::path& folder, const std::string& name) const;

  std::filesystem::path output_base_path;
  log::Logger logger;
  SubstepCallback substep_callback;

 private:
  std::atomic<bool> _interrupted{false};
  OutputNames* output_names_ = nullptr;
};

}  // namespace vellumor
