#pragma once
// A reader for ".pdf" names whose behaviour the document's own text chooses, for runs in worker
// processes (the stand-in worker program serves with it):
//   "crash"    the process aborts, as a third-party reader might
//   "hang"     loops forever and never looks at a stop, as a reader stuck inside a library
//   "partial"  leaves half a staged output file, then hangs
//   "slow N"   reports N sub-steps 20 ms apart, then writes its text
//   anything else is written to {stem}.txt

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "core/staged_file.h"
#include "core/text_file.h"
#include "extractors/base.h"

namespace vellumor::testing {

class StandInExtractor : public BaseExtractor {
 public:
  StandInExtractor() : BaseExtractor({"StandInExtractor", "tests.stand_in", "Extracting: ", "No data extracted"}) {}

  bool can_extract(const std::filesystem::path& filepath) const override { return filepath.extension() == ".pdf"; }

 private:
  [[noreturn]] static void hang() {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }

  void extract_document(const Document& document, ExtractionResult& result) override {
    std::ifstream in(document.path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    if (text == "crash") std::abort();
    if (text == "hang") hang();
    if (text == "partial") {
      StagedFile half(document.output_dir);
      half.append("half a file");
      hang();
    }
    if (text.starts_with("slow ")) {
      const int steps = std::stoi(text.substr(5));
      for (int step = 1; step <= steps; ++step) {
        check_interrupted();
        report_substep("step " + std::to_string(step));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    const auto file = document.output_dir / (document.stem + ".txt");
    write_text_file(file, text);
    result.add_file(file);
  }
};

inline std::vector<std::unique_ptr<BaseExtractor>> make_stand_in_extractors() {
  std::vector<std::unique_ptr<BaseExtractor>> extractors;
  extractors.push_back(std::make_unique<StandInExtractor>());
  return extractors;
}

}  // namespace vellumor::testing
