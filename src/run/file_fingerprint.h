#pragma once
// What tells a re-run that a file is the one it saw before: its size and modification time,
// cheap to read for every file, and a hash of its bytes, read only when those two changed (a
// file copied back or touched keeps its content). The device and inode say which file stands
// under the name: a document's link pointed elsewhere, or an output the user replaced by a file
// of their own with the same size and time, is another file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

struct stat;

namespace vellumor {

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const FileStamp&) const = default;
};

// The stamp of what stat or lstat said, when that is a regular file.
std::optional<FileStamp> regular_file_stamp(const struct stat& info);

// The stamp of a regular file, never through a link: what a run wrote is looked at where it
// wrote it. None when there is no such file.
std::optional<FileStamp> stamp_of(const char* file);
inline std::optional<FileStamp> stamp_of(const std::filesystem::path& file) { return stamp_of(file.c_str()); }

// The stamp of a document: of the file a link points to, as the reader reads it (a folder laid
// out with links, git-annex, a store of links). None when it is no regular file.
std::optional<FileStamp> document_stamp_of(const std::filesystem::path& document);

// XXH3 (64 bits) of a document's bytes, through a link as the reader reads it; none when it
// cannot be read.
std::optional<std::uint64_t> content_hash(const std::filesystem::path& document);

// XXH3 (64 bits) of a text: stable on every machine, for splitting documents between shards.
std::uint64_t text_hash(std::string_view text);

}  // namespace vellumor
