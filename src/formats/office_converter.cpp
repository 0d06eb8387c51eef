/*
 * Turns a presentation into one PNG per slide: soffice writes a PDF into a private temporary
 * folder, and MuPDF renders its pages into the output folder. The program is searched for once,
 * when a converter is built, and the result is kept in soffice_path for later conversions. Once
 * the output folder has been created, failures are logged and end in an empty list, so the log is
 * where the reason can be found. The packaged resource root is shared by the whole process and has
 * to be set before the converters that should use it are built.
 */
#include "formats/office_converter.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "core/filename.h"
#include "core/percent_encoding.h"
#include "formats/mupdf_document.h"
#include "platform/process_runner.h"

namespace vellumor {
namespace {

std::mutex resource_root_mutex;
// Accessed only under resource_root_mutex. Each search takes its own copy, so a later change does
// not reach converters that already exist.
std::optional<std::filesystem::path> packaged_resource_root;

std::string this_os_name() {
#if defined(__APPLE__)
  return "Darwin";
#elif defined(_WIN32)
  return "Windows";
#else
  return "Linux";
#endif
}

std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Looks at the entry itself without following links, so a link counts as present even when its
// target is gone. A lookup that fails counts as absent.
bool entry_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
}

// A fresh "pptx_to_pdf_*" folder in the system's temporary folder, removed with its contents
// when the conversion ends, however it ends.
class ConversionFolder {
 public:
  ConversionFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pptx_to_pdf_XXXXXX").string();
    // mkdtemp replaces the X's inside pattern, which is why it needs a writable string and why
    // pattern holds the real name afterwards. The folder is created for the current user alone.
    if (!::mkdtemp(pattern.data())) {
      throw std::system_error(errno, std::generic_category(), "Cannot create a temporary folder");
    }
    path_ = pattern;
  }
  ~ConversionFolder() { remove(); }
  ConversionFolder(const ConversionFolder&) = delete;
  ConversionFolder& operator=(const ConversionFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // May be called before the destructor, which then finds an empty path and does nothing. Errors
  // are dropped because this also runs while an exception is unwinding.
  void remove() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
  }

 private:
  std::filesystem::path path_;
};

// A file: address of an absolute path, as LibreOffice expects its bootstrap addresses.
std::string file_url(const std::filesystem::path& path) { return "file://" + percent_encode(path.string(), "/"); }

std::optional<std::filesystem::path> find_pdf(const std::filesystem::path& folder, const std::string& stem) {
  // The extension is appended, not replaced: "talk.v2.pptx" has the stem "talk.v2" and gives
  // "talk.v2.pdf", where replacing would cut it to "talk.pdf".
  const auto expected = folder / (stem + ".pdf");
  if (entry_exists(expected)) return expected;
  std::error_code error;
  // Falls back to whichever PDF the folder lists first, in no set order. Subfolders, such as the
  // LibreOffice profile, are not entered, and an unreadable folder simply yields no entries.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().ends_with(".pdf")) return entry.path();
  }
  return std::nullopt;
}

}  // namespace

SofficeSearch SofficeSearch::current() {
  SofficeSearch search;
  search.os_name = this_os_name();
  {
    std::lock_guard lock(resource_root_mutex);
    search.resource_root = packaged_resource_root;
  }
  search.home = environment_value(search.os_name == "Windows" ? "USERPROFILE" : "HOME");
  search.search_path = environment_value("PATH");
  return search;
}

// Passing no value clears the root, and converters built from then on skip the bundled copy.
void OfficeConverter::set_packaged_resource_root(std::optional<std::filesystem::path> resource_root) {
  std::lock_guard lock(resource_root_mutex);
  packaged_resource_root = std::move(resource_root);
}

OfficeConverter::OfficeConverter() : OfficeConverter(SofficeSearch::current()) {}

OfficeConverter::OfficeConverter(SofficeSearch search) : logger_(log::get("utils.office_converter")) {
  // Assigned here and not in the initialiser list: soffice_path is declared before logger_, so an
  // initialiser would call _find_soffice while the logger it writes to was not yet constructed.
  soffice_path = _find_soffice(search);
}

// The first hit wins, in the order bundled copy, usual install locations, PATH. On Linux the first
// two have no candidates, so the search goes straight to PATH.
std::optional<std::string> OfficeConverter::_find_soffice(const SofficeSearch& search) const {
  if (search.resource_root) {
    std::optional<std::filesystem::path> bundled;
    if (search.os_name == "Darwin") bundled = *search.resource_root / "LibreOffice.app/Contents/MacOS/soffice";
    if (search.os_name == "Windows") bundled = *search.resource_root / "LibreOffice" / "program" / "soffice.exe";
    if (bundled && entry_exists(*bundled)) {
      logger_->info("Found bundled LibreOffice at: {}", bundled->string());
      return bundled->string();
    }
  }

  std::vector<std::filesystem::path> system_locations;
  if (search.os_name == "Darwin") {
    system_locations = {"/Applications/LibreOffice.app/Contents/MacOS/soffice",
                        search.home / "Applications/LibreOffice.app/Contents/MacOS/soffice"};
  } else if (search.os_name == "Windows") {
    system_locations = {"C:\\Program Files\\LibreOffice\\program\\soffice.exe",
                        "C:\\Program Files (x86)\\LibreOffice\\program\\soffice.exe"};
  }
  for (const auto& location : system_locations) {
    if (entry_exists(location)) return location.string();
  }

  for (const char* name : {"soffice", "libreoffice"}) {
    if (auto found = platform::find_executable(name, search.search_path)) return found->string();
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> OfficeConverter::convert_to_png(const std::filesystem::path& input_path,
                                                                   const std::filesystem::path& output_folder,
                                                                   std::stop_token stop) const {
  // soffice_path is a public member that callers can change, so an empty text is treated like no
  // program at all.
  if (!soffice_path || soffice_path->empty()) {
    logger_->warn("LibreOffice not found. Cannot perform conversion.");
    return {};
  }
  // Absolute paths also protect the command line: a file called "-x.pptx" reaches soffice with its
  // folder in front and cannot be read as an option.
  const auto input = std::filesystem::absolute(input_path);
  const auto output = std::filesystem::absolute(output_folder);
  // Stands outside the try block, so failing to create the folder reaches the caller as an
  // exception. The link test follows because create_directories accepts an existing link to a
  // folder.
  std::filesystem::create_directories(output);
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(output))) {
    logger_->error("Cannot write slide images through a symbolic link: {}", output.string());
    return {};
  }
  logger_->info("Converting {} to PNG via PDF intermediate format...", input.filename().string());

  // The stem is kept as the file has it: the PDF soffice writes and the PNGs carry it unchanged.
  const std::string stem = input.stem().string();
  try {
    // Declared inside the try block so that every return and every exception below removes the PDF
    // and the profile.
    ConversionFolder temporary;
    platform::ProcessOptions options;
    options.time_limit = soffice_time_limit;
    options.stop = stop;
    // A profile of its own: two conversions at once (documents extracted in parallel) would
    // otherwise share the user's, and the second soffice hands its work to the first and exits
    // without a PDF. LibreOffice reads this bootstrap setting from the environment too, which
    // keeps the argument vector as it is.
    options.environment["UserInstallation"] = file_url(temporary.path() / "profile");
    const auto run = platform::run_process({*soffice_path, "--headless", "--convert-to", "pdf", "--outdir",
                                            temporary.path().string(), input.string()},
                                           options);
    // Stop and time limit are tested before the general success test, because a soffice that was
    // killed would otherwise be logged as an ordinary conversion failure.
    if (run.stopped) {
      logger_->info("Conversion stopped");
      return {};
    }
    if (run.timed_out) {
      // Converted to fractional seconds, so a limit of 1500 milliseconds is reported as 1.5 and
      // not cut to 1.
      logger_->error("Unexpected error during conversion: LibreOffice did not finish within {} seconds and was stopped",
                     std::chrono::duration<double>(soffice_time_limit).count());
      return {};
    }
    if (!run.succeeded()) {
      logger_->error("LibreOffice PDF conversion failed: {}", run.standard_error);
      return {};
    }

    const auto pdf = find_pdf(temporary.path(), stem);
    if (!pdf) {
      logger_->error("PDF conversion failed - no PDF file generated");
      return {};
    }
    logger_->info("Successfully converted to PDF: {}", pdf->filename().string());

    auto written = _render_pages(*pdf, output, stem, stop);
    temporary.remove();
    // Catches a stop during rendering, and one that arrives after the last page too. PNGs already
    // written stay in the output folder; only the returned list is empty.
    if (stop.stop_requested()) {
      logger_->info("Conversion stopped");
      return {};
    }
    // Rendering stops at the first page that fails, so on this path every page has its file.
    logger_->info("Successfully generated {} PNG images from {} slides.", written.size(), written.size());
    std::sort(written.begin(), written.end(),
              [](const auto& left, const auto& right) { return left.string() < right.string(); });
    return written;
  } catch (const std::exception& error) {
    // Errors from opening the PDF or rendering a page arrive here as well. The temporary folder
    // has already been removed by unwinding.
    logger_->error("Unexpected error during conversion: {}", error.what());
    return {};
  }
}

std::vector<std::filesystem::path> OfficeConverter::_render_pages(const std::filesystem::path& pdf,
                                                                  const std::filesystem::path& output_folder,
                                                                  const std::string& stem,
                                                                  const std::stop_token& stop) const {
  // An optional lets the context be built inside the try block, with its own error message, and
  // still live until the pages are rendered.
  std::optional<formats::MuPdfContext> context;
  try {
    context.emplace();
  } catch (const std::exception& error) {
    logger_->error("MuPDF ({}) not available - cannot convert PDF to PNG", error.what());
    return {};
  }
  const formats::PdfDocument document(*context, pdf);
  const int page_count = document.page_count();
  logger_->info("Converting {} PDF pages to PNG images...", page_count);
  // A long stem is cut alike for every page, so that the last page's name still fits.
  const std::string last_tail = "_slide_" + std::to_string(page_count) + ".png";
  // The last page has the longest tail, so room kept for it is enough for all. With 12 pages
  // "_slide_12.png" takes 13 bytes, leaving the stem kNameByteLimit - 13, while page 1 needs only
  // 12.
  const std::string name_start = fit_name_bytes(stem, kNameByteLimit - last_tail.size());
  std::vector<std::filesystem::path> written;
  // Names count slides from 1 but load_page counts from 0. The stop is checked between pages, so a
  // page already being rendered is finished first.
  for (int number = 1; number <= page_count && !stop.stop_requested(); ++number) {
    const auto png = output_folder / (name_start + "_slide_" + std::to_string(number) + ".png");
    document.load_page(number - 1).save_png(png, kRenderScale);
    // Added only after save_png has returned; if it throws, the exception leaves this method and
    // the whole list is lost.
    written.push_back(png);
    logger_->debug("Converted page {}/{} to PNG", number, page_count);
  }
  return written;
}

}  // namespace vellumor
