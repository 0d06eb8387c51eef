#pragma once
// What tells a re-run that a file is the one it saw before: its size and modification time,
// cheap to read for every file, and a hash of its bytes, read only when those two changed (a
// file copied back or touched keeps its content).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vellumor {

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;

  bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file (never through a link); none when there is no such file.
std::optional<FileStamp> stamp_of(const char* file);
inline std::optional<FileStamp> stamp_of(const std::filesystem::path& file) { return stamp_of(file.c_str()); }

// XXH3 (64 bits) of the file's bytes; none when it cannot be read.
std::optional<std::uint64_t> content_hash(const std::filesystem::path& file);

// XXH3 (64 bits) of a text: stable on every machine, for splitting documents between shards.
std::uint64_t text_hash(std::string_view text);

}  // namespace vellumor
