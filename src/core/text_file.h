#pragma once

#include <filesystem>
#include <string_view>

namespace vellumor {

// The platform's line end for text outputs.
#ifdef _WIN32
inline constexpr std::string_view LINE_END = "\r\n";
#else
inline constexpr std::string_view LINE_END = "\n";
#endif

// Writes UTF-8 text (no byte-order mark), turning each '\n' into LINE_END and replacing any
// earlier file. Throws std::runtime_error naming the file (or its folder) and the reason.
void write_text_file(const std::filesystem::path& path, std::string_view text);

// Adds text (as write_text_file writes it) at the end of the file, or writes it when there is no
// file. The whole is written afresh and put in place at once, so an append never leaves half a
// file behind. Throws as write_text_file does.
void append_text_file(const std::filesystem::path& path, std::string_view text);

// Writes bytes unchanged, replacing any earlier file. Throws std::runtime_error naming the file
// by its name only, since the message may reach the user's report.
void write_binary_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vellumor
