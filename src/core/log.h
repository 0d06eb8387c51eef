#pragma once
// The one process-wide log. Every unit asks for a named logger; all of them write through one
// shared output whose target and level are set once by the program's entry.

#include <spdlog/logger.h>

#include <memory>
#include <string>
#include <string_view>

namespace vellumor::log {

using Logger = std::shared_ptr<spdlog::logger>;

// The level the program logs at unless told otherwise.
inline constexpr std::string_view LOG_LEVEL = "INFO";

// The named logger ("utils.file_scanner", "PDFExtractor", ...). Cheap to call repeatedly.
Logger get(const std::string& name);

// Routes every logger, existing and future, to exactly this one sink at this level, with the
// product's line layout: "{time} - {logger} - {level} - {message}", one line a message: its
// control characters are escaped (text::line_safe), so a multi-line text takes a call a line.
void configure(spdlog::sink_ptr sink, spdlog::level::level_enum level);

// configure() with standard output or standard error.
void to_stdout(spdlog::level::level_enum level);
void to_stderr(spdlog::level::level_enum level);

// The level of a product level name (DEBUG, INFO, WARNING, ERROR, CRITICAL); INFO otherwise.
spdlog::level::level_enum level_from_name(std::string_view name);

// The level configure() last set.
spdlog::level::level_enum current_level();

// LOG_LEVEL's level.
spdlog::level::level_enum configured_level();

}  // namespace vellumor::log
