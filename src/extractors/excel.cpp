#include "extractors/excel.h"

#include <stdexcept>

#include "core/text_file.h"
#include "formats/spreadsheet.h"
#include "formats/spreadsheet_file_kind.h"
#include "formats/xls_workbook.h"
#include "formats/xlsx_drawings.h"
#include "formats/xlsx_workbook.h"

namespace vellumor {

namespace {

constexpr const char* kXlsxReader = "XLSX reader (expat)";
constexpr const char* kXlsReader = "XLS reader (BIFF over libgsf)";

std::string joined(const std::vector<std::string>& names, const std::string& separator) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += separator;
    text += names[i];
  }
  return text;
}

// The .xls reader's notes (a workbook decrypted with Excel's default password) become warnings.
Spreadsheet open_workbook(const std::filesystem::path& path, const std::string& format, ExtractionResult& result) {
  if (format != ".xls") return Spreadsheet::open(path, Spreadsheet::Format::xlsx);
  auto workbook = std::make_unique<XlsWorkbook>(path);
  for (const std::string& note : workbook->notes()) result.add_warning(note);
  return Spreadsheet(std::move(workbook));
}

}  // namespace

ExcelExtractor::ExcelExtractor(std::filesystem::path output_base)
    : BaseExtractor(std::move(output_base), "ExcelExtractor"), log_(log::get("extractors.excel")) {
  try {
    XlsxWorkbook::library_version();
    xlsx_available = true;
  } catch (const std::exception&) {
    log_->warn(std::string(kXlsxReader) + " not available - .xlsx files cannot be processed");
  }
  try {
    XlsWorkbook::library_version();
    xls_available = true;
  } catch (const std::exception&) {
    log_->warn(std::string(kXlsReader) + " not available - .xls files cannot be processed");
  }
}

bool ExcelExtractor::can_extract(const std::filesystem::path& filepath) const {
  const std::string extension = config::lower_extension(filepath.string());
  return (extension == ".xlsx" && xlsx_available) || (extension == ".xls" && xls_available);
}

ExtractionResult ExcelExtractor::extract(const std::filesystem::path& filepath, const std::filesystem::path& output_dir) {
  ExtractionResult result(filepath);
  const std::string file_name = filepath.filename().string();
  try {
    if (!ensure_output_dir(output_dir)) {
      result.add_error("Failed to create output directory: " + output_dir.string());
      return result;
    }
    const std::string extension = config::lower_extension(filepath.string());
    if (extension == ".xlsx") {
      if (!xlsx_available) {
        result.add_error(std::string(kXlsxReader) + " not installed - cannot process .xlsx files");
        return result;
      }
    } else if (extension == ".xls") {
      if (!xls_available) {
        result.add_error(std::string(kXlsReader) + " not installed - cannot process .xls files");
        return result;
      }
    } else {
      result.add_error("Unsupported file extension: " + extension);
      return result;
    }
    _run_steps(filepath, output_dir, extension, result);
  } catch (const ExtractionInterrupted&) {
    throw;
  } catch (const std::exception& error) {
    const std::string message = "Failed to extract " + file_name + ": " + error.what();
    log_->error(message);
    result.add_error(message);
  }
  return result;
}

void ExcelExtractor::_run_steps(const std::filesystem::path& filepath, const std::filesystem::path& output_dir,
                                const std::string& extension, ExtractionResult& result) {
  const std::string file_name = filepath.filename().string();
  log_->info("Extracting Excel file: " + file_name);

  const std::filesystem::path workbook_folder = output_dir / claim_output_name(output_dir, sanitize_filename(file_name));
  if (!ensure_output_dir(workbook_folder)) {
    result.add_error("Failed to create output directory: " + workbook_folder.string());
    return;
  }

  // A workbook saved under the other format's extension is read by what it holds.
  std::string format = extension;
  if (const std::string content = workbook_content_extension(filepath); !content.empty() && content != extension) {
    const bool reader_available = content == ".xls" ? xls_available : xlsx_available;
    if (reader_available) {
      format = content;
      const std::string warning = "File is an " + content + " workbook saved under an " + extension +
                                  " name; read as " + content;
      log_->warn(warning + ": " + file_name);
      result.add_warning(warning);
    }
  }
  Spreadsheet workbook = open_workbook(filepath, format, result);
  const std::vector<std::string> sheet_names = workbook.sheet_names();
  log_->info("Found " + std::to_string(sheet_names.size()) + " sheets: " + joined(sheet_names, ", "));
  result.metadata.set("sheet_count", static_cast<std::int64_t>(sheet_names.size()));
  result.metadata.set("sheet_names", sheet_names);

  for (std::size_t i = 0; i < sheet_names.size(); ++i) {
    check_interrupted();
    const std::string& sheet_name = sheet_names[i];
    report_substep("Extracting sheet " + std::to_string(i + 1) + " of " + std::to_string(sheet_names.size()) + ": " +
                   sheet_name);
    try {
      _extract_sheet(workbook, i, sheet_name, workbook_folder, result);
    } catch (const ExtractionInterrupted&) {
      throw;
    } catch (const std::exception& error) {
      const std::string message = "Error extracting sheet '" + sheet_name + "': " + error.what();
      log_->error(message);
      result.add_warning(message);
    }
  }
  check_interrupted();

  if (format == ".xlsx") {
    try {
      _extract_charts(filepath, workbook_folder, result);
    } catch (const ExtractionInterrupted&) {
      throw;
    } catch (const std::exception& error) {
      const std::string message = std::string("Error extracting charts: ") + error.what();
      log_->warn(message);
      result.add_warning(message);
    }
  }

  if (!result.extracted_files.empty()) {
    log_->info("Successfully extracted " + std::to_string(result.extracted_files.size()) + " files from " + file_name);
  } else {
    result.add_warning("No data extracted from Excel file");
  }
}

void ExcelExtractor::_extract_sheet(Spreadsheet& workbook, std::size_t sheet_index, const std::string& sheet_name,
                                    const std::filesystem::path& workbook_folder, ExtractionResult& result) {
  log_->debug("Reading sheet: " + sheet_name);
  const SheetTable table = workbook.read_sheet(sheet_index);
  if (table.data_row_count() == 0 || table.column_count() == 0) {
    log_->warn("Sheet '" + sheet_name + "' is empty - skipping");
    result.add_warning("Sheet '" + sheet_name + "' is empty");
    return;
  }
  const std::string stem = claim_output_name(workbook_folder, sanitize_filename(sheet_name));
  const std::filesystem::path csv_path = workbook_folder / (stem + ".csv");
  workbook.write_csv(table, csv_path);
  result.add_file(csv_path);
  log_->info("Extracted sheet '" + sheet_name + "': " + std::to_string(table.data_row_count()) + " rows x " +
             std::to_string(table.column_count()) + " cols -> " + csv_path.filename().string());
}

void ExcelExtractor::_extract_charts(const std::filesystem::path& path, const std::filesystem::path& workbook_folder,
                                     ExtractionResult& result) {
  if (!xlsx_available) {
    log_->warn(std::string(kXlsxReader) + " not available - cannot extract charts");
    return;
  }
  try {
    const XlsxDrawings drawings(path);
    const auto& sheet_names = drawings.sheet_names();
    std::int64_t chart_count = 0;
    std::int64_t picture_count = 0;
    for (std::size_t i = 0; i < sheet_names.size(); ++i) {
      check_interrupted();
      const std::string& sheet_name = sheet_names[i];
      const SheetDrawings sheet = drawings.sheet_drawings(i);
      for (std::size_t chart = 0; chart < sheet.chart_count; ++chart) {
        ++chart_count;
        log_->info("Found chart in sheet '" + sheet_name + "' (chart rendering not implemented)");
        result.metadata.set("charts_found", chart_count);
      }
      for (std::size_t k = 0; k < sheet.pictures.size(); ++k) {
        try {
          ++picture_count;
          const std::string file_name =
              "image_" + std::to_string(picture_count) + "_" + sanitize_filename(sheet_name) + ".png";
          const auto bytes = drawings.picture_bytes(sheet.pictures[k]);
          if (!bytes) continue;
          // Stored bytes go out unchanged whatever their format; only the name says ".png".
          write_binary_file(workbook_folder / file_name, *bytes);
          result.add_file(workbook_folder / file_name);
          log_->info("Extracted image from sheet '" + sheet_name + "' -> " + file_name);
        } catch (const std::exception& error) {
          log_->warn("Failed to extract image " + std::to_string(k + 1) + " from sheet '" + sheet_name +
                     "': " + error.what());
        }
      }
    }
    if (chart_count >= 1) {
      result.metadata.set("charts_found", chart_count);
      result.add_warning("Found " + std::to_string(chart_count) + " charts (chart rendering requires additional tools)");
    }
    if (picture_count >= 1) result.metadata.set("images_extracted", picture_count);
  } catch (const std::exception& error) {
    log_->warn(std::string("Error during chart/image extraction: ") + error.what());
    throw;
  }
}

}  // namespace vellumor
