#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vellumor {

// A metadata value is a whole number or a list of texts.
using MetadataValue = std::variant<std::int64_t, std::vector<std::string>>;

// Insertion-ordered text-keyed map; setting an existing key keeps its place.
class Metadata {
 public:
  using Entry = std::pair<std::string, MetadataValue>;

  void set(const std::string& key, MetadataValue value);
  const MetadataValue* find(const std::string& key) const;
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

// What an extractor returns for one document. An error makes the document fail; a warning does not.
struct ExtractionResult {
  explicit ExtractionResult(std::filesystem::path source, bool succeeded = true)
      : source_file(std::move(source)), success(succeeded) {}

  std::filesystem::path source_file;
  bool success;
  // The files written, as path texts: a re-run holds those of every document twice over, and a
  // path object keeps each of its parts besides its text (four times the memory, as many
  // allocations).
  std::vector<std::string> extracted_files;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  Metadata metadata;
  // Pages with no text layer that look scanned and were left unread (no OCR was asked for): the
  // front ends offer to read them. Not part of the report.
  std::int64_t scanned_pages = 0;
  // The failure came from outside the document: the reader crashed or stalled, or an output could
  // not be written. A re-run reads such a document again; one refused for what it holds, not
  // until it changes. Not part of the report.
  bool failed_outside_document = false;

  void add_file(const std::filesystem::path& path) { extracted_files.push_back(path.native()); }
  void add_error(const std::string& message) {
    errors.push_back(message);
    success = false;
  }
  void add_warning(const std::string& message) { warnings.push_back(message); }

  // "ExtractionResult(report.pdf, SUCCESS, 3 files)"
  std::string to_string() const;
};

}  // namespace vellumor
