#include "formats/ppt_records.h"

#include <algorithm>
#include <exception>
#include <string>

#include "formats/byte_source.h"
#include "formats/ppt_document.h"

namespace vellumor::formats::ppt {

RecordHeader header_of(Bytes bytes) {
  const std::uint16_t packed = u16_at(bytes, 0);
  RecordHeader header;
  header.version = static_cast<std::uint16_t>(packed & 0x0F);
  header.instance = static_cast<std::uint16_t>(packed >> 4);
  header.type = u16_at(bytes, 2);
  header.length = u32_at(bytes, 4);
  return header;
}

std::optional<Record> RecordCursor::next() {
  if (bytes_.size() - offset_ < kHeaderSize) return std::nullopt;
  const RecordHeader header = header_of(bytes_.subspan(offset_));
  const std::size_t body_start = offset_ + kHeaderSize;
  if (header.length > bytes_.size() - body_start) {
    offset_ = bytes_.size();
    return std::nullopt;
  }
  Record record{header, bytes_.subspan(body_start, header.length), offset_};
  offset_ = body_start + header.length;
  return record;
}

std::optional<Record> first_child(Bytes body, std::uint16_t type) {
  RecordCursor cursor(body);
  while (const auto record = cursor.next()) {
    if (record->header.type == type) return record;
  }
  return std::nullopt;
}

namespace {

// Large enough for many slides' records at a time, small beside the memory a reader may use.
constexpr std::uint64_t kWindowSize = 64 * 1024;

[[noreturn]] void unreadable(const std::exception& error) {
  throw PptError(std::string("not a valid .ppt file (") + error.what() + ")");
}

}  // namespace

DocumentStream::DocumentStream(ByteSource& source) : source_(source), size_(source.size()) {}

std::optional<RecordHeader> DocumentStream::header_at(std::uint64_t offset) const {
  if (offset > size_ || size_ - offset < kHeaderSize) return std::nullopt;
  std::uint8_t bytes[kHeaderSize];
  read_through_windows(offset, bytes);
  return header_of(bytes);
}

std::vector<std::uint8_t> DocumentStream::body_at(std::uint64_t offset, const RecordHeader& header) const {
  const std::uint64_t start = offset + kHeaderSize;
  if (start > size_) return {};
  return read(start, std::min<std::uint64_t>(header.length, size_ - start));
}

std::vector<std::uint8_t> DocumentStream::read(std::uint64_t offset, std::uint64_t length) const {
  if (offset > size_ || length > size_ - offset) {
    throw PptError("not a valid .ppt file (a record lies past the end of the document stream)");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  read_through_windows(offset, bytes);
  return bytes;
}

void DocumentStream::read_source(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
  try {
    if (source_.read_at(offset, bytes) == bytes.size()) return;
  } catch (const std::exception& error) {
    unreadable(error);
  }
  throw PptError("not a valid .ppt file (the document stream ends early)");
}

void DocumentStream::read_through_windows(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
  if (bytes.empty()) return;
  if (bytes.size() > kWindowSize / 2) {
    read_source(offset, bytes);
    return;
  }
  Window* use = nullptr;
  for (Window& window : windows_) {
    if (offset >= window.start && offset - window.start <= window.bytes.size() &&
        bytes.size() <= window.bytes.size() - (offset - window.start)) {
      use = &window;
      break;
    }
  }
  if (use == nullptr) {
    use = &*std::min_element(windows_.begin(), windows_.end(),
                             [](const Window& a, const Window& b) { return a.last_use < b.last_use; });
    use->bytes.resize(static_cast<std::size_t>(std::min(kWindowSize, size_ - offset)));
    use->start = offset;
    try {
      read_source(offset, use->bytes);
    } catch (const PptError&) {
      // A damaged container may fail past the bytes asked for; those alone may still be there.
      use->bytes.clear();
      read_source(offset, bytes);
      return;
    }
  }
  use->last_use = ++uses_;
  std::copy_n(use->bytes.begin() + static_cast<std::ptrdiff_t>(offset - use->start), bytes.size(), bytes.begin());
}

}  // namespace vellumor::formats::ppt
