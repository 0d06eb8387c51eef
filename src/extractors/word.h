#pragma once
// Word documents (.docx): the body's text with headings set off, its tables as pipe-separated
// rows, and the pictures the main part refers to.

#include <filesystem>
#include <string>

#include "extractors/base.h"

namespace vellumor {

namespace formats {
class DocxDocument;
}

class WordExtractor : public BaseExtractor {
 public:
  WordExtractor();

  bool can_extract(const std::filesystem::path& filepath) const override;

  // Writes the text file as the body is read; sets paragraph_count and table_count. False when
  // the text is empty (no file) or could not be laid out (a warning, no file). A body that
  // cannot be read, or a file that cannot be written, throws.
  bool _extract_text(const formats::DocxDocument& document, const std::filesystem::path& text_file,
                     ExtractionResult& result) const;
  // Writes the pictures into images_dir and returns the image counter.
  int _extract_images(const formats::DocxDocument& document, const std::filesystem::path& images_dir,
                      ExtractionResult& result) const;
 private:
  void extract_document(const Document& document, ExtractionResult& result) override;
};

}  // namespace vellumor
