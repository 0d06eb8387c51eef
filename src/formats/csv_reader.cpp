/*
 * Splits a CSV file into records one character at a time, with `quoted` deciding whether commas
 * and line ends are separators or text. At most `max_records` are collected, and the rest of the
 * file is left unread.
 */
#include "formats/csv_reader.h"

#include <fstream>
#include <stdexcept>

namespace vellumor {

std::vector<std::vector<std::string>> read_csv_records(const std::filesystem::path& path, std::size_t max_records) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.filename().string());
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;      // inside a quoted field
  bool any = false;         // the record has begun
  auto end_record = [&] {
    record.push_back(std::move(field));
    field.clear();
    records.push_back(std::move(record));
    record.clear();
    any = false;
  };
  char c;
  while (records.size() < max_records && in.get(c)) {
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (in.peek() == '"') {
        // The second quote of a doubled pair is consumed here, or it would close the field.
        in.get(c);
        field += '"';
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\n') {
      end_record();
    } else if (c == '\r') {
      if (in.peek() == '\n') in.get(c);
      end_record();
    } else {
      field += c;
      any = true;
    }
  }
  if (in.bad()) throw std::runtime_error("cannot read " + path.filename().string());
  // Keeps a last record that has no line end: "a,b" gives two fields. After a final "\n" `any` is
  // false, so no empty record is added.
  if (any && records.size() < max_records) end_record();
  return records;
}

}  // namespace vellumor
