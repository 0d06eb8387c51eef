/*
 * Reads numbers and characters from a record body and moves on to the following CONTINUE records
 * as each body runs out. The read and skip methods rest on advance(), which swaps in the next
 * body, and they throw through fail() when a declared length reaches past the last one. The
 * position in the current body and the running byte count move together.
 */
#include "formats/biff_continued_record.h"

#include <algorithm>

#include "formats/biff_text.h"
#include "formats/spreadsheet_source.h"

namespace vellumor::xls {

bool ContinuedRecord::advance() {
  // A loop rather than a single step, because a CONTINUE record may itself be empty. The old body
  // is used up by now, so it doesn't matter that peek_type and next may overwrite it.
  while (at_ >= body_.size()) {
    if (reader_.peek_type() != kContinueRecord) return false;
    Record record;
    reader_.next(record);
    body_ = record.body;
    at_ = 0;
  }
  return true;
}

bool ContinuedRecord::at_end() { return !advance(); }

void ContinuedRecord::fail() const {
  throw SpreadsheetError("the workbook's records are damaged: a string or table ends before its declared length");
}

std::uint8_t ContinuedRecord::read_u8() {
  if (!advance()) fail();
  ++consumed_;
  return body_[at_++];
}

std::uint16_t ContinuedRecord::read_u16() {
  if (body_.size() - at_ >= 2) {
    const std::uint16_t value = xls::read_u16(body_.data() + at_);
    at_ += 2;
    consumed_ += 2;
    return value;
  }
  // Split between two records: byte by byte.
  const std::uint8_t low = read_u8();
  return static_cast<std::uint16_t>(low | (read_u8() << 8));
}

std::uint32_t ContinuedRecord::read_u32() {
  const std::uint32_t low = read_u16();
  return low | (std::uint32_t{read_u16()} << 16);
}

void ContinuedRecord::skip(std::uint64_t count) {
  while (count > 0) {
    if (!advance()) fail();
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count, body_.size() - at_));
    at_ += step;
    consumed_ += step;
    count -= step;
  }
}

void ContinuedRecord::skip_to_end() {
  while (advance()) {
    consumed_ += body_.size() - at_;
    at_ = body_.size();
  }
}

void ContinuedRecord::read_characters(std::uint32_t count, bool high_byte, std::string& out) {
  // One builder serves the whole string, so a surrogate pair split between two 16-bit pieces is
  // still joined.
  Utf8Builder text(out);
  while (count > 0) {
    if (at_ >= body_.size()) {
      // The characters go on in a CONTINUE record, which starts with their width again.
      if (!advance()) fail();
      // The flag byte counts as consumed but not as a character. With 5 wide characters due and 6
      // bytes left, 3 are read here, then the flag, then the other 2 at the width it gives.
      high_byte = (body_[at_++] & 0x01) != 0;
      ++consumed_;
      continue;
    }
    const std::size_t width = high_byte ? 2 : 1;
    const std::size_t fit = std::min<std::size_t>(count, (body_.size() - at_) / width);
    if (fit == 0) fail();  // half a 16-bit character before the split
    const auto bytes = body_.subspan(at_, fit * width);
    if (high_byte) {
      text.append_utf16le(bytes);
    } else {
      text.append_latin1(bytes);
    }
    at_ += bytes.size();
    consumed_ += bytes.size();
    count -= static_cast<std::uint32_t>(fit);
  }
  text.finish();
}

}  // namespace vellumor::xls
