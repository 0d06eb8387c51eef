#pragma once
// The contract between the extraction run and the document extractors, and the one skeleton that
// every extractor's extract follows: the reader check, the output folder, the output name, the
// failure messages and the "nothing written" warning. A format supplies only what is its own.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "core/interrupt_flag.h"
#include "core/log.h"
#include "extractors/extraction_result.h"

namespace vellumor {

// The one exception that leaves an extractor: the user skipped or cancelled. It is deliberately
// no std::exception, so that a handler for ordinary failures can never swallow it.
class ExtractionInterrupted {
 public:
  const char* what() const noexcept { return "Extraction interrupted by user"; }
};

class BaseExtractor {
 public:
  using SubstepCallback = std::function<void(const std::string&)>;

  // One document as the skeleton hands it to the format.
  struct Document {
    std::filesystem::path path;
    std::string file_name;             // the final component, extension included
    std::string extension;             // lower-cased, with its dot
    std::filesystem::path output_dir;  // exists
    std::string stem;                  // the claimed sanitized name, base of every output name
  };

  // What a format says in the skeleton's messages.
  struct Texts {
    std::string class_name;       // "PDFExtractor": the logger of the base's services
    std::string unit_logger;      // "extractors.pdf": the logger of the format's own lines
    std::string start_line;       // "Extracting PDF file: ", followed by the file name
    std::string no_data_warning;  // "No data extracted from PDF"
  };

  explicit BaseExtractor(Texts texts);
  virtual ~BaseExtractor() = default;
  BaseExtractor(const BaseExtractor&) = delete;
  BaseExtractor& operator=(const BaseExtractor&) = delete;

  void set_substep_callback(SubstepCallback callback) { substep_callback = std::move(callback); }
  // Safe from any of the extractor's threads (a PDF's page workers report OCR as it goes); the
  // callback is called by one at a time.
  void report_substep(const std::string& message) const {
    if (!substep_callback) return;
    std::lock_guard lock(substep_mutex_);
    substep_callback(message);
  }

  // Each document also gets a Markdown file ({stem}.md) that keeps its structure.
  void write_markdown(bool on) { markdown_ = on; }
  bool writes_markdown() const { return markdown_; }

  // Safe from any thread at any time.
  void interrupt() { interrupt_.raise(); }
  void reset_interrupt() { interrupt_.clear(); }
  // Throws ExtractionInterrupted while the flag is set; never clears it.
  void check_interrupted() const {
    if (interrupt_.is_raised()) throw ExtractionInterrupted();
  }
  bool is_interrupted() const { return interrupt_.is_raised(); }
  // Stops when the current document is interrupted: for waits and child processes.
  std::stop_token interrupt_token() const { return interrupt_.token(); }

  // Decides by the lower-cased extension and the reader's availability; never opens the file.
  virtual bool can_extract(const std::filesystem::path& filepath) const = 0;
  // Writes the document's outputs under output_dir (which may not exist yet), each named after
  // stem: the name the run claimed for this document, so that two documents of one folder whose
  // names sanitize alike keep apart (see OutputNames). Every failure ends up in the result; only
  // ExtractionInterrupted leaves.
  virtual ExtractionResult extract(const std::filesystem::path& filepath, const std::filesystem::path& output_dir,
                                   const std::string& stem);
  // A document on its own: its outputs are named after its sanitized file name.
  ExtractionResult extract(const std::filesystem::path& filepath, const std::filesystem::path& output_dir);

  // What this extractor appends to a document's stem for each file and folder it may make in
  // the document's output folder ("" for a folder of the stem's own name): the run claims them
  // all with the stem (see OutputNames). The text file and, when asked for, the Markdown file
  // unless a format says otherwise.
  virtual std::vector<std::string> output_suffixes() const;

  static std::string sanitize_filename(std::string_view name,
                                       std::size_t max_length = config::MAX_FILENAME_LENGTH);
  // Creates the folder and its parents; false (and an error log line) on failure, never throws.
  bool ensure_output_dir(const std::filesystem::path& output_dir) const;
  // A path in directory under which nothing exists yet; throws after base_name_1000.
  static std::filesystem::path get_unique_filename(const std::filesystem::path& directory,
                                                   const std::string& base_name, std::string extension);

  log::Logger logger;
  SubstepCallback substep_callback;

 protected:
  // The error that fails a document this extractor cannot read (its reader is unusable), or
  // nothing. The run never gets here for such documents, since can_extract declines them.
  virtual std::optional<std::string> refusal(const Document& document) const;
  // The format's work. Throws for a failure that ends the document.
  virtual void extract_document(const Document& document, ExtractionResult& result) = 0;
  // The info line for a document that wrote files.
  virtual std::string success_line(const Document& document, const ExtractionResult& result) const;

  // Writes {stem}.md in output_dir when markdown holds anything, and lists it among the
  // document's files. A failure to write it is a warning: the document's other outputs stand.
  void save_markdown(const Document& document, std::string_view markdown, ExtractionResult& result) const;

  // The format's own log lines.
  log::Logger unit_log;

 private:
  Texts texts_;
  InterruptFlag interrupt_;
  bool markdown_ = false;
  mutable std::mutex substep_mutex_;
};

}  // namespace vellumor
