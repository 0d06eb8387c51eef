#pragma once
// Comma-separated output that spreadsheet programs read back unchanged: UTF-8 without a byte-order
// mark, fields quoted only when they must be, the platform's line end.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vellumor {

// Appends one field to line, quoted (inner quotes doubled) only when it holds a comma, a double
// quote, a carriage return or a line feed.
void append_csv_field(std::string& line, std::string_view field);

// One record without its line end. A record whose only field is empty becomes "" so that it
// still reads back as one empty field rather than as no field at all.
std::string csv_record(const std::vector<std::string>& fields);

// Writes records to a file as they come, so a large sheet never has to be held as text.
class CsvWriter {
 public:
  // Creates or replaces the file; throws std::runtime_error naming it when that fails.
  explicit CsvWriter(const std::filesystem::path& path);
  CsvWriter(const CsvWriter&) = delete;
  CsvWriter& operator=(const CsvWriter&) = delete;

  void write_record(const std::vector<std::string>& fields);
  // Flushes and closes; throws when anything could not be written (a full disk shows up here).
  void close();

 private:
  void fail(std::string_view what) const;

  std::filesystem::path path_;
  std::ofstream out_;
  std::string line_;
};

}  // namespace vellumor
