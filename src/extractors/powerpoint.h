#pragma once
// PowerPoint presentations (.pptx; on request .ppt and the Open XML twins .pptm, .potx, .ppsx):
// every slide's shape texts and speaker notes and, on request, one PNG per slide rendered
// through LibreOffice.

#include <cstddef>
#include <filesystem>
#include <string>

#include "config.h"
#include "extractors/base.h"
#include "formats/office_converter.h"

namespace vellumor {

namespace formats {
class Presentation;
}

class PowerPointExtractor : public BaseExtractor {
 public:
  explicit PowerPointExtractor(bool extract_images = false,
                               config::FormatChoice formats = config::FormatChoice::standard);

  bool can_extract(const std::filesystem::path& filepath) const override;

  // The text file's content, one sub-step per slide. On failure (other than an interruption): a
  // warning and "".
  std::string _extract_text(const formats::Presentation& presentation, ExtractionResult& result,
                            std::size_t slide_total);

  bool extract_images;
  OfficeConverter converter;

 private:
  void extract_document(const Document& document, ExtractionResult& result) override;

  config::FormatChoice formats_;
};

}  // namespace vellumor
