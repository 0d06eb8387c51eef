#include "formats/zip_archive.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <unordered_map>

#include "core/unicode_text.h"
#include "formats/ooxml_ole_probe.h"
#include "formats/zip_library.h"

namespace vellumor::formats {

namespace {

const ZipLibrary& zip() { return zip_library(); }

}  // namespace

namespace detail {

struct ZipHandle {
  struct Discard {
    void operator()(zip_t* open_archive) const { zip().discard(open_archive); }
  };
  std::unique_ptr<zip_t, Discard> archive;
  ZipLimits limits;
  std::uint64_t total_produced = 0;
  std::unordered_map<std::string, std::uint64_t> by_name;
  std::unordered_map<std::string, std::uint64_t> by_folded_name;
};

}  // namespace detail

namespace {

using Kind = PackageError::Kind;

std::string mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string error_text(int code) {
  zip_error_t error;
  zip().error_init_with_code(&error, code);
  std::string text = zip().error_strerror(&error);
  zip().error_fini(&error);
  return text;
}

// libzip names the failure; the user needs to know whether the file is broken or locked.
[[noreturn]] void throw_entry_error(const std::string& name, int code, const std::string& detail) {
  switch (code) {
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
      throw PackageError(Kind::password_protected, "file is password-protected");
    case ZIP_ER_COMPNOTSUPP:
      throw PackageError(Kind::damaged, "part '" + name + "' uses an unsupported compression method");
    default:
      throw PackageError(Kind::damaged, "part '" + name + "' is damaged (" + detail + ")");
  }
}

std::string first_bytes(const std::filesystem::path& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PackageError(Kind::io, "cannot read the file");
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

[[noreturn]] void throw_not_a_zip(const std::filesystem::path& path) {
  const std::string head = first_bytes(path, 8);
  if (head.empty()) throw PackageError(Kind::not_a_package, "the file is empty");
  if (is_ole_signature(head)) {
    if (ole_file_is_encrypted_package(path)) {
      throw PackageError(Kind::password_protected, "file is password-protected");
    }
    throw PackageError(Kind::not_a_package, "it is a legacy binary Office file, not an Office Open XML package");
  }
  // A local file header at the start but no central directory: the end of the file is missing.
  if (head.starts_with(std::string_view("PK\x03\x04", 4))) {
    throw PackageError(Kind::damaged, "the zip package is truncated or damaged");
  }
  throw PackageError(Kind::not_a_package, "not a zip package");
}

// Entries read whole and this small go through libdeflate, several times quicker than the
// streaming inflate (its CRC too). Larger ones stream, so memory never holds a big part twice.
constexpr std::uint64_t kQuickInflateLimit = 64ull << 20;

struct DecompressorFree {
  void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip().fclose(file); }
};

// The entry inflated by libdeflate, or nothing when the entry is not a plain deflated one of a
// size the header can be trusted with, or anything at all goes wrong: the streaming read then
// decides, and its errors are the ones the user sees.
std::optional<std::string> quick_inflate(detail::ZipHandle& handle, std::uint64_t index) {
  zip_t* archive = handle.archive.get();
  zip_stat_t stat;
  zip().stat_init(&stat);
  constexpr zip_uint64_t needed =
      ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
  if (zip().stat_index(archive, index, 0, &stat) != 0 || (stat.valid & needed) != needed) return std::nullopt;
  if (stat.comp_method != ZIP_CM_DEFLATE || stat.encryption_method != ZIP_EM_NONE || stat.size == 0 ||
      stat.size > std::min(kQuickInflateLimit, handle.limits.max_entry_size) ||
      stat.size > handle.limits.max_total_size - std::min(handle.limits.max_total_size, handle.total_produced) ||
      stat.comp_size > kQuickInflateLimit) {
    return std::nullopt;
  }
  const std::unique_ptr<zip_file_t, ZipFileClose> raw(zip().fopen_index(archive, index, ZIP_FL_COMPRESSED));
  if (!raw) {
    zip().error_clear(archive);
    return std::nullopt;
  }
  std::string compressed(static_cast<std::size_t>(stat.comp_size), '\0');
  if (zip().fread(raw.get(), compressed.data(), stat.comp_size) != static_cast<zip_int64_t>(stat.comp_size)) {
    return std::nullopt;
  }
  thread_local const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  // Without a place for the actual size, anything but exactly the declared size is a failure.
  if (libdeflate_deflate_decompress(decompressor.get(), compressed.data(), compressed.size(), bytes.data(),
                                    bytes.size(), nullptr) != LIBDEFLATE_SUCCESS ||
      libdeflate_crc32(0, bytes.data(), bytes.size()) != stat.crc) {
    return std::nullopt;
  }
  handle.total_produced += stat.size;
  return bytes;
}

}  // namespace

ZipEntryStream::ZipEntryStream(std::shared_ptr<detail::ZipHandle> handle, std::uint64_t index, std::string name)
    : handle_(std::move(handle)), name_(std::move(name)) {
  zip_stat_t stat;
  zip().stat_init(&stat);
  if (zip().stat_index(handle_->archive.get(), index, 0, &stat) != 0) {
    throw_entry_error(name_, zip().error_code_zip(zip().get_error(handle_->archive.get())),
                      zip().strerror(handle_->archive.get()));
  }
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
    throw PackageError(Kind::password_protected, "file is password-protected");
  }
  if (stat.valid & ZIP_STAT_SIZE) declared_size_ = stat.size;
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > handle_->limits.max_entry_size) {
    throw PackageError(Kind::too_large, "part '" + name_ + "' inflates past the " +
                                            mebibytes(handle_->limits.max_entry_size) + " limit");
  }
  zip_file_t* file = zip().fopen_index(handle_->archive.get(), index, 0);
  if (file == nullptr) {
    throw_entry_error(name_, zip().error_code_zip(zip().get_error(handle_->archive.get())),
                      zip().strerror(handle_->archive.get()));
  }
  file_.reset(file);
}

ZipEntryStream::~ZipEntryStream() = default;

void ZipEntryStream::FileCloser::operator()(void* file) const { zip().fclose(static_cast<zip_file_t*>(file)); }

std::size_t ZipEntryStream::read(char* buffer, std::size_t size) {
  auto* file = static_cast<zip_file_t*>(file_.get());
  const zip_int64_t got = zip().fread(file, buffer, size);
  if (got < 0) {
    throw_entry_error(name_, zip().error_code_zip(zip().file_get_error(file)), zip().file_strerror(file));
  }
  const auto count = static_cast<std::uint64_t>(got);
  produced_ += count;
  handle_->total_produced += count;
  if (produced_ > handle_->limits.max_entry_size) {
    throw PackageError(Kind::too_large, "part '" + name_ + "' inflates past the " +
                                            mebibytes(handle_->limits.max_entry_size) + " limit");
  }
  if (handle_->total_produced > handle_->limits.max_total_size) {
    throw PackageError(Kind::too_large, "the package inflates past the " +
                                            mebibytes(handle_->limits.max_total_size) + " limit");
  }
  return static_cast<std::size_t>(count);
}

ZipArchive::ZipArchive(const std::filesystem::path& path, ZipLimits limits)
    : handle_(std::make_shared<detail::ZipHandle>()) {
  handle_->limits = limits;
  std::error_code fs_error;
  if (!std::filesystem::is_regular_file(path, fs_error)) {
    throw PackageError(Kind::io, "cannot read the file (not a regular file)");
  }
  int code = 0;
  zip_t* archive = zip().open(path.string().c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) {
    switch (code) {
      case ZIP_ER_NOZIP:
        throw_not_a_zip(path);
      case ZIP_ER_OPEN:
      case ZIP_ER_READ:
      case ZIP_ER_SEEK:
      case ZIP_ER_MEMORY:
        throw PackageError(Kind::io, "cannot read the file (" + error_text(code) + ")");
      case ZIP_ER_MULTIDISK:
        throw PackageError(Kind::not_a_package, "split zip archives are not supported");
      default:
        throw PackageError(Kind::damaged, "the zip package is truncated or damaged");
    }
  }
  handle_->archive.reset(archive);
  const zip_int64_t count = zip().get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip().get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr) continue;
    const auto index = static_cast<std::uint64_t>(i);
    handle_->by_name.emplace(name, index);
    handle_->by_folded_name.emplace(text::ascii_lower(name), index);
  }
}

ZipArchive::~ZipArchive() = default;
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;

const ZipLimits& ZipArchive::limits() const { return handle_->limits; }

std::vector<std::string> ZipArchive::entry_names() const {
  std::vector<std::pair<std::uint64_t, std::string>> ordered;
  ordered.reserve(handle_->by_name.size());
  for (const auto& [name, index] : handle_->by_name) ordered.emplace_back(index, name);
  std::sort(ordered.begin(), ordered.end());
  std::vector<std::string> names;
  names.reserve(ordered.size());
  for (auto& entry : ordered) names.push_back(std::move(entry.second));
  return names;
}

std::optional<std::string> ZipArchive::find(std::string_view name) const {
  if (auto exact = handle_->by_name.find(std::string(name)); exact != handle_->by_name.end()) {
    return exact->first;
  }
  auto folded = handle_->by_folded_name.find(text::ascii_lower(name));
  if (folded == handle_->by_folded_name.end()) return std::nullopt;
  const char* stored = zip().get_name(handle_->archive.get(), folded->second, 0);
  return stored ? std::optional<std::string>(stored) : std::nullopt;
}

std::uint64_t ZipArchive::index_of(std::string_view name) const {
  if (auto exact = handle_->by_name.find(std::string(name)); exact != handle_->by_name.end()) {
    return exact->second;
  }
  auto folded = handle_->by_folded_name.find(text::ascii_lower(name));
  if (folded == handle_->by_folded_name.end()) {
    throw PackageError(Kind::missing_part, "part '" + std::string(name) + "' is missing from the package");
  }
  return folded->second;
}

std::unique_ptr<ZipEntryStream> ZipArchive::open(std::string_view name) const {
  return std::make_unique<ZipEntryStream>(handle_, index_of(name), std::string(name));
}

std::string ZipArchive::read(std::string_view name) const {
  const std::uint64_t index = index_of(name);
  if (auto bytes = quick_inflate(*handle_, index)) return std::move(*bytes);
  ZipEntryStream stream(handle_, index, std::string(name));
  std::string bytes;
  std::array<char, 64 * 1024> chunk;
  while (const std::size_t got = stream.read(chunk.data(), chunk.size())) {
    bytes.append(chunk.data(), got);
  }
  return bytes;
}

}  // namespace vellumor::formats
