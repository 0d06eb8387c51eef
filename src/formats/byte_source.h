#pragma once
// Random access to a run of bytes (a file, a memory block, a stream inside a compound file), so
// that record readers do not care where their bytes come from.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>

namespace vellumor::formats {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Copies up to buffer.size() bytes starting at offset; returns how many were copied, fewer only
  // at the end. Throws std::runtime_error when the bytes cannot be read.
  virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;
};

// Bytes that the caller keeps alive for as long as the source is used.
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) override;

 private:
  std::string_view bytes_;
};

class FileByteSource final : public ByteSource {
 public:
  // Throws std::runtime_error when the file cannot be opened.
  explicit FileByteSource(const std::filesystem::path& path);
  std::uint64_t size() const override { return size_; }
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) override;

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

}  // namespace vellumor::formats
