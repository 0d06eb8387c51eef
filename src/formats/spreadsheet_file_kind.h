#pragma once
// What a workbook file really is, judged by its first bytes rather than by its name: users save
// web pages and CSV text as ".xls", zip packages under an ".xls" name and .xls files as ".xlsx".

#include <filesystem>
#include <string>
#include <string_view>

namespace vellumor {

enum class SpreadsheetFileKind {
  empty,
  ole_container,  // legacy .xls (or another Office binary)
  biff_stream,    // an Excel 2-4 workbook: a bare record stream without a container
  zip_package,    // .xlsx and every other zip
  markup,         // HTML or XML text
  plain_text,     // CSV, tab-separated or other text
  unknown,
};

// Judges the first bytes of a file (a few kilobytes are enough).
SpreadsheetFileKind sniff_spreadsheet_bytes(std::string_view head);
// Reads only the file's first bytes. Throws SpreadsheetError when the file cannot be read.
SpreadsheetFileKind sniff_spreadsheet_file(const std::filesystem::path& path);

// Why a file of this kind is not a workbook of the expected format (".xls" or ".xlsx"), in words
// a user understands.
std::string wrong_kind_reason(SpreadsheetFileKind kind, const std::string& expected_extension);

// Which of the two workbook formats the file's content is, whatever its name says: ".xlsx" for a
// zip package, ".xls" for a bare BIFF stream or a compound file holding a workbook stream, and
// empty for anything else (text, an encrypted .xlsx, a damaged file), which the reader its name
// points to then explains.
std::string workbook_content_extension(const std::filesystem::path& path);

}  // namespace vellumor
