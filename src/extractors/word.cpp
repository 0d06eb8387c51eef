/*
 * Extracts a Word document's text, pictures and, on request, Markdown, with the same steps for
 * both file formats. The body is read once and streamed through a layout into a staged text file,
 * with a second handler building the Markdown alongside. The pictures are saved next; a callback
 * links each one in the Markdown and reads it by OCR. Their text can only be added after that, so
 * it is appended to the finished text file and to the Markdown, which is saved last.
 */
#include "extractors/word.h"

#include <optional>
#include <stdexcept>
#include <string_view>

#include "config.h"
#include "core/staged_file.h"
#include "core/text_file.h"
#include "core/unicode_text.h"
#include "extractors/picture_ocr.h"
#include "extractors/word_markdown.h"
#include "formats/doc_document.h"
#include "formats/docx_document.h"
#include "formats/ocr_engine.h"
#include "formats/ooxml_error.h"

namespace vellumor {

namespace {

const std::string RULE(80, '=');

// The extension a picture is saved under. Formats without a case of their own (EMF, WMF, TIFF,
// SVG) keep their bytes under .png: nothing is converted.
std::string image_extension(const std::string& content_type) {
  if (content_type.find("png") != std::string::npos) return "png";
  // Any content type that contains one of these words matches, so "image/jpeg" and "image/jpg"
  // both give jpg.
  if (content_type.find("jpeg") != std::string::npos || content_type.find("jpg") != std::string::npos) return "jpg";
  if (content_type.find("gif") != std::string::npos) return "gif";
  if (content_type.find("bmp") != std::string::npos) return "bmp";
  return "png";
}

// A failure to write the text file: it ends the document, unlike a failure to lay the text out.
class TextFileFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text file, written while the body is read: a text of megabytes is never held whole, only
// the last piece of it. The file is created at the first piece that goes out, so a document
// without text leaves none, and it gets its name only once the whole text is in.
class TextFileWriter {
 public:
  explicit TextFileWriter(std::filesystem::path path) : path_(std::move(path)) { pending_.reserve(kPiece); }

  void append(std::string_view text) {
    // The buffer can pass kPiece by the length of one append; it is sent whole, never split at the
    // limit.
    pending_.append(text);
    if (pending_.size() >= kPiece) send();
  }
  void commit() {
    // Sending creates the file even when nothing is pending, so commit must be called only for a
    // document that has text; _extract_text asks finish() first.
    send();
    if (file_) guarded([this] { file_->commit(path_); });
  }

 private:
  static constexpr std::size_t kPiece = 256 * 1024;

  // Gives every file error one type, by which _extract_text can tell a failed write from a failed
  // layout.
  template <typename Action>
  void guarded(Action&& action) {
    try {
      action();
    } catch (const std::exception& error) {
      throw TextFileFailure(error.what());
    }
  }

  void send() {
    guarded([this] {
      // The staged file is opened in the target's own folder. A bare name such as "report.txt" has
      // an empty parent path, which stands for the current folder.
      if (!file_) file_.emplace(path_.parent_path().empty() ? std::filesystem::path(".") : path_.parent_path());
      if constexpr (LINE_END == "\n") {
        file_->append(pending_);
      } else {
        std::string_view text = pending_;
        // Where lines end differently, "a\nb" goes out as "a", LINE_END, and then "b" after the
        // loop. The text is cut into views, so no converted copy of the piece is built.
        for (std::size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
          file_->append(text.substr(0, end));
          file_->append(LINE_END);
        }
        file_->append(text);
      }
    });
    pending_.clear();
  }

  std::filesystem::path path_;
  std::optional<StagedFile> file_;
  std::string pending_;
};

// Lays the body out as it is read: paragraphs go straight to the file; tables wait in a
// section of their own, which follows every paragraph.
class TextLayout final : public formats::WordBodyHandler {
 public:
  explicit TextLayout(TextFileWriter& out) : out_(out) {}

  void paragraph(std::string_view paragraph_text, std::string_view style_name) override {
    // Counted before the blank test, so paragraph_count includes empty paragraphs that never reach
    // the file.
    ++paragraphs_;
    const std::string trimmed = text::trim(paragraph_text);
    if (trimmed.empty()) return;
    has_text_ = true;
    // Matches by prefix, so "Heading 1" and "Heading 2" are set alike, between two rules.
    if (style_name.starts_with("Heading")) {
      out_.append("\n");
      out_.append(RULE);
      out_.append("\n");
      out_.append(trimmed);
      out_.append("\n");
      out_.append(RULE);
      out_.append("\n\n");
    } else {
      out_.append(trimmed);
      out_.append("\n\n");
    }
  }

  void table(formats::WordTable table) override {
    // The number goes up for every table, even one whose rows are all left out below.
    tables_ += "--- Table " + std::to_string(++table_count_) + " ---\n";
    for (const auto& row : table.rows) {
      std::string row_text;
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) row_text += " | ";
        row_text += text::trim(row[i]);
      }
      // Only a row with no cells or a single blank one is dropped. Two blank cells still give " |
      // " and are written, which keeps the row's place in the table.
      if (!row_text.empty()) tables_ += row_text + "\n";
    }
    tables_ += "\n";
  }

  // After the body: the table section. False when the text is empty, nothing having gone out.
  bool finish() {
    // One table is enough to count as text, even when no paragraph had any. Without tables, the
    // answer depends on whether a paragraph was written.
    if (table_count_ == 0) return has_text_;
    out_.append("\n" + RULE + "\nTABLES\n" + RULE + "\n\n");
    out_.append(tables_);
    return true;
  }

  std::size_t paragraph_count() const { return paragraphs_; }
  std::size_t table_count() const { return table_count_; }

 private:
  TextFileWriter& out_;
  std::string tables_;
  bool has_text_ = false;
  std::size_t paragraphs_ = 0;
  std::size_t table_count_ = 0;
};

// The body read once for the text file and the Markdown. The text file takes only the text; the
// Markdown takes the blocks' parts when it wants them.
class BothLayouts final : public formats::WordBodyHandler {
 public:
  // Both handlers are held by reference and have to outlive the read.
  BothLayouts(formats::WordBodyHandler& first, formats::WordBodyHandler& second) : first_(first), second_(second) {}
  void paragraph(std::string_view text, std::string_view style_name) override {
    first_.paragraph(text, style_name);
    second_.paragraph(text, style_name);
  }
  void table(formats::WordTable table) override {
    // The second handler gets a copy and the first then takes the original; in the other order the
    // second would be given a table already moved from.
    second_.table(table);
    first_.table(std::move(table));
  }
  bool wants_parts() const override { return second_.wants_parts(); }
  void paragraph_parts(std::string_view text, const formats::WordParagraphParts& parts) override {
    // The text layout is given the same text and style name as in a plain read, so asking for
    // Markdown does not change what it is told about a paragraph.
    first_.paragraph(text, parts.style_name);
    second_.paragraph_parts(text, parts);
  }
  void table_parts(formats::WordTable table, formats::WordTableParts parts) override {
    // Same order as in table(): copy first, move last. The parts go to the second handler alone
    // and can be moved at once.
    second_.table_parts(table, std::move(parts));
    first_.table(std::move(table));
  }

 private:
  formats::WordBodyHandler& first_;
  formats::WordBodyHandler& second_;
};

}  // namespace

WordExtractor::WordExtractor(config::FormatChoice formats)
    : BaseExtractor({"WordExtractor", "extractors.word", "Extracting Word document: ",
                     "No data extracted from Word document"}),
      formats_(formats) {}

std::vector<std::string> WordExtractor::output_suffixes() const {
  std::vector<std::string> suffixes = BaseExtractor::output_suffixes();
  // Has to match the folder name that extract_contents builds for the pictures.
  suffixes.emplace_back("_images");
  return suffixes;
}

bool WordExtractor::can_extract(const std::filesystem::path& filepath) const {
  const std::string reader = config::read_as(filepath.string(), formats_);
  return reader == ".docx" || reader == ".doc";
}

void WordExtractor::extract_document(const Document& document, ExtractionResult& result) {
  if (document.extension == ".doc") {
    // The document is a temporary that lives until extract_contents returns, so nothing kept
    // beyond that call may refer to it.
    extract_contents(formats::DocDocument(document.path), document, result);
  } else {
    extract_contents(formats::DocxDocument(document.path), document, result);
  }
}

// A template because the two readers share no common picture interface here: the reader's type
// selects the _extract_images overload.
template <typename WordDocument>
void WordExtractor::extract_contents(const WordDocument& word, const Document& document, ExtractionResult& result) {
  const auto images_dir = document.output_dir / (document.stem + "_images");

  report_substep("Extracting text content");
  const auto text_file = document.output_dir / (document.stem + ".txt");
  std::optional<WordMarkdown> markdown;
  if (writes_markdown()) {
    markdown.emplace();
    // Notes and the like are extras: an error in reading them costs the Markdown those parts,
    // while the same kind of error in the body ends the document.
    try {
      markdown->annotate(word.annotations());
    } catch (const formats::PackageError& error) {
      unit_log->warn(std::string("Notes, comments, headers and footers left out of the Markdown: ") + error.what());
    } catch (const formats::DocError& error) {
      unit_log->warn(std::string("Notes, comments, headers and footers left out of the Markdown: ") + error.what());
    }
  }
  // The Markdown builder rides along as the second handler, so the body is not read twice.
  const bool had_text = _extract_text(word, text_file, result, markdown ? &*markdown : nullptr);
  if (had_text) {
    result.add_file(text_file);
    unit_log->info("Extracted text to " + text_file.filename().string());
  } else {
    result.add_warning("No text content found in document");
  }

  check_interrupted();

  report_substep("Extracting embedded images");
  std::optional<PictureOcr> pictures;
  if (ocr_engines_) pictures.emplace(ocr_engines_);
  PictureHandler read_picture;
  // Left empty when neither OCR nor Markdown wants the pictures; write_pictures tests for that and
  // then only saves the files.
  if (pictures || markdown) {
    read_picture = [&](int number, const formats::WordPicture& picture, std::string_view source) {
      if (markdown) {
        // The link is relative and has to name the file exactly as write_pictures does: number 2
        // of a JPEG in "report_images" gives "report_images/image2.jpg". It is set before the OCR,
        // so a picture whose text cannot be read is still linked.
        markdown->picture(images_dir.filename().string() + "/image" + std::to_string(number) + "." +
                              image_extension(picture.content_type),
                          source);
      }
      if (!pictures) return;
      report_substep("Reading picture " + std::to_string(number) + " by OCR");
      pictures->read(number, picture.bytes, [this] { return is_interrupted(); });
    };
  }
  const int images = _extract_images(word, images_dir, result, read_picture);
  // A stop during the last picture's OCR passes over that picture alone.
  check_interrupted();
  if (images >= 1) {
    result.metadata.set("images_extracted", static_cast<std::int64_t>(images));
    unit_log->info("Extracted " + std::to_string(images) + " images");
  } else {
    unit_log->info("No images found in document");
  }
  if (pictures) {
    result.metadata.set("ocr_pictures", static_cast<std::int64_t>(pictures->count()));
    // With no text found in pictures the text file is left alone, so a document without text still
    // gets no file.
    if (pictures->count() > 0) add_picture_text(text_file, had_text, pictures->text(), result);
  }
  if (markdown) {
    std::string document_markdown = markdown->take();
    if (pictures && pictures->count() > 0) document_markdown += "\n" + markdown::text_paragraphs(pictures->text());
    save_markdown(document, document_markdown, result);
  }
}

void WordExtractor::add_picture_text(const std::filesystem::path& text_file, bool had_text, const std::string& text,
                                     ExtractionResult& result) const {
  try {
    // Without body text no file was committed, so this call is what first puts text at that path.
    append_text_file(text_file, text);
  } catch (const std::exception& error) {
    result.add_warning(std::string("Failed to add the text of pictures: ") + error.what());
    return;
  }
  // With body text, the file is already listed in the result and no warning about missing text was
  // given.
  if (had_text) return;
  result.add_file(text_file);
  // Matched by its full wording, so it has to stay equal to the warning set in extract_contents.
  std::erase(result.warnings, std::string("No text content found in document"));
}

bool WordExtractor::_extract_text(const formats::WordBodySource& document, const std::filesystem::path& text_file,
                                  ExtractionResult& result, formats::WordBodyHandler* also) const {
  try {
    TextFileWriter out(text_file);
    TextLayout layout(out);
    if (also != nullptr) {
      BothLayouts both(layout, *also);
      document.read_body(both);
    } else {
      document.read_body(layout);
    }
    const bool written = layout.finish();
    // Set after the body has been read through, and also for a document without text, whose counts
    // are still known.
    result.metadata.set("paragraph_count", static_cast<std::int64_t>(layout.paragraph_count()));
    result.metadata.set("table_count", static_cast<std::int64_t>(layout.table_count()));
    // Until here the text exists only in the buffer and the staged file; an exception on the way
    // leaves the target path without a new file.
    if (written) out.commit();
    return written;
  } catch (const formats::PackageError&) {
    // A body that cannot be read is a document that cannot be opened, not a text that failed.
    throw;
  } catch (const formats::DocError&) {
    throw;
  } catch (const TextFileFailure&) {
    // TextFileFailure is a std::runtime_error, so without this clause the general one below would
    // turn a failed write into a mere warning.
    throw;
  } catch (const std::exception& error) {
    unit_log->error(std::string("Error extracting text: ") + error.what());
    result.add_warning(std::string("Text extraction error: ") + error.what());
    return false;
  }
}

// Saves pictures from either format. each_picture walks the document and calls take once for each
// picture, with its source and a function that fetches it. The fetch runs inside take's own try,
// so a picture that cannot be read is logged and the walk goes on to the next.
template <typename EachPicture>
int WordExtractor::write_pictures(const std::filesystem::path& images_dir, ExtractionResult& result,
                                  const EachPicture& each_picture, const PictureHandler& on_picture) const {
  int counter = 0;
  const auto take = [&](std::string_view source, const auto& fetch) {
    check_interrupted();
    try {
      // Asked for at the first picture and not earlier, so a document without pictures gets no
      // folder from here.
      if (!ensure_output_dir(images_dir)) {
        result.add_warning("Failed to create images directory: " + images_dir.string());
        return;
      }
      const formats::WordPicture picture = fetch();
      // Goes up only after the fetch has succeeded, so an unreadable picture uses no number: if
      // the second of three fails, the third is saved as image2.
      ++counter;
      const auto image_file =
          images_dir / ("image" + std::to_string(counter) + "." + image_extension(picture.content_type));
      write_binary_file(image_file, picture.bytes);
      result.add_file(image_file);
      unit_log->debug("Extracted image: " + image_file.filename().string());
      // Called after the file is written and listed, so an error in the callback is logged but
      // does not take the saved picture away.
      if (on_picture) on_picture(counter, picture, source);
    } catch (const std::exception& error) {
      unit_log->warn("Failed to extract image " + std::to_string(counter) + ": " + error.what());
    }
  };
  try {
    each_picture(take);
  } catch (const std::exception& error) {
    unit_log->error(std::string("Error extracting images: ") + error.what());
    result.add_warning(std::string("Image extraction error: ") + error.what());
    return 0;
  }
  return counter;
}

int WordExtractor::_extract_images(const formats::DocxDocument& document, const std::filesystem::path& images_dir,
                                   ExtractionResult& result, const PictureHandler& on_picture) const {
  return write_pictures(images_dir, result, [&](const auto& take) {
    for (const auto& relationship : document.relationships()) {
      // Pictures are recognised by their target, such as "media/image1.png"; relationships to
      // styles, fonts or links are passed over unless their target contains the word.
      if (relationship.target.find("image") == std::string::npos) continue;
      // The relationship's id is the source, by which the Markdown can place the picture. The part
      // is loaded inside the function, so a broken one is lost alone.
      take(relationship.id, [&] {
        formats::DocxPart part = document.related_part(relationship);
        return formats::WordPicture{std::move(part.bytes), std::move(part.content_type)};
      });
    }
  }, on_picture);
}

int WordExtractor::_extract_images(const formats::DocDocument& document, const std::filesystem::path& images_dir,
                                   ExtractionResult& result, const PictureHandler& on_picture) const {
  return write_pictures(images_dir, result, [&](const auto& take) {
    document.read_pictures_by_source([&](formats::WordPicture picture, std::string_view source) {
      // The picture is already in memory when it gets here. The function can move it out because
      // take fetches at most once.
      take(source, [&] { return std::move(picture); });
    });
  }, on_picture);
}

}  // namespace vellumor
