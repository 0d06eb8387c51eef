#pragma once
// Word documents (.docx; on request .doc and the Open XML twins .docm, .dotx, .dotm): the body's
// text with headings set off, its tables as pipe-separated rows, and the pictures the document
// holds.

#include <filesystem>
#include <string>

#include "config.h"
#include "extractors/base.h"
#include "formats/word_body.h"

namespace vellumor {

namespace formats {
class DocDocument;
class DocxDocument;
class WordBodySource;
}

class WordExtractor : public BaseExtractor {
 public:
  explicit WordExtractor(config::FormatChoice formats = config::FormatChoice::standard);

  bool can_extract(const std::filesystem::path& filepath) const override;

  // Writes the text file as the body is read; sets paragraph_count and table_count. False when
  // the text is empty (no file) or could not be laid out (a warning, no file). A body that
  // cannot be read, or a file that cannot be written, throws.
  bool _extract_text(const formats::WordBodySource& document, const std::filesystem::path& text_file,
                     ExtractionResult& result) const;
  // Writes the pictures into images_dir and returns the image counter.
  int _extract_images(const formats::DocxDocument& document, const std::filesystem::path& images_dir,
                      ExtractionResult& result) const;
  int _extract_images(const formats::DocDocument& document, const std::filesystem::path& images_dir,
                      ExtractionResult& result) const;

 private:
  void extract_document(const Document& document, ExtractionResult& result) override;
  // The text file and the pictures, whichever format the document is in.
  template <typename WordDocument>
  void extract_contents(const WordDocument& word, const Document& document, ExtractionResult& result);
  // Writes one picture as image{counter}.{extension}; throws when the file cannot be written.
  void write_picture(const std::filesystem::path& images_dir, int counter, const formats::WordPicture& picture,
                     ExtractionResult& result) const;

  config::FormatChoice formats_;
};

}  // namespace vellumor
