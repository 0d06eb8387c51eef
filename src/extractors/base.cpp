/*
 * Carries one document from its path to a result: a document the format cannot read is turned
 * away, the output folder is made, and the format's extract_document does the work. Errors,
 * warnings and written files collect in one ExtractionResult, which is returned even when the work
 * fails. Formats shape this through virtual methods such as refusal and success_line, and can call
 * save_markdown and ensure_output_dir from within their own work.
 */
#include "extractors/base.h"

#include <system_error>

#include "config.h"
#include "core/filename.h"
#include "core/staged_file.h"
#include "core/text_file.h"
#include "extractors/output_names.h"

namespace vellumor {

// texts_ is declared after both loggers and so is initialised last; moving texts any earlier could
// leave the loggers without their names.
BaseExtractor::BaseExtractor(Texts texts)
    : logger(log::get(texts.class_name)), unit_log(log::get(texts.unit_logger)), texts_(std::move(texts)) {}

ExtractionResult BaseExtractor::extract(const std::filesystem::path& filepath,
                                        const std::filesystem::path& output_dir) {
  // output_suffixes is virtual, so the claim covers the names the actual format may write, not
  // just the defaults below.
  return extract(filepath, output_dir,
                 OutputNames().claim(output_dir, sanitize_filename(filepath.filename().string()), output_suffixes()));
}

std::vector<std::string> BaseExtractor::output_suffixes() const {
  if (markdown_) return {".txt", ".md"};
  return {".txt"};
}

ExtractionResult BaseExtractor::extract(const std::filesystem::path& filepath, const std::filesystem::path& output_dir,
                                        const std::string& stem) {
  ExtractionResult result(filepath);
  Document document;
  document.path = filepath;
  document.file_name = filepath.filename().string();
  document.extension = config::lower_extension(filepath.string());
  document.output_dir = output_dir;
  document.stem = stem;
  // Asked before anything is created or logged, so a refused document leaves no new folder and no
  // start line.
  if (auto error = refusal(document)) {
    result.add_error(*error);
    return result;
  }
  try {
    unit_log->info(texts_.start_line + document.file_name);
    if (!ensure_output_dir(output_dir)) {
      result.add_error("Failed to create output directory: " + output_dir.string());
      result.failed_outside_document = true;
      return result;
    }
    extract_document(document, result);
    // Judged by the listed files alone: a format that returns normally without adding one gets the
    // no-data warning, even if it has already reported an error.
    if (!result.extracted_files.empty()) {
      unit_log->info(success_line(document, result));
    } else {
      result.add_warning(texts_.no_data_warning);
    }
  } catch (const std::exception& error) {
    const std::string message = "Failed to extract " + document.file_name + ": " + error.what();
    unit_log->error(message);
    result.add_error(message);
    // The pointer form of dynamic_cast yields null instead of throwing, so the flag is set only
    // for an OutputWriteError or a type derived from it.
    result.failed_outside_document = dynamic_cast<const OutputWriteError*>(&error) != nullptr;
  }
  return result;
}

std::optional<std::string> BaseExtractor::refusal(const Document&) const { return std::nullopt; }

std::string BaseExtractor::success_line(const Document& document, const ExtractionResult&) const {
  return "Successfully extracted data from " + document.file_name;
}

std::string BaseExtractor::sanitize_filename(std::string_view name, std::size_t max_length) {
  // The namespace must be spelled out: the bare name would find this member first and call itself
  // without end.
  return vellumor::sanitize_filename(name, max_length);
}

void BaseExtractor::save_markdown(const Document& document, std::string_view markdown, ExtractionResult& result) const {
  if (markdown.empty()) return;
  const auto file = document.output_dir / (document.stem + ".md");
  try {
    write_text_file(file, markdown);
  } catch (const std::exception& error) {
    unit_log->warn("Failed to write Markdown: {}", error.what());
    result.add_warning(std::string("Failed to write Markdown: ") + error.what());
    return;
  }
  // Reached only after the write succeeded, so a failed Markdown file is not listed.
  result.add_file(file);
  unit_log->info("Wrote Markdown to {}", file.filename().string());
}

bool BaseExtractor::ensure_output_dir(const std::filesystem::path& output_dir) const {
  std::error_code error;
  std::filesystem::create_directories(output_dir, error);
  std::string reason;
  if (error) {
    reason = error.message();
  } else if (std::filesystem::is_symlink(std::filesystem::symlink_status(output_dir, error))) {
    // A link where an output folder goes would carry the files out of the output tree.
    reason = "it is a symbolic link";
  } else if (!std::filesystem::is_directory(output_dir, error)) {
    reason = std::make_error_code(std::errc::not_a_directory).message();
  }
  if (!reason.empty()) {
    logger->error("Failed to create output directory " + output_dir.string() + ": " + reason);
    return false;
  }
  return true;
}

std::filesystem::path BaseExtractor::get_unique_filename(const std::filesystem::path& directory,
                                                         const std::string& base_name, std::string extension) {
  if (!extension.starts_with('.')) extension.insert(0, 1, '.');
  auto is_free = [](const std::filesystem::path& candidate) {
    std::error_code error;
    return !std::filesystem::exists(candidate, error);
  };
  auto candidate = directory / (base_name + extension);
  if (is_free(candidate)) return candidate;
  // With "report" and "txt" the tries run report.txt, report_1.txt, report_2.txt and so on up to
  // report_1000.txt, then the method throws.
  for (int n = 1; n <= 1000; ++n) {
    candidate = directory / (base_name + "_" + std::to_string(n) + extension);
    if (is_free(candidate)) return candidate;
  }
  throw std::runtime_error("Too many files with similar names: " + base_name);
}

}  // namespace vellumor
