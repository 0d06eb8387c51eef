#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "extractors/base.h"
#include "extractors/output_names.h"
#include "run/file_scanner.h"

namespace vellumor {

struct ExtractionSummary {
  std::int64_t total_processed = 0;
  std::int64_t successful = 0;
  std::int64_t failed = 0;
  std::int64_t warnings = 0;
  std::int64_t total_files_extracted = 0;
  bool cancelled = false;
  bool skipped = false;
  std::int64_t processed_count = 0;
};

void to_json(nlohmann::ordered_json& json, const ExtractionSummary& summary);

// Drives one run over the scanner's documents. One manager serves one run: its results and
// flags are never reset.
class ExtractionManager {
 public:
  using ProgressCallback = std::function<void(std::int64_t position, std::int64_t total)>;
  using FileCallback = std::function<void(const std::filesystem::path&, std::int64_t position, std::int64_t total)>;
  using SubstepCallback = BaseExtractor::SubstepCallback;

  ExtractionManager(FileScanner& scanner, std::vector<std::unique_ptr<BaseExtractor>> extractors);

  // Throws when output_base cannot be created; everything an extractor throws is counted.
  ExtractionSummary extract_all(const std::filesystem::path& output_base, const ProgressCallback& progress_callback = {},
                                const FileCallback& file_callback = {}, const SubstepCallback& substep_callback = {});

  BaseExtractor* _find_extractor(const std::filesystem::path& filepath) const;

  // Both are safe from any thread while the run goes on. A cancel wins over a skip, whichever
  // comes first.
  void cancel();
  void skip();

  FileScanner& scanner;
  std::vector<std::unique_ptr<BaseExtractor>> extractors;
  std::vector<ExtractionResult> results;
  std::atomic<BaseExtractor*> current_extractor{nullptr};
  std::atomic<bool> cancelled{false};
  std::atomic<bool> skipped{false};

 private:
  OutputNames output_names_;
  std::mutex stop_mutex_;
  bool cancel_requested_ = false;
};

}  // namespace vellumor
