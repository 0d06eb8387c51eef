/*
 * Formats records as CSV text and streams them to a file. `csv_record` and
 * `CsvWriter::write_record` share `append_record`, so both quote alike. Failures to open, write or
 * close go through `fail`, which puts the path in the message.
 */
#include "formats/csv_writer.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/text_file.h"

namespace vellumor {

void append_csv_field(std::string& line, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    line.append(field);
    return;
  }
  line.push_back('"');
  for (char c : field) {
    // A quote is written twice, so a"b becomes "a""b".
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

static void append_record(std::string& line, const std::vector<std::string>& fields) {
  if (fields.size() == 1 && fields.front().empty()) {
    line.append("\"\"");
    return;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line.push_back(',');
    append_csv_field(line, fields[i]);
  }
}

std::string csv_record(const std::vector<std::string>& fields) {
  std::string line;
  append_record(line, fields);
  return line;
}

CsvWriter::CsvWriter(const std::filesystem::path& path) : path_(path) {
  // Binary mode keeps the stream from translating line ends, including those inside fields.
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) fail(std::strerror(errno));
}

void CsvWriter::write_record(const std::vector<std::string>& fields) {
  // Clearing rather than recreating the buffer lets its capacity serve the next record.
  line_.clear();
  append_record(line_, fields);
  line_.append(LINE_END);
  out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  if (!out_) fail("write failed");
}

void CsvWriter::close() {
  out_.close();
  if (!out_) fail("write failed");
}

void CsvWriter::fail(std::string_view what) const {
  throw std::runtime_error("cannot write " + path_.string() + ": " + std::string(what));
}

}  // namespace vellumor
