/*
 * Stands in for a real extractor in tests: it records each document it is given, then runs the
 * test's hook or writes a small text file as its result.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/text_file.h"
#include "extractors/base.h"

namespace vellumor::testing {

// An extractor for ".pdf" names whose behaviour per document a test scripts with a hook.
class FakeExtractor : public BaseExtractor {
 public:
  using Hook = std::function<ExtractionResult(FakeExtractor&, const std::filesystem::path&,
                                              const std::filesystem::path&)>;

  explicit FakeExtractor(std::string extension = ".pdf")
      : BaseExtractor({"FakeExtractor", "tests.fake_extractor", "Extracting: ", "No data extracted"}),
        extension_(std::move(extension)) {}

  bool can_extract(const std::filesystem::path& filepath) const override {
    // The extension is compared exactly, dot and case included, so ".PDF" is not taken for ".pdf".
    return filepath.extension() == extension_;
  }

  using BaseExtractor::extract;
  // The using line above keeps the base class's other extract overloads visible, which this one
  // would hide.
  ExtractionResult extract(const std::filesystem::path& filepath, const std::filesystem::path& output_dir,
                           const std::string& stem) override {
    // Recorded before the hook runs, so a document whose hook throws is still listed.
    seen.push_back(filepath.filename().string());
    if (hook) return hook(*this, filepath, output_dir);
    ExtractionResult result(filepath);
    ensure_output_dir(output_dir);
    const auto text = output_dir / (stem + ".txt");
    write_text_file(text, filepath.filename().string());
    result.add_file(text);
    return result;
  }

  Hook hook;
  // File names in the order of the calls. There is no lock, so read it once no extract call is
  // running.
  std::vector<std::string> seen;

 private:
  // The run calls extract itself, which this fake replaces whole.
  void extract_document(const Document&, ExtractionResult&) override {}

  std::string extension_;
};

}  // namespace vellumor::testing
