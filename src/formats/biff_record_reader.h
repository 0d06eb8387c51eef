#pragma once
// The record stream of a legacy Excel workbook (BIFF2 to BIFF8): each record is a 16-bit type, a
// 16-bit length and that many bytes. Records are read in order through a fixed buffer, so memory
// stays the same however long the stream is; a sheet is reached by seeking to its first record.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/byte_source.h"

namespace vellumor::xls {

struct Record {
  std::uint16_t type = 0;
  std::uint64_t offset = 0;  // of the record's header in the stream
  std::span<const std::uint8_t> body;
};

// Turns an encrypted record body back into plain bytes in place.
class RecordDecryptor {
 public:
  virtual ~RecordDecryptor() = default;
  virtual void decrypt(std::uint16_t type, std::uint64_t body_offset, std::span<std::uint8_t> body) = 0;
};

class RecordReader {
 public:
  explicit RecordReader(formats::ByteSource& source);

  std::uint64_t stream_size() const { return size_; }
  // Where the next record starts.
  std::uint64_t position() const { return buffer_offset_ + begin_; }
  void seek(std::uint64_t offset);

  // Reads the next record; false at the end of the stream. The body stays valid until the next
  // call of next, peek_type or seek. Throws SpreadsheetError when a record runs past the end.
  bool next(Record& record);
  // The next record's type without reading it; nullopt at the end of the stream.
  std::optional<std::uint16_t> peek_type();

  // From now on every record body is decrypted before it is handed out.
  void set_decryptor(RecordDecryptor* decryptor) { decryptor_ = decryptor; }

 private:
  // Makes at least `wanted` unread bytes available, or as many as the stream still has.
  std::size_t fill(std::size_t wanted);

  formats::ByteSource& source_;
  std::uint64_t size_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t buffer_offset_ = 0;  // stream offset of buffer_[0]
  std::size_t begin_ = 0;            // unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
  std::vector<std::uint8_t> plain_;
  RecordDecryptor* decryptor_ = nullptr;
};

// Little-endian fields of a record body; the caller has checked the body's length.
inline std::uint16_t read_u16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }
inline std::uint32_t read_u32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
         (std::uint32_t{at[3]} << 24);
}
double read_f64(const std::uint8_t* at);

}  // namespace vellumor::xls
