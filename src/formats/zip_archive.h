#pragma once
// Read-only access to a zip file, the container of every Office Open XML document.
//
// The archive is untrusted input: every entry is inflated under a ceiling (per entry and for
// the whole archive) that counts the bytes actually produced, never the sizes the archive
// declares, so a zip bomb stops with a PackageError instead of exhausting memory or disk.
// Every libzip failure becomes a PackageError whose message a user can read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ooxml_error.h"

namespace vellumor::formats {

struct ZipLimits {
  // Most bytes one entry may inflate to. Word, PowerPoint and picture parts stay far below it.
  std::uint64_t max_entry_size = 256ull << 20;
  // Most bytes all reads from one open archive may inflate to together.
  std::uint64_t max_total_size = 1ull << 30;
};

namespace detail {
struct ZipHandle;
}

// An open entry read in chunks; keeps its archive open for as long as it lives.
class ZipEntryStream {
 public:
  ZipEntryStream(std::shared_ptr<detail::ZipHandle> handle, std::uint64_t index, std::string name);
  ~ZipEntryStream();
  ZipEntryStream(const ZipEntryStream&) = delete;
  ZipEntryStream& operator=(const ZipEntryStream&) = delete;

  // Up to size inflated bytes into buffer; 0 at the end of the entry. Throws PackageError on a
  // damaged entry or when the ceiling is passed.
  std::size_t read(char* buffer, std::size_t size);
  const std::string& name() const { return name_; }
  // The size the archive declares for the entry (untrusted: only a hint), 0 when unknown.
  std::uint64_t declared_size() const { return declared_size_; }

 private:
  std::shared_ptr<detail::ZipHandle> handle_;
  struct FileCloser {
    void operator()(void* file) const;
  };
  std::unique_ptr<void, FileCloser> file_;
  std::string name_;
  std::uint64_t declared_size_ = 0;
  std::uint64_t produced_ = 0;
};

class ZipArchive {
 public:
  // Throws PackageError: the file is empty, is no zip (a legacy or password-protected Office
  // document is told apart), is truncated or damaged, or cannot be read.
  explicit ZipArchive(const std::filesystem::path& path, ZipLimits limits = {});
  ~ZipArchive();
  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;

  // Entry names as stored (no leading '/'), in central-directory order.
  std::vector<std::string> entry_names() const;
  // The stored name of an entry, matched exactly or else ignoring ASCII case (part names in a
  // package are case-insensitive).
  std::optional<std::string> find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name).has_value(); }

  // The whole entry. Throws PackageError (missing_part, too_large, damaged, password_protected).
  std::string read(std::string_view name) const;
  // The entry in chunks, for parts too large to hold whole.
  std::unique_ptr<ZipEntryStream> open(std::string_view name) const;

  const ZipLimits& limits() const;

 private:
  std::uint64_t index_of(std::string_view name) const;
  std::shared_ptr<detail::ZipHandle> handle_;
};

}  // namespace vellumor::formats
