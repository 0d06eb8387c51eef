#pragma once
// Settings fixed when the application is built. Nothing changes them at run time.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumor::config {

inline constexpr std::string_view APP_NAME = "Vellumor";
inline constexpr std::string_view DEFAULT_OUTPUT_SUFFIX = "_extracted";
// The password Excel itself uses for write-protected workbooks and opens them with unasked; a
// workbook encrypted with it is decrypted and read.
inline constexpr std::string_view XLS_DEFAULT_PASSWORD = "VelvetSweatshop";
inline constexpr int WINDOW_WIDTH = 1100;
inline constexpr int WINDOW_HEIGHT = 850;
inline constexpr std::string_view LOG_FORMAT = "%(asctime)s - %(name)s - %(levelname)s - %(message)s";
inline constexpr int MAX_FILENAME_LENGTH = 200;
// A document whose reader reports no progress (no page, sheet, slide or part finished) for this
// long is stopped and counted as failed.
inline constexpr int DOCUMENT_NO_PROGRESS_SECONDS = 60;

// The project's version, set once in the top CMakeLists.txt.
extern const std::string_view APP_VERSION;

// Supplied by the deployment at build time (CMake cache variables); empty otherwise.
extern const std::string_view UPDATE_URL;
extern const std::string_view GOOGLE_OAUTH_CLIENT_ID;
extern const std::string_view GOOGLE_OAUTH_CLIENT_SECRET;

using FormatTable = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Family -> extensions; both orders are part of the data.
const FormatTable& SUPPORTED_EXTENSIONS();

// A fresh list each call, so callers may change it freely.
std::vector<std::string> get_all_supported_extensions();

// Decided by the name alone; the file system is never touched.
bool is_supported_file(const std::filesystem::path& filepath);
bool is_supported_file(std::string_view filepath);

// Which files a run reads: the table above, or also the formats of MORE_EXTENSIONS.
enum class FormatChoice { standard, all };

// Family -> extensions read only when the user asks for every format: Word and PowerPoint
// 97-2003, and the Open XML files that are the same packages under other names (macro-enabled
// documents, templates, shows), each read by its family's reader.
const FormatTable& MORE_EXTENSIONS();

// Decided by the name alone, as is_supported_file; with FormatChoice::all, MORE_EXTENSIONS too.
bool is_read_file(std::string_view filepath, FormatChoice choice);

// The extension of a family's reader that reads a file with this (lower-case) extension:
// ".docm" -> ".docx", ".xltx" -> ".xlsx", ".ppsx" -> ".pptx"; any other extension unchanged.
std::string reader_extension(std::string_view extension);

// The extension of the reader that reads this file under the choice (".docx" for "a.DOCM" under
// FormatChoice::all, ".doc" for "b.doc"); empty when the choice does not read the file.
std::string read_as(std::string_view filepath, FormatChoice choice);

// The extension of a name's final component by the product's rule: ".pdf" and "..pdf" have
// none, "x.pdf." has ".", the case is kept. Empty when there is none.
std::string path_extension(std::string_view filepath);

// path_extension, ASCII lower-cased.
std::string lower_extension(std::string_view filepath);

}  // namespace vellumor::config
