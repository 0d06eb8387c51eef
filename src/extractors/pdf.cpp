#include "extractors/pdf.h"

#include <fmt/format.h>

#include <exception>
#include <stdexcept>

#include "core/text_file.h"
#include "core/unicode_text.h"
#include "formats/mupdf_document.h"
#include "formats/mupdf_images.h"
#include "formats/mupdf_page_guard.h"

namespace vellumor {
namespace {

constexpr const char* kPdfLibrary = "MuPDF";
const std::string kRule(80, '=');

std::runtime_error over_budget(int page_number, std::chrono::milliseconds budget) {
  return std::runtime_error(fmt::format("page {} took longer than {} seconds", page_number,
                                        std::chrono::duration<double>(budget).count()));
}

}  // namespace

std::string pdf_page_block(int page_number, std::string_view page_text) {
  std::string block = "\n" + kRule + "\nPage " + std::to_string(page_number) + "\n" + kRule + "\n\n";
  if (text::is_blank(page_text)) {
    block += "[No text on this page]\n";
  } else {
    block += page_text;
  }
  block += "\n";
  return block;
}

PDFExtractor::PDFExtractor()
    : BaseExtractor({"PDFExtractor", "extractors.pdf", "Extracting PDF file: ", "No data extracted from PDF"}) {
  try {
    const formats::MuPdfContext probe;
    pdf_library_available = true;
  } catch (const std::exception&) {
    unit_log->warn("{} not available - PDF extraction disabled", kPdfLibrary);
  }
}

bool PDFExtractor::can_extract(const std::filesystem::path& filepath) const {
  return config::lower_extension(filepath.string()) == ".pdf" && pdf_library_available;
}

std::optional<std::string> PDFExtractor::refusal(const Document&) const {
  if (pdf_library_available) return std::nullopt;
  return fmt::format("{} not installed - cannot process PDF files", kPdfLibrary);
}

void PDFExtractor::extract_document(const Document& document, ExtractionResult& result) {
  const auto images_dir = document.output_dir / (document.stem + "_images");

  // A context of its own for each document: whatever one document makes MuPDF hold is released
  // with it, and the memory ceiling applies to that document alone.
  const formats::MuPdfContext context(memory_ceiling);
  const formats::PdfDocument pdf(context, document.path);
  const int page_count = pdf.page_count();
  result.metadata.set("page_count", static_cast<std::int64_t>(page_count));
  unit_log->info("PDF has {} pages", page_count);

  std::string text;
  {
    formats::PageRunGuard guard([this] { return is_interrupted(); }, page_time_budget);
    text = _extract_text(pdf, page_count, guard, result);
  }
  if (!text::is_blank(text)) {
    const auto text_file = document.output_dir / (document.stem + ".txt");
    write_text_file(text_file, text);
    result.add_file(text_file);
    unit_log->info("Extracted text to {}", text_file.filename().string());
  } else {
    result.add_warning("No text content found in PDF");
  }

  const std::int64_t image_count = _extract_images(pdf, page_count, images_dir, result);
  if (image_count > 0) {
    result.metadata.set("images_extracted", image_count);
    unit_log->info("Extracted {} images", image_count);
  } else {
    unit_log->info("No images found in PDF");
  }
}

std::string PDFExtractor::_extract_text(const formats::PdfDocument& document, int page_count,
                                        formats::PageRunGuard& guard, ExtractionResult& result) {
  // MuPDF may end an aborted page quietly or with an error of its own; either way the reason
  // for the stop decides what happens next.
  auto read_page = [&](const formats::PdfPage& page, int page_number) {
    fz_cookie* cookie = guard.begin_page();
    std::string page_text;
    std::exception_ptr failure;
    try {
      page_text = page.text(cookie);
    } catch (...) {
      failure = std::current_exception();
    }
    switch (guard.end_page()) {
      case formats::PageRunGuard::Stop::requested: check_interrupted(); break;
      case formats::PageRunGuard::Stop::over_budget: throw over_budget(page_number, guard.page_budget());
      case formats::PageRunGuard::Stop::none: break;
    }
    if (failure) std::rethrow_exception(failure);
    return page_text;
  };

  try {
    std::string text;
    for (int page_number = 1; page_number <= page_count; ++page_number) {
      check_interrupted();
      report_substep(fmt::format("Extracting page {} of {}", page_number, page_count));
      const auto page = document.load_page(page_number - 1);
      text += pdf_page_block(page_number, read_page(page, page_number));
    }
    return text;
  } catch (const std::exception& error) {
    unit_log->error("Error extracting text: {}", error.what());
    result.add_warning(std::string("Text extraction error: ") + error.what());
    return {};
  }
}

std::int64_t PDFExtractor::_extract_images(const formats::PdfDocument& document, int page_count,
                                           const std::filesystem::path& images_dir, ExtractionResult& result) {
  if (!ensure_output_dir(images_dir)) {
    result.add_warning("Failed to create images directory: " + images_dir.string());
    return 0;
  }
  std::int64_t count = 0;
  try {
    for (int page_number = 1; page_number <= page_count; ++page_number) {
      check_interrupted();
      _extract_page_images(document, page_number, images_dir, result, count);
    }
  } catch (const std::exception& error) {
    unit_log->error("Error extracting images: {}", error.what());
    result.add_warning(std::string("Image extraction error: ") + error.what());
    return 0;
  }
  return count;
}

void PDFExtractor::_extract_page_images(const formats::PdfDocument& document, int page_number,
                                        const std::filesystem::path& images_dir, ExtractionResult& result,
                                        std::int64_t& count) {
  const auto started = std::chrono::steady_clock::now();
  const auto page = document.load_page(page_number - 1);
  const auto xrefs = formats::page_image_xrefs(page);
  for (std::size_t position = 0; position < xrefs.size(); ++position) {
    // Decoding cannot be stopped from outside, so a page of many large images is checked
    // between its images instead.
    check_interrupted();
    if (std::chrono::steady_clock::now() - started > page_time_budget) throw over_budget(page_number, page_time_budget);
    const auto index = position + 1;
    try {
      const auto image = formats::extract_image(document, xrefs[position]);
      ++count;
      const auto file = images_dir / fmt::format("page{}_img{}.{}", page_number, index, image.extension);
      write_binary_file(file, image.bytes);
      result.add_file(file);
      unit_log->debug("Extracted image: {}", file.filename().string());
    } catch (const std::exception& error) {
      unit_log->warn("Failed to extract image {} from page {}: {}", index, page_number, error.what());
    }
  }
}

}  // namespace vellumor
