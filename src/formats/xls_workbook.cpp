#include "formats/xls_workbook.h"

#include "formats/biff_record_reader.h"
#include "formats/byte_source.h"
#include "formats/compound_file.h"
#include "formats/spreadsheet_file_kind.h"
#include "formats/xls_globals.h"
#include "formats/xls_sheet_reader.h"

namespace vellumor {

namespace {

// Runs a read, turning the container's and the file's own errors into reasons a user can read.
template <typename Read>
void with_reasons(Read&& read) {
  try {
    read();
  } catch (const SpreadsheetError&) {
    throw;
  } catch (const formats::CompoundFileError& error) {
    throw SpreadsheetError(std::string("the file is damaged or truncated: ") + error.what());
  } catch (const std::runtime_error& error) {
    throw SpreadsheetError(error.what());
  }
}

// Opens the workbook stream of a container, or says why there is none.
std::unique_ptr<formats::ByteSource> workbook_stream(const formats::CompoundFile& container) {
  auto stream = container.open_stream(xls::kWorkbookStreamNames);
  if (stream) return stream;
  constexpr std::array<std::string_view, 1> kEncryptedPackage = {"EncryptedPackage"};
  if (container.open_stream(kEncryptedPackage)) throw SpreadsheetError("file is password-protected");
  throw SpreadsheetError("not a valid .xls file: the container holds no readable Excel workbook");
}

}  // namespace

XlsWorkbook::XlsWorkbook(const std::filesystem::path& path) {
  const auto kind = sniff_spreadsheet_file(path);
  with_reasons([&] {
    if (kind == SpreadsheetFileKind::ole_container) {
      container_ = formats::CompoundFile::open(path);
      stream_ = workbook_stream(*container_);
    } else if (kind == SpreadsheetFileKind::biff_stream) {
      stream_ = std::make_unique<formats::FileByteSource>(path);
    } else {
      throw SpreadsheetError(wrong_kind_reason(kind, ".xls"));
    }
    open_records();
  });
}

std::unique_ptr<XlsWorkbook> XlsWorkbook::from_bytes(std::string bytes) {
  std::unique_ptr<XlsWorkbook> workbook(new XlsWorkbook());
  workbook->bytes_ = std::move(bytes);
  const std::string_view view = workbook->bytes_;
  const auto kind = sniff_spreadsheet_bytes(view.substr(0, 4096));
  with_reasons([&] {
    if (kind == SpreadsheetFileKind::ole_container) {
      workbook->container_ = formats::CompoundFile::open_bytes(view);
      workbook->stream_ = workbook_stream(*workbook->container_);
    } else if (kind == SpreadsheetFileKind::biff_stream) {
      workbook->stream_ = std::make_unique<formats::MemoryByteSource>(view);
    } else {
      throw SpreadsheetError(wrong_kind_reason(kind, ".xls"));
    }
    workbook->open_records();
  });
  return workbook;
}

XlsWorkbook::~XlsWorkbook() = default;

void XlsWorkbook::open_records() {
  reader_ = std::make_unique<xls::RecordReader>(*stream_);
  globals_ = std::make_unique<xls::WorkbookGlobals>(xls::read_workbook_globals(*reader_));
  for (const auto& sheet : globals_->sheets) sheet_names_.push_back(sheet.name);
  if (!globals_->decryption_method.empty()) {
    notes_.push_back(
        "Workbook is encrypted with Excel's default password (protected against changes only); "
        "decrypted (" +
        globals_->decryption_method + ") and read");
  }
}

void XlsWorkbook::read_cells(std::size_t sheet_index, const CellVisitor& visit) {
  if (sheet_index >= sheet_names_.size()) throw SpreadsheetError("no such sheet");
  with_reasons([&] { xls::read_sheet_cells(*reader_, *globals_, sheet_index, visit); });
}

std::string XlsWorkbook::library_version() {
  try {
    return formats::CompoundFile::library_version();
  } catch (const std::exception& error) {
    throw SpreadsheetError(error.what());
  }
}

}  // namespace vellumor
