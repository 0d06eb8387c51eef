#pragma once
// What a workbook file really is, judged by its first bytes rather than by its name: users save
// web pages and CSV text as ".xls", and zip packages under an ".xls" name.

#include <filesystem>
#include <string>

namespace vellumor {

enum class SpreadsheetFileKind {
  empty,
  ole_container,            // legacy .xls (or another Office binary)
  biff_stream,              // an Excel 2-4 workbook: a bare record stream without a container
  zip_package,              // .xlsx and every other zip
  markup,                   // HTML or XML text
  plain_text,               // CSV, tab-separated or other text
  unknown,
};

// Reads only the file's first bytes. Throws SpreadsheetError when the file cannot be read.
SpreadsheetFileKind sniff_spreadsheet_file(const std::filesystem::path& path);

// Why a file of this kind is not a workbook of the expected format (".xls" or ".xlsx"), in words
// a user understands.
std::string wrong_kind_reason(SpreadsheetFileKind kind, const std::string& expected_extension);

}  // namespace vellumor
