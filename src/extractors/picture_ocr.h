#pragma once
// Text in a document's pictures that are scans of text (a signed letter pasted into a report, a
// photographed page on a slide), read by OCR and set after the document's own text, each under
// "[Text in picture N]". A picture counts as a scan of text when its longer side has at least
// kLeastLongerSide pixels and Tesseract finds words in it with a mean confidence of at least
// kLeastConfidence: photographs and charts read as scattered guesses of low confidence.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/mupdf_context.h"
#include "formats/ocr_engine.h"

namespace vellumor {

class PictureOcr {
 public:
  static constexpr int kLeastLongerSide = 1000;
  static constexpr int kLeastConfidence = 60;
  static constexpr double kMostPixels = 60e6;

  // engines: shared with the extractors of the same process; a document's pictures are read on
  // its own thread, with the engine of index 0.
  explicit PictureOcr(std::shared_ptr<formats::OcrEnginePool> engines) : engines_(std::move(engines)) {}

  // Reads picture number (as its file is numbered) when it is a scan of text. stop is polled as
  // words are recognised; OcrStopped leaves. A picture that cannot be decoded or read is passed
  // over: the text in pictures is a bonus to the document, never a reason for it to fail.
  void read(int number, std::string_view bytes, const std::function<bool()>& stop);

  // The blocks of the pictures read so far, in their order.
  const std::string& text() const { return text_; }
  int count() const { return count_; }

 private:
  std::shared_ptr<formats::OcrEnginePool> engines_;
  std::optional<formats::MuPdfContext> context_;  // for decoding, made on the first picture
  std::string text_;
  int count_ = 0;
};

// "[Text in picture N]\n\n{text}\n\n", the text's ends trimmed: laid out as a Word paragraph is,
// a blank line after it.
std::string picture_text_block(int number, std::string_view text);

}  // namespace vellumor
