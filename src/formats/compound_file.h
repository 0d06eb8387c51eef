#pragma once
// OLE2 compound files, the container of .xls and the other legacy Office documents, read through
// libgsf: the streams of the root folder by name. libgsf checks the container's sector tables as
// it opens it; a broken chain, a loop or a stream longer than its chain becomes an error here,
// never a hang or an allocation the file cannot justify.

#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/byte_source.h"

namespace vellumor::formats {

class CompoundFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CompoundFile {
 public:
  // Throw CompoundFileError when the container cannot be read. The bytes must outlive the object
  // and every stream opened from it.
  static std::unique_ptr<CompoundFile> open(const std::filesystem::path& path);
  static std::unique_ptr<CompoundFile> open_bytes(std::string_view bytes);
  ~CompoundFile();
  CompoundFile(const CompoundFile&) = delete;
  CompoundFile& operator=(const CompoundFile&) = delete;

  std::vector<std::string> stream_names() const;

  // The first of the names (ASCII case ignored) that the root folder holds, or null. Reading the
  // stream throws CompoundFileError when its sectors turn out to be missing.
  std::unique_ptr<ByteSource> open_stream(std::span<const std::string_view> names) const;

  // "libgsf 1.14.50"
  static std::string library_version();

  struct Handles;  // the library's objects, kept out of this header

 private:
  explicit CompoundFile(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

}  // namespace vellumor::formats
