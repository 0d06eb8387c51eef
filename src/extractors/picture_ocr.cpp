/*
 * Decodes pictures one at a time, reads them by OCR and gathers the text of those that pass the
 * word and confidence tests.
 */
#include "extractors/picture_ocr.h"

#include "core/log.h"
#include "core/unicode_text.h"
#include "formats/mupdf_scanned_page.h"

namespace vellumor {

void PictureOcr::read(int number, std::string_view bytes, const std::function<bool()>& stop) {
  try {
    if (!context_) context_.emplace();
    const auto picture = formats::decode_grey_picture(*context_, bytes, kLeastLongerSide, kMostPixels);
    if (!picture) return;
    const formats::OcrText read = engines_->engine(0).read(picture->image(), [&](int) { return !stop(); });
    if (read.words == 0 || read.mean_confidence < kLeastConfidence) return;
    // Block and count change together, after the last test: if only pictures 1 and 3 pass, the
    // count is 2 and the blocks keep the numbers 1 and 3.
    text_ += picture_text_block(number, read.text);
    ++count_;
  } catch (const formats::OcrStopped&) {
    throw;
  } catch (const std::exception& error) {
    log::get("extractors.picture_ocr")->warn("Picture {} was not read by OCR: {}", number, error.what());
  }
}

std::string picture_text_block(int number, std::string_view text) {
  return "[Text in picture " + std::to_string(number) + "]\n\n" + text::trim(std::string(text)) + "\n\n";
}

}  // namespace vellumor
