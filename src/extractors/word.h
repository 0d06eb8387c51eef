#pragma once
// Word documents (.docx; on request .doc and the Open XML twins .docm, .dotx, .dotm): the body's
// text with headings set off, its tables as pipe-separated rows, and the pictures the document
// holds.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "config.h"
#include "extractors/base.h"
#include "formats/word_body.h"

namespace vellumor {

namespace formats {
class DocDocument;
class DocxDocument;
class OcrEnginePool;
class WordBodySource;
class WordBodyHandler;
}

class WordExtractor : public BaseExtractor {
 public:
  explicit WordExtractor(config::FormatChoice formats = config::FormatChoice::standard);

  bool can_extract(const std::filesystem::path& filepath) const override;
  std::vector<std::string> output_suffixes() const override;

  // Pictures that are scans of text are read by OCR, their text set after the document's own.
  void read_text_in_pictures(std::shared_ptr<formats::OcrEnginePool> engines) { ocr_engines_ = std::move(engines); }

  // Called for each picture written, with its number and the id the body refers to it by (a
  // .docx relationship id; "" for a .doc).
  using PictureHandler =
      std::function<void(int number, const formats::WordPicture& picture, std::string_view source)>;

  // Writes the text file as the body is read; sets paragraph_count and table_count. False when
  // the text is empty (no file) or could not be laid out (a warning, no file). A body that
  // cannot be read, or a file that cannot be written, throws.
  // also, when not null, is handed the body as it is read too (the Markdown).
  bool _extract_text(const formats::WordBodySource& document, const std::filesystem::path& text_file,
                     ExtractionResult& result, formats::WordBodyHandler* also = nullptr) const;
  // Writes the pictures into images_dir and returns the image counter.
  int _extract_images(const formats::DocxDocument& document, const std::filesystem::path& images_dir,
                      ExtractionResult& result, const PictureHandler& on_picture = {}) const;
  int _extract_images(const formats::DocDocument& document, const std::filesystem::path& images_dir,
                      ExtractionResult& result, const PictureHandler& on_picture = {}) const;

 private:
  void extract_document(const Document& document, ExtractionResult& result) override;
  // The text file and the pictures, whichever format the document is in.
  template <typename WordDocument>
  void extract_contents(const WordDocument& word, const Document& document, ExtractionResult& result);
  // Writes as image{counter}.{extension} each picture that each_picture hands to its argument,
  // as its source id and a call that fetches it and may throw for that picture alone; returns
  // the image counter. A
  // picture that cannot be fetched or written is logged and passed over; when the pictures cannot
  // be listed at all, a warning and 0.
  template <typename EachPicture>
  int write_pictures(const std::filesystem::path& images_dir, ExtractionResult& result,
                     const EachPicture& each_picture, const PictureHandler& on_picture) const;
  // The text read from pictures, added to the text file (made when the document had no text).
  void add_picture_text(const std::filesystem::path& text_file, bool had_text, const std::string& text,
                        ExtractionResult& result) const;

  config::FormatChoice formats_;
  std::shared_ptr<formats::OcrEnginePool> ocr_engines_;
};

}  // namespace vellumor
