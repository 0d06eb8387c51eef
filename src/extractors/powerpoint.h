#pragma once
// PowerPoint presentations (.pptx; on request .ppt and the Open XML twins .pptm, .potx, .ppsx):
// every slide's shape texts and speaker notes and, on request, one PNG per slide rendered
// through LibreOffice.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config.h"
#include "extractors/base.h"
#include "formats/office_converter.h"
#include "formats/slide_text.h"

namespace vellumor {

namespace formats {
class OcrEnginePool;
class Presentation;
}

class PowerPointExtractor : public BaseExtractor {
 public:
  explicit PowerPointExtractor(bool extract_images = false,
                               config::FormatChoice formats = config::FormatChoice::standard);

  bool can_extract(const std::filesystem::path& filepath) const override;
  std::vector<std::string> output_suffixes() const override;

  // Pictures that are scans of text are read by OCR, their text set after the slides'.
  void read_text_in_pictures(std::shared_ptr<formats::OcrEnginePool> engines) { ocr_engines_ = std::move(engines); }

  // The text file's content, one sub-step per slide. On failure (other than an interruption): a
  // warning and "".
  // outlines, when not null, gets each slide's outline for the Markdown.
  std::string _extract_text(const formats::Presentation& presentation, ExtractionResult& result,
                            std::size_t slide_total, std::vector<formats::SlideOutline>* outlines);

  bool extract_images;
  OfficeConverter converter;

 private:
  void extract_document(const Document& document, ExtractionResult& result) override;
  // The "[Text in picture N]" blocks of the pictures that are scans of text; sets ocr_pictures.
  std::string text_in_pictures(const formats::Presentation& presentation, ExtractionResult& result);

  config::FormatChoice formats_;
  std::shared_ptr<formats::OcrEnginePool> ocr_engines_;
};

}  // namespace vellumor
