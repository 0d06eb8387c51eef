#include "formats/xls_workbook.h"

#include <freexl.h>

#include <fstream>
#include <vector>

#include "formats/cell_text.h"
#include "formats/spreadsheet_file_kind.h"

#if defined(__SANITIZE_ADDRESS__)
// FreeXL 1.0.6 leaks a few hundred bytes to a few dozen kilobytes inside its own open call when it
// refuses a workbook without returning a handle (nothing is left for us to close). Keep leak checks
// of sanitized builds about our code.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfreexl.so\n"; }
#endif

namespace vellumor {

namespace {

std::string freexl_reason(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND:
      return "the file cannot be opened";
    case FREEXL_INSUFFICIENT_MEMORY:
      return "not enough memory to read the workbook";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
      return "not a valid .xls file: the container header is damaged";
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
      return "the file is damaged or truncated";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
      return "not a valid .xls file: the container holds no Excel workbook";
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX:
    case FREEXL_ILLEGAL_RK_VALUE:
      return "the workbook's records are damaged";
    case FREEXL_CRAFTED_FILE:
      return "the workbook is severely damaged (possibly crafted to attack readers)";
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
      return "the workbook's text uses a character set that cannot be read";
    default:
      return "the workbook cannot be read (FreeXL error " + std::to_string(code) + ")";
  }
}

// Whether the workbook stream starts with a BOF record followed by FILEPASS, the mark of a
// password-protected workbook. Streams start on a sector (or mini-sector, 64 bytes) boundary, so
// only those offsets are looked at.
bool starts_with_password_record(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  constexpr std::size_t kSector = 64;
  std::vector<char> block(1 << 16);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    for (std::size_t at = 0; at + 24 <= got; at += kSector) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(block.data() + at);
      // BOF: type 0x0809, then its length (16 in BIFF8, 8 in BIFF5), version, 0x0005 for workbook globals.
      if (bytes[0] != 0x09 || bytes[1] != 0x08 || bytes[3] != 0 || bytes[6] != 0x05 || bytes[7] != 0) continue;
      const std::size_t next = 4 + std::size_t{bytes[2]};
      if (next + 2 <= got - at && bytes[next] == 0x2F && bytes[next + 1] == 0x00) return true;
    }
  }
  return false;
}

[[noreturn]] void fail(int code) { throw SpreadsheetError(freexl_reason(code)); }

std::string cell_value_text(const FreeXL_CellValue& value) {
  switch (value.type) {
    case FREEXL_CELL_INT:
      return std::to_string(value.value.int_value);
    case FREEXL_CELL_DOUBLE:
      return cell_text::number_text(value.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      // FreeXL already gives dates and times as ISO 8601 text.
      return value.value.text_value ? std::string(value.value.text_value) : std::string();
    default:
      return {};
  }
}

}  // namespace

void XlsWorkbook::HandleCloser::operator()(const void* handle) const { freexl_close(handle); }

XlsWorkbook::XlsWorkbook(const std::filesystem::path& path) {
  const auto kind = sniff_spreadsheet_file(path);
  if (kind != SpreadsheetFileKind::ole_container && kind != SpreadsheetFileKind::biff_stream) throw SpreadsheetError(wrong_kind_reason(kind, ".xls"));

  const void* raw = nullptr;
  const int opened = freexl_open(path.string().c_str(), &raw);
  // FreeXL wants its handle closed even when opening failed.
  handle_.reset(raw);
  if (opened != FREEXL_OK) fail(opened);
  if (!handle_) {
    // FreeXL reports success without a workbook when it meets records it will not read.
    if (starts_with_password_record(path)) throw SpreadsheetError("file is password-protected (encrypted workbook)");
    throw SpreadsheetError("FreeXL cannot read this workbook: it is damaged or uses records the reader does not support");
  }

  unsigned int password = 0;
  if (freexl_get_info(handle_.get(), FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
      password == FREEXL_BIFF_OBFUSCATED) {
    throw SpreadsheetError("file is password-protected (encrypted workbook)");
  }
  unsigned int sheet_count = 0;
  if (const int got = freexl_get_info(handle_.get(), FREEXL_BIFF_SHEET_COUNT, &sheet_count); got != FREEXL_OK) {
    fail(got);
  }
  for (unsigned int i = 0; i < sheet_count && i <= 0xFFFF; ++i) {
    const char* name = nullptr;
    if (const int got = freexl_get_worksheet_name(handle_.get(), static_cast<unsigned short>(i), &name);
        got != FREEXL_OK) {
      fail(got);
    }
    sheet_names_.emplace_back(name ? name : "");
  }
}

void XlsWorkbook::read_cells(std::size_t sheet_index, const CellVisitor& visit) {
  if (sheet_index >= sheet_names_.size()) throw SpreadsheetError("no such sheet");
  const void* handle = handle_.get();
  if (const int got = freexl_select_active_worksheet(handle, static_cast<unsigned short>(sheet_index));
      got != FREEXL_OK) {
    fail(got);
  }
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (const int got = freexl_worksheet_dimensions(handle, &rows, &columns); got != FREEXL_OK) fail(got);
  for (unsigned int row = 0; row < rows; ++row) {
    for (unsigned short column = 0; column < columns; ++column) {
      FreeXL_CellValue value{};
      if (const int got = freexl_get_cell_value(handle, row, column, &value); got != FREEXL_OK) fail(got);
      if (value.type == FREEXL_CELL_NULL) continue;
      const std::string text = cell_value_text(value);
      if (!text.empty()) visit(row, column, text);
    }
  }
}

std::string XlsWorkbook::library_version() {
  const char* version = freexl_version();
  if (version == nullptr) throw SpreadsheetError("FreeXL did not report its version");
  return version;
}

}  // namespace vellumor
