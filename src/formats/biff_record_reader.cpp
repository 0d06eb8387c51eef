/*
 * Cuts a byte stream into records through one buffer that is refilled as needed. fill() brings in
 * bytes, next() hands out a view of a body and steps past it, and peek_type() looks at the header
 * without stepping. Because the views point into shared storage, a body must be used or copied
 * before the reader is called again.
 */
#include "formats/biff_record_reader.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/spreadsheet_source.h"

namespace vellumor::xls {

namespace {

constexpr std::size_t kHeaderSize = 4;
// The largest record a 16-bit length allows, header included, fits twice.
constexpr std::size_t kBufferSize = 1 << 17;

std::string hex_type(std::uint16_t type) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04X", type);
  return hex;
}

}  // namespace

double read_f64(const std::uint8_t* at) {
  const std::uint64_t bits = std::uint64_t{read_u32(at)} | (std::uint64_t{read_u32(at + 4)} << 32);
  return std::bit_cast<double>(bits);
}

RecordReader::RecordReader(formats::ByteSource& source) : source_(source), size_(source.size()), buffer_(kBufferSize) {}

void RecordReader::seek(std::uint64_t offset) {
  // Always read again from the source: the buffer may hold bytes that were decrypted in place.
  buffer_offset_ = offset;
  begin_ = end_ = 0;
}

// Unread bytes are moved to the front first, which makes room but breaks earlier pointers into the
// buffer. The largest request, 4 + 65,535 bytes, fits the 131,072 available. A result below wanted
// means the source had no more to give.
std::size_t RecordReader::fill(std::size_t wanted) {
  if (end_ - begin_ >= wanted) return end_ - begin_;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    buffer_offset_ += begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ < wanted) {
    const std::uint64_t at = buffer_offset_ + end_;
    if (at >= size_) break;
    const std::size_t got = source_.read_at(at, std::span(buffer_).subspan(end_));
    if (got == 0) break;
    end_ += got;
  }
  return end_ - begin_;
}

bool RecordReader::next(Record& record) {
  const std::size_t available = fill(kHeaderSize);
  // A few stray bytes after the last record are padding, not a record.
  if (available < kHeaderSize) return false;
  const std::uint8_t* header = buffer_.data() + begin_;
  const std::uint16_t type = read_u16(header);
  const std::uint16_t length = read_u16(header + 2);
  if (fill(kHeaderSize + length) < kHeaderSize + length) {
    throw SpreadsheetError("the workbook is damaged or truncated: record " + hex_type(type) + " at byte " +
                           std::to_string(position()) + " runs past the end of its stream");
  }
  record.type = type;
  record.offset = position();
  // Taken only after the second fill, which may have moved the bytes; the header pointer above is
  // out of date by then.
  std::uint8_t* body = buffer_.data() + begin_ + kHeaderSize;
  if (decryptor_ != nullptr && length > 0) {
    // Decryption works on a copy, and the offset passed is that of the body in the stream, 4 bytes
    // after the header.
    plain_.assign(body, body + length);
    decryptor_->decrypt(type, record.offset + kHeaderSize, plain_);
    record.body = std::span<const std::uint8_t>(plain_.data(), length);
  } else {
    record.body = std::span<const std::uint8_t>(body, length);
  }
  begin_ += kHeaderSize + length;
  return true;
}

// Nothing is consumed, so the following next() returns this same record, but the fill may still
// move the bytes of an earlier body.
std::optional<std::uint16_t> RecordReader::peek_type() {
  if (fill(kHeaderSize) < kHeaderSize) return std::nullopt;
  return read_u16(buffer_.data() + begin_);
}

}  // namespace vellumor::xls
