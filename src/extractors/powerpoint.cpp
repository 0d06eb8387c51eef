#include "extractors/powerpoint.h"

#include "config.h"
#include "core/text_file.h"
#include "core/unicode_text.h"
#include "formats/pptx_document.h"

namespace vellumor {

namespace {

const std::string RULE(80, '=');
constexpr const char* READER = "Office Open XML reader (libzip, pugixml)";

log::Logger powerpoint_log() { return log::get("extractors.powerpoint"); }

// The reader is built into the program; the probe stays so that a build without it reports
// itself the same way as any missing reader.
bool probe_pptx_reader() { return true; }

}  // namespace

PowerPointExtractor::PowerPointExtractor(std::filesystem::path base, bool images)
    : BaseExtractor(std::move(base), "PowerPointExtractor"), extract_images(images) {
  pptx_available = probe_pptx_reader();
  if (!pptx_available) {
    powerpoint_log()->warn(std::string(READER) + " not available - PowerPoint extraction disabled");
  }
}

bool PowerPointExtractor::can_extract(const std::filesystem::path& filepath) const {
  return pptx_available && config::lower_extension(filepath.string()) == ".pptx";
}

ExtractionResult PowerPointExtractor::extract(const std::filesystem::path& filepath,
                                              const std::filesystem::path& output_dir) {
  ExtractionResult result(filepath);
  if (!pptx_available) {
    result.add_error(std::string(READER) + " not installed - cannot process PowerPoint files");
    return result;
  }
  const std::string file_name = filepath.filename().string();
  const auto powerpoint_logger = powerpoint_log();
  try {
    powerpoint_logger->info("Extracting PowerPoint file: " + file_name);
    if (!ensure_output_dir(output_dir)) {
      result.add_error("Failed to create output directory: " + output_dir.string());
      return result;
    }
    const std::string name = claim_output_name(output_dir, sanitize_filename(file_name));

    const formats::PptxDocument presentation(filepath);
    const std::size_t slide_total = presentation.slide_count();
    result.metadata.set("slide_count", static_cast<std::int64_t>(slide_total));
    powerpoint_logger->info("Presentation has " + std::to_string(slide_total) + " slides");

    report_substep("Extracting text from " + std::to_string(slide_total) + " slides");
    const std::string text = _extract_text(presentation, result, slide_total);
    if (!text::is_blank(text)) {
      const auto text_file = output_dir / (name + ".txt");
      write_text_file(text_file, text);
      result.add_file(text_file);
      powerpoint_logger->info("Extracted text to " + text_file.filename().string());
    } else {
      result.add_warning("No text content found in presentation");
    }

    check_interrupted();

    if (!extract_images) {
      powerpoint_logger->info("Image extraction disabled for PowerPoint");
    } else if (!converter.soffice_path) {
      powerpoint_logger->warn("LibreOffice not found - skipping slide image extraction");
      result.add_warning("LibreOffice not found - cannot generate slide screenshots");
    } else {
      report_substep("Converting " + std::to_string(slide_total) + " slides to images");
      powerpoint_logger->info("Using LibreOffice for slide image extraction");
      const auto slides = converter.convert_to_png(filepath, output_dir / (name + "_slides"));
      if (!slides.empty()) {
        for (const auto& slide : slides) result.add_file(slide);
        result.metadata.set("slide_images_extracted", static_cast<std::int64_t>(slides.size()));
        powerpoint_logger->info("Extracted " + std::to_string(slides.size()) + " slide images via LibreOffice");
      } else {
        powerpoint_logger->warn("LibreOffice conversion failed or produced no output");
        result.add_warning("Slide image extraction failed");
      }
    }

    if (!result.extracted_files.empty()) {
      powerpoint_logger->info("Successfully extracted data from " + file_name);
    } else {
      result.add_warning("No data extracted from PowerPoint");
    }
  } catch (const ExtractionInterrupted&) {
    throw;
  } catch (const std::exception& error) {
    const std::string message = "Failed to extract " + file_name + ": " + error.what();
    powerpoint_logger->error(message);
    result.add_error(message);
  }
  return result;
}

std::string PowerPointExtractor::_extract_text(const formats::PptxDocument& presentation, ExtractionResult& result,
                                               std::size_t slide_total) {
  try {
    std::string text = "PowerPoint Presentation\nTotal Slides: " + std::to_string(presentation.slide_count()) + "\n" +
                       RULE + "\n\n";
    for (std::size_t index = 0; index < presentation.slide_count(); ++index) {
      const std::size_t number = index + 1;
      check_interrupted();
      report_substep("Processing slide " + std::to_string(number) + " of " + std::to_string(slide_total));
      text += "\n" + RULE + "\nSLIDE " + std::to_string(number) + "\n" + RULE + "\n\n";
      const formats::PptxSlide slide = presentation.slide(index);
      for (const auto& shape : slide.shapes) {
        if (shape.has_text_body && !text::is_blank(shape.text)) text += shape.text + "\n";
      }
      if (slide.has_notes_page && slide.notes_text) {
        const std::string notes = text::trim(*slide.notes_text);
        if (!notes.empty()) text += "\n--- NOTES ---\n" + notes + "\n";
      }
      text += "\n";
    }
    return text;
  } catch (const ExtractionInterrupted&) {
    throw;
  } catch (const std::exception& error) {
    powerpoint_log()->error(std::string("Error extracting text: ") + error.what());
    result.add_warning(std::string("Text extraction error: ") + error.what());
    return {};
  }
}

}  // namespace vellumor
