/*
 * Turns a workbook into a folder of CSV files named after the document's stem, with optional
 * Markdown beside that folder and, for .xlsx content, the pictures from its sheets inside it. The
 * format is first taken from the file name and then corrected by the content, and the corrected
 * value decides both the reader and whether drawings are looked at. Each sheet goes through a
 * temporary CSV that is named only when it has data; the Markdown section is then read back from
 * that finished file. Failures of a single sheet, picture or section are reported and the rest
 * goes on, while an interrupt passes through every handler to the caller.
 */
#include "extractors/excel.h"

#include <stdexcept>

#include "core/filename.h"
#include "core/text_file.h"
#include "formats/csv_reader.h"
#include "formats/spreadsheet.h"
#include "formats/spreadsheet_file_kind.h"
#include "formats/xls_workbook.h"
#include "formats/xlsx_drawings.h"
#include "formats/xlsx_workbook.h"

namespace vellumor {

namespace {

// These names appear both in the log lines about a missing reader and in the errors that refusal
// returns.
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
  // Anything but ".xls" goes to the XLSX reader, so the caller must have settled the format
  // beforehand.
  if (format != ".xls") return Spreadsheet::open(path, Spreadsheet::Format::xlsx);
  auto workbook = std::make_unique<XlsWorkbook>(path);
  for (const std::string& note : workbook->notes()) result.add_warning(note);
  return Spreadsheet(std::move(workbook));
}

// A sheet's section of the workbook's Markdown: its CSV read back, so that the table holds what
// the CSV holds, cell for cell. A long sheet shows its first rows and points to its CSV.
constexpr std::size_t kMarkdownRows = 2000;

// Needs the CSV under its final name, since the table is read back from it. The caller passes
// csv_link separately because the link must be relative to the Markdown file, while csv_path is
// used for reading.
void add_sheet_section(markdown::Blocks& blocks, const std::string& sheet_name, const std::filesystem::path& csv_path,
                       const std::string& csv_link, std::size_t data_rows) {
  blocks.heading(2, markdown::escape(sheet_name));
  // One record more than the row limit leaves room for the header record. For a sheet of 2500 data
  // rows this reads 2001 records, and the note below says "The first 2000 of 2500 rows"; a sheet
  // of exactly 2000 rows gets no note.
  auto records = read_csv_records(csv_path, kMarkdownRows + 1);
  for (auto& record : records) {
    for (auto& cell : record) cell = markdown::escape(cell);
  }
  blocks.table(records);
  if (data_rows > kMarkdownRows) {
    blocks.paragraph("The first " + std::to_string(kMarkdownRows) + " of " + std::to_string(data_rows) +
                     " rows; all of them are in [" + markdown::escape(csv_path.filename().string()) + "](" +
                     markdown::destination(csv_link) + ").");
  }
}

}  // namespace

ExcelExtractor::ExcelExtractor(config::FormatChoice formats)
    : BaseExtractor({"ExcelExtractor", "extractors.excel", "Extracting Excel file: ", "No data extracted from Excel file"}),
      formats_(formats) {
  try {
    // The version itself is not used; the call is a probe, and a std::exception from it leaves
    // xlsx_available false.
    XlsxWorkbook::library_version();
    xlsx_available = true;
  } catch (const std::exception&) {
    unit_log->warn(std::string(kXlsxReader) + " not available - .xlsx files cannot be processed");
  }
}

bool ExcelExtractor::xls_available() const {
  // Concurrent callers wait here until the first probe has finished, so the flag read below is
  // settled. A std::exception is caught inside the lambda because one that escaped would leave the
  // once_flag unset and the next call would probe again.
  std::call_once(xls_probe_, [this] {
    try {
      XlsWorkbook::library_version();
      xls_available_ = true;
    } catch (const std::exception&) {
      unit_log->warn(std::string(kXlsReader) + " not available - .xls files cannot be processed");
    }
  });
  return xls_available_;
}

// The workbook's folder, and its Markdown beside it; no text file.
std::vector<std::string> ExcelExtractor::output_suffixes() const {
  if (writes_markdown()) return {"", ".md"};
  return {""};
}

bool ExcelExtractor::can_extract(const std::filesystem::path& filepath) const {
  const std::string reader = config::read_as(filepath.string(), formats_);
  // The short-circuit matters: xls_available is called only for a name read as ".xls", so checking
  // .xlsx files does not trigger the probe of the other library.
  return (reader == ".xlsx" && xlsx_available) || (reader == ".xls" && xls_available());
}

// Goes by the file name only, as can_extract does; what the file really holds is looked at later,
// in extract_document.
std::optional<std::string> ExcelExtractor::refusal(const Document& document) const {
  const std::string format = config::read_as(document.file_name, formats_);
  if (format == ".xlsx") {
    if (!xlsx_available) return std::string(kXlsxReader) + " not installed - cannot process .xlsx files";
  } else if (format == ".xls") {
    if (!xls_available()) return std::string(kXlsReader) + " not installed - cannot process .xls files";
  } else {
    return "Unsupported file extension: " + document.extension;
  }
  return std::nullopt;
}

std::string ExcelExtractor::success_line(const Document& document, const ExtractionResult& result) const {
  // The count covers all listed files, so CSVs, pictures and the Markdown file are added together.
  return "Successfully extracted " + std::to_string(result.extracted_files.size()) + " files from " + document.file_name;
}

void ExcelExtractor::extract_document(const Document& document, ExtractionResult& result) {
  const std::filesystem::path workbook_folder = document.output_dir / document.stem;
  if (!ensure_output_dir(workbook_folder)) {
    result.add_error("Failed to create output directory: " + workbook_folder.string());
    return;
  }

  // A workbook saved under the other format's extension is read by what it holds.
  std::string format = config::read_as(document.file_name, formats_);
  // An empty content result keeps the format from the name. For book.xls holding ".xlsx" content,
  // format changes from ".xls" to ".xlsx" and the warning names both; if the reader for the
  // content is unavailable, the format from the name stays and no warning is given.
  if (const std::string content = workbook_content_extension(document.path); !content.empty() && content != format) {
    const bool reader_available = content == ".xls" ? xls_available() : xlsx_available;
    if (reader_available) {
      format = content;
      const std::string warning = "File is an " + content + " workbook saved under an " + document.extension +
                                  " name; read as " + content;
      unit_log->warn(warning + ": " + document.file_name);
      result.add_warning(warning);
    }
  }
  Spreadsheet workbook = open_workbook(document.path, format, result);
  const std::vector<std::string> sheet_names = workbook.sheet_names();
  unit_log->info("Found " + std::to_string(sheet_names.size()) + " sheets: " + joined(sheet_names, ", "));
  result.metadata.set("sheet_count", static_cast<std::int64_t>(sheet_names.size()));
  result.metadata.set("sheet_names", sheet_names);

  // The workbook's folder is its own (the run claimed its name), so its sheets' names are this
  // workbook's alone to hand out.
  OutputNames sheet_files;
  std::optional<markdown::Blocks> markdown;
  // Left empty when no Markdown is wanted; _extract_sheet then receives a null pointer and skips
  // the section.
  if (writes_markdown()) markdown.emplace();
  for (std::size_t i = 0; i < sheet_names.size(); ++i) {
    check_interrupted();
    const std::string& sheet_name = sheet_names[i];
    report_substep("Extracting sheet " + std::to_string(i + 1) + " of " + std::to_string(sheet_names.size()) + ": " +
                   sheet_name);
    try {
      // Only a std::exception becomes a warning for this sheet and lets the loop go on.
      // ExtractionInterrupted is not one, so a stop raised while rows are read ends the whole
      // document.
      _extract_sheet(workbook, i, sheet_name, document, sheet_files, result, markdown ? &*markdown : nullptr);
    } catch (const std::exception& error) {
      const std::string message = "Error extracting sheet '" + sheet_name + "': " + error.what();
      unit_log->error(message);
      result.add_warning(message);
    }
  }
  // Catches a stop that came after the last check in the loop, before the Markdown is written.
  check_interrupted();
  if (markdown) save_markdown(document, markdown->take(), result);

  // Tests the corrected format, so a workbook in .xlsx form under an .xls name still has its
  // pictures extracted.
  if (format == ".xlsx") {
    try {
      _extract_charts(workbook, workbook_folder, result);
    } catch (const std::exception& error) {
      const std::string message = std::string("Error extracting charts: ") + error.what();
      unit_log->warn(message);
      result.add_warning(message);
    }
  }
}

void ExcelExtractor::_extract_sheet(Spreadsheet& workbook, std::size_t sheet_index, const std::string& sheet_name,
                                    const Document& document, OutputNames& sheet_files, ExtractionResult& result,
                                    markdown::Blocks* markdown) {
  const std::filesystem::path workbook_folder = document.output_dir / document.stem;
  unit_log->debug("Reading sheet: " + sheet_name);
  // One read frames the sheet and writes its CSV under a temporary name; the file gets its name
  // (and claims it) only once the sheet turns out to have data. A stop is looked at between rows.
  SheetCsv sheet = workbook.convert_sheet(sheet_index, workbook_folder, [this] { check_interrupted(); });
  const SheetTable& table = sheet.table();
  // Columns without data rows count as empty too. Returning here, before the claim, means an empty
  // sheet uses up no file name.
  if (table.data_row_count() == 0 || table.column_count() == 0) {
    unit_log->warn("Sheet '" + sheet_name + "' is empty - skipping");
    result.add_warning("Sheet '" + sheet_name + "' is empty");
    return;
  }
  // Sheet names that become alike once sanitized would collide in the folder; sheet_files is
  // shared by all sheets of the workbook to keep them apart.
  const std::string stem = sheet_files.claim(workbook_folder, sanitize_filename(sheet_name), {".csv"});
  const std::filesystem::path csv_path = workbook_folder / (stem + ".csv");
  // Must come before add_file and the Markdown section: if it throws, no file is listed, and the
  // section needs the CSV at csv_path.
  sheet.commit(csv_path);
  result.add_file(csv_path);
  unit_log->info("Extracted sheet '" + sheet_name + "': " + std::to_string(table.data_row_count()) + " rows x " +
                 std::to_string(table.column_count()) + " cols -> " + csv_path.filename().string());
  if (markdown) {
    try {
      // The Markdown file lies beside the workbook's folder, so the link starts with the folder
      // name: stem "book" and sheet file "Data.csv" give "book/Data.csv".
      add_sheet_section(*markdown, sheet_name, csv_path, document.stem + "/" + csv_path.filename().string(),
                        table.data_row_count());
    } catch (const std::exception& error) {
      result.add_warning("Markdown of sheet '" + sheet_name + "' left out: " + error.what());
    }
  }
}

void ExcelExtractor::_extract_charts(const Spreadsheet& workbook, const std::filesystem::path& workbook_folder,
                                     ExtractionResult& result) {
  const XlsxWorkbook* xlsx = workbook.xlsx();
  if (!xlsx_available || xlsx == nullptr) {
    unit_log->warn(std::string(kXlsxReader) + " not available - cannot extract charts");
    return;
  }
  try {
    // The package the sheets were read from: the workbook is opened once for cells and drawings.
    const XlsxDrawings drawings = xlsx->drawings();
    const auto& sheet_names = drawings.sheet_names();
    // Both counters run across the whole workbook and are not reset per sheet, which keeps picture
    // names distinct: image_1_Sales.png may be followed by image_2_Costs.png.
    std::int64_t chart_count = 0;
    std::int64_t picture_count = 0;
    for (std::size_t i = 0; i < sheet_names.size(); ++i) {
      check_interrupted();
      const std::string& sheet_name = sheet_names[i];
      const SheetDrawings sheet = drawings.sheet_drawings(i);
      for (std::size_t chart = 0; chart < sheet.chart_count; ++chart) {
        ++chart_count;
        unit_log->info("Found chart in sheet '" + sheet_name + "' (chart rendering not implemented)");
        // Set at every chart, so the count so far is in the metadata even if a later sheet throws.
        result.metadata.set("charts_found", chart_count);
      }
      for (std::size_t k = 0; k < sheet.pictures.size(); ++k) {
        try {
          // The number is taken before the bytes are fetched: if the second picture has none, the
          // files are numbered image_1_ and image_3_.
          ++picture_count;
          const std::string number = "image_" + std::to_string(picture_count) + "_";
          // The prefix and the 4 bytes of ".png" are taken off the limit before the sheet name is
          // fitted. For "image_12_", 9 bytes long, the sheet name may use the limit less 13.
          const std::string file_name =
              number + fit_name_bytes(sanitize_filename(sheet_name), kNameByteLimit - number.size() - 4) + ".png";
          const auto bytes = drawings.picture_bytes(sheet.pictures[k]);
          if (!bytes) continue;
          // Stored bytes go out unchanged whatever their format; only the name says ".png".
          write_binary_file(workbook_folder / file_name, *bytes);
          result.add_file(workbook_folder / file_name);
          unit_log->info("Extracted image from sheet '" + sheet_name + "' -> " + file_name);
        } catch (const std::exception& error) {
          // A picture that fails is only logged, not added to the result's warnings, and the next
          // one is tried.
          unit_log->warn("Failed to extract image " + std::to_string(k + 1) + " from sheet '" + sheet_name +
                         "': " + error.what());
        }
      }
    }
    // A workbook without charts gets neither the metadata entry nor the warning.
    if (chart_count >= 1) {
      result.metadata.set("charts_found", chart_count);
      result.add_warning("Found " + std::to_string(chart_count) + " charts (chart rendering requires additional tools)");
    }
    if (picture_count >= 1) result.metadata.set("images_extracted", picture_count);
  } catch (const std::exception& error) {
    unit_log->warn(std::string("Error during chart/image extraction: ") + error.what());
    // Rethrown so that extract_document can turn it into a warning; the CSV files already listed
    // stay in the result.
    throw;
  } catch (const ExtractionInterrupted& interrupted) {
    // Needs its own handler, since ExtractionInterrupted does not derive from std::exception. It
    // is logged here and travels on until it leaves extract.
    unit_log->warn(std::string("Error during chart/image extraction: ") + interrupted.what());
    throw;
  }
}

}  // namespace vellumor
