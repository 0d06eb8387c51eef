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

// Writes bytes unchanged, replacing any earlier file. Throws std::runtime_error naming the file
// by its name only, since the message may reach the user's report.
void write_binary_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vellumor
