/*
 * Turns a presentation into a text file and, on request, slide images and Markdown. One pass over
 * the slides builds the text and, for the Markdown, an outline of each slide; the text of scanned
 * pictures is then added to both outputs. The slide images are made before the Markdown, which
 * links to them. A failure in the text, the pictures or the conversion becomes a warning, and the
 * steps after it work with what there is.
 */
#include "extractors/powerpoint.h"

#include <memory>

#include "config.h"
#include "core/text_file.h"
#include "core/unicode_text.h"
#include "core/markdown.h"
#include "extractors/picture_ocr.h"
#include "extractors/slide_markdown.h"
#include "formats/ppt_document.h"
#include "formats/pptx_document.h"

namespace vellumor {

namespace {

const std::string RULE(80, '=');

}  // namespace

PowerPointExtractor::PowerPointExtractor(bool images, config::FormatChoice formats)
    : BaseExtractor({"PowerPointExtractor", "extractors.powerpoint", "Extracting PowerPoint file: ",
                     "No data extracted from PowerPoint"}),
      extract_images(images),
      formats_(formats) {}

std::vector<std::string> PowerPointExtractor::output_suffixes() const {
  std::vector<std::string> suffixes = BaseExtractor::output_suffixes();
  // The same suffix names the folder in extract_document that the slide images go to; the two have
  // to change together.
  if (extract_images) suffixes.emplace_back("_slides");
  return suffixes;
}

bool PowerPointExtractor::can_extract(const std::filesystem::path& filepath) const {
  // The choice of formats is settled by read_as, which maps a file name to the reader that takes
  // it, so only the two readers' own extensions are compared here.
  const std::string reader = config::read_as(filepath.string(), formats_);
  return reader == ".pptx" || reader == ".ppt";
}

void PowerPointExtractor::extract_document(const Document& document, ExtractionResult& result) {
  std::unique_ptr<formats::Presentation> opened;
  if (document.extension == ".ppt") {
    opened = std::make_unique<formats::PptDocument>(document.path);
  } else {
    opened = std::make_unique<formats::PptxDocument>(document.path);
  }
  // Read through the common interface from here on, so the rest of the method is the same for both
  // formats; opened owns the document until the method ends.
  const formats::Presentation& presentation = *opened;
  const std::size_t slide_total = presentation.slide_count();
  result.metadata.set("slide_count", static_cast<std::int64_t>(slide_total));
  unit_log->info("Presentation has " + std::to_string(slide_total) + " slides");

  report_substep("Extracting text from " + std::to_string(slide_total) + " slides");
  std::vector<formats::SlideOutline> outlines;
  const bool markdown = writes_markdown();
  // A null pointer spares the outlines when no Markdown is wanted.
  std::string text = _extract_text(presentation, result, slide_total, markdown ? &outlines : nullptr);
  std::string picture_text;
  // A text that succeeded has at least its header lines, even with no slides, so an empty one
  // means that the extraction failed; the pictures are then left unread.
  if (ocr_engines_ && !text.empty()) {
    picture_text = text_in_pictures(presentation, result);
    text += picture_text;
  }
  if (!text::is_blank(text)) {
    const auto text_file = document.output_dir / (document.stem + ".txt");
    write_text_file(text_file, text);
    result.add_file(text_file);
    unit_log->info("Extracted text to " + text_file.filename().string());
  } else {
    result.add_warning("No text content found in presentation");
  }

  check_interrupted();

  std::vector<std::filesystem::path> slide_images;
  if (!extract_images) {
    unit_log->info("Image extraction disabled for PowerPoint");
  } else if (!converter.soffice_path) {
    unit_log->warn("LibreOffice not found - skipping slide image extraction");
    result.add_warning("LibreOffice not found - cannot generate slide screenshots");
  } else {
    report_substep("Converting " + std::to_string(slide_total) + " slides to images");
    unit_log->info("Using LibreOffice for slide image extraction");
    const auto slides =
        converter.convert_to_png(document.path, document.output_dir / (document.stem + "_slides"), interrupt_token());
    // A stopped conversion comes back empty, which must not read as a failed one.
    check_interrupted();
    slide_images = slides;
    if (!slides.empty()) {
      for (const auto& slide : slides) result.add_file(slide);
      result.metadata.set("slide_images_extracted", static_cast<std::int64_t>(slides.size()));
      unit_log->info("Extracted " + std::to_string(slides.size()) + " slide images via LibreOffice");
    } else {
      unit_log->warn("LibreOffice conversion failed or produced no output");
      result.add_warning("Slide image extraction failed");
    }
  }
  // After a failed extraction the outlines may stop partway through the slides. The text is empty
  // then, and this test keeps such a partial set out of the Markdown.
  if (markdown && !text::is_blank(text)) {
    std::string document_markdown;
    // Outlines and images are matched by position alone. With ten outlines and nine images, no
    // slide gets a picture link, since one missing image would shift those after it.
    for (std::size_t index = 0; index < outlines.size(); ++index) {
      // Only when every slide has its picture can the pictures be told apart by order.
      const std::string picture = slide_images.size() == outlines.size()
                                      ? document.stem + "_slides/" + slide_images[index].filename().string()
                                      : std::string();
      if (!document_markdown.empty()) document_markdown += '\n';
      document_markdown += slide_markdown(index + 1, outlines[index], picture);
    }
    // The pictures are read for the presentation as a whole, not slide by slide, so their text
    // follows the last slide.
    if (!picture_text.empty()) document_markdown += '\n' + markdown::text_paragraphs(picture_text);
    save_markdown(document, document_markdown, result);
  }
}

std::string PowerPointExtractor::_extract_text(const formats::Presentation& presentation, ExtractionResult& result,
                                               std::size_t slide_total, std::vector<formats::SlideOutline>* outlines) {
  // One try spans all slides: an error on slide 7 also discards the text of slides 1 to 6, and the
  // caller sees an empty string.
  try {
    std::string text = "PowerPoint Presentation\nTotal Slides: " + std::to_string(presentation.slide_count()) + "\n" +
                       RULE + "\n\n";
    for (std::size_t index = 0; index < presentation.slide_count(); ++index) {
      const std::size_t number = index + 1;
      check_interrupted();
      report_substep("Processing slide " + std::to_string(number) + " of " + std::to_string(slide_total));
      text += "\n" + RULE + "\nSLIDE " + std::to_string(number) + "\n" + RULE + "\n\n";
      formats::SlideOutline outline;
      const formats::SlideText slide =
          outlines != nullptr ? presentation.outlined_slide(index, outline) : presentation.slide(index);
      // One outline is added per slide, blank slides included, because the Markdown takes the
      // slide number from the position in this list.
      if (outlines != nullptr) outlines->push_back(std::move(outline));
      for (const auto& shape : slide.shapes) {
        if (shape.has_text_body && !text::is_blank(shape.text)) text += shape.text + "\n";
      }
      // Notes are trimmed before the test, so a notes page with nothing but white space leaves no
      // NOTES heading.
      if (slide.has_notes_page && slide.notes_text) {
        const std::string notes = text::trim(*slide.notes_text);
        if (!notes.empty()) text += "\n--- NOTES ---\n" + notes + "\n";
      }
      text += "\n";
    }
    return text;
  } catch (const std::exception& error) {
    unit_log->error(std::string("Error extracting text: ") + error.what());
    result.add_warning(std::string("Text extraction error: ") + error.what());
    return {};
  }
}

std::string PowerPointExtractor::text_in_pictures(const formats::Presentation& presentation, ExtractionResult& result) {
  PictureOcr pictures(ocr_engines_);
  int number = 0;
  try {
    presentation.read_pictures([&](formats::SlidePicture picture) {
      check_interrupted();
      // Counted before the picture is judged, so a block's number is the picture's place among all
      // those handed over. Of three pictures with a photograph as the second, the blocks are 1 and
      // 3.
      ++number;
      report_substep("Reading picture " + std::to_string(number) + " by OCR");
      pictures.read(number, picture.bytes, [this] { return is_interrupted(); });
    });
  } catch (const formats::OcrStopped&) {
    // The stop came from is_interrupted(), so it is passed on as an interruption of the document
    // and not as a warning about its pictures.
    check_interrupted();
  } catch (const std::exception& error) {
    result.add_warning(std::string("Pictures could not be read by OCR: ") + error.what());
  }
  check_interrupted();
  // Counts the pictures whose text was kept, not those that were looked at.
  result.metadata.set("ocr_pictures", static_cast<std::int64_t>(pictures.count()));
  return pictures.text();
}

}  // namespace vellumor
