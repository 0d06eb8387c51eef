#include "extractors/word.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "config.h"
#include "core/text_file.h"
#include "core/unicode_text.h"
#include "formats/docx_document.h"
#include "formats/ooxml_error.h"

namespace vellumor {

namespace {

const std::string RULE(80, '=');

// The extension a picture is saved under. Formats without a case of their own (EMF, WMF, TIFF,
// SVG) keep their bytes under .png: nothing is converted.
std::string image_extension(const std::string& content_type) {
  if (content_type.find("png") != std::string::npos) return "png";
  if (content_type.find("jpeg") != std::string::npos || content_type.find("jpg") != std::string::npos) return "jpg";
  if (content_type.find("gif") != std::string::npos) return "gif";
  if (content_type.find("bmp") != std::string::npos) return "bmp";
  return "png";
}

constexpr std::size_t kMostTextSetAside = 64u << 20;
constexpr std::size_t kMostTextMappedIn = 16u << 20;

// Fresh memory takes a page fault per page at its first touch, and on a virtual machine a fault
// can cost more than laying out the text that fills the page; mapping the room in with one call
// is many times cheaper. Only a hint: where the system refuses, the pages come as they are used.
void map_in(std::string& text) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t begin = (start + page - 1) & ~(page - 1);
  const std::uintptr_t end = (start + std::min(text.capacity(), kMostTextMappedIn)) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)text;
#endif
}

// Lays the body out as it is read: paragraphs go straight into the text; tables wait in a
// section of their own, which follows every paragraph.
class TextLayout final : public formats::DocxBodyHandler {
 public:
  explicit TextLayout(std::string& text) : text_(text) {}

  void paragraph(std::string_view paragraph_text, std::string_view style_name) override {
    ++paragraphs_;
    const std::string trimmed = text::trim(paragraph_text);
    if (trimmed.empty()) return;
    if (style_name.starts_with("Heading")) {
      text_.append("\n").append(RULE).append("\n").append(trimmed).append("\n").append(RULE).append("\n\n");
    } else {
      text_.append(trimmed).append("\n\n");
    }
  }

  void table(formats::DocxTable table) override {
    tables_ += "--- Table " + std::to_string(++table_count_) + " ---\n";
    for (const auto& row : table.rows) {
      std::string row_text;
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) row_text += " | ";
        row_text += text::trim(row[i]);
      }
      if (!row_text.empty()) tables_ += row_text + "\n";
    }
    tables_ += "\n";
  }

  // After the body: the table section.
  void finish() {
    if (table_count_ == 0) return;
    text_.append("\n").append(RULE).append("\nTABLES\n").append(RULE).append("\n\n").append(tables_);
  }

  std::size_t paragraph_count() const { return paragraphs_; }
  std::size_t table_count() const { return table_count_; }

 private:
  std::string& text_;
  std::string tables_;
  std::size_t paragraphs_ = 0;
  std::size_t table_count_ = 0;
};

}  // namespace

WordExtractor::WordExtractor()
    : BaseExtractor({"WordExtractor", "extractors.word", "Extracting Word document: ",
                     "No data extracted from Word document"}) {}

bool WordExtractor::can_extract(const std::filesystem::path& filepath) const {
  return config::lower_extension(filepath.string()) == ".docx";
}

void WordExtractor::extract_document(const Document& document, ExtractionResult& result) {
  const auto images_dir = document.output_dir / (document.stem + "_images");
  const formats::DocxDocument docx(document.path);

  report_substep("Extracting text content");
  const std::string text = _extract_text(docx, result);
  if (!text::is_blank(text)) {
    const auto text_file = document.output_dir / (document.stem + ".txt");
    write_text_file(text_file, text);
    result.add_file(text_file);
    unit_log->info("Extracted text to " + text_file.filename().string());
  } else {
    result.add_warning("No text content found in document");
  }

  check_interrupted();

  report_substep("Extracting embedded images");
  const int images = _extract_images(docx, images_dir, result);
  if (images >= 1) {
    result.metadata.set("images_extracted", static_cast<std::int64_t>(images));
    unit_log->info("Extracted " + std::to_string(images) + " images");
  } else {
    unit_log->info("No images found in document");
  }
}

std::string WordExtractor::_extract_text(const formats::DocxDocument& document, ExtractionResult& result) const {
  try {
    std::string text;
    // Set aside at once: a text of megabytes grown step by step is copied over and over into
    // fresh memory. The text is seldom larger than the XML it comes from.
    text.reserve(document.body_size_hint(kMostTextSetAside));
    map_in(text);
    TextLayout layout(text);
    document.read_body(layout);
    layout.finish();
    result.metadata.set("paragraph_count", static_cast<std::int64_t>(layout.paragraph_count()));
    result.metadata.set("table_count", static_cast<std::int64_t>(layout.table_count()));
    return text;
  } catch (const formats::PackageError&) {
    // A body that cannot be read is a document that cannot be opened, not a text that failed.
    throw;
  } catch (const std::exception& error) {
    unit_log->error(std::string("Error extracting text: ") + error.what());
    result.add_warning(std::string("Text extraction error: ") + error.what());
    return {};
  }
}

int WordExtractor::_extract_images(const formats::DocxDocument& document, const std::filesystem::path& images_dir,
                                   ExtractionResult& result) const {
  int counter = 0;
  try {
    for (const auto& relationship : document.relationships()) {
      if (relationship.target.find("image") == std::string::npos) continue;
      check_interrupted();
      try {
        if (!ensure_output_dir(images_dir)) {
          result.add_warning("Failed to create images directory: " + images_dir.string());
          continue;
        }
        const formats::DocxPart part = document.related_part(relationship);
        const std::string extension = image_extension(part.content_type);
        ++counter;
        const auto image_file = images_dir / ("image" + std::to_string(counter) + "." + extension);
        write_binary_file(image_file, part.bytes);
        result.add_file(image_file);
        unit_log->debug("Extracted image: " + image_file.filename().string());
      } catch (const std::exception& error) {
        unit_log->warn("Failed to extract image " + std::to_string(counter) + ": " + error.what());
      }
    }
  } catch (const std::exception& error) {
    unit_log->error(std::string("Error extracting images: ") + error.what());
    result.add_warning(std::string("Image extraction error: ") + error.what());
    return 0;
  }
  return counter;
}

}  // namespace vellumor
