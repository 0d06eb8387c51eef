#include "formats/xls_shared_strings.h"

#include <algorithm>

#include "formats/biff_continued_record.h"
#include "formats/spreadsheet_source.h"

namespace vellumor::xls {

namespace {

// The same ceilings as the .xlsx reader's table.
constexpr std::uint64_t kMaxEntries = 16'000'000;
constexpr std::uint64_t kMaxTextBytes = 192ull << 20;
// A string takes at least its 16-bit length and its flag byte.
constexpr std::uint64_t kSmallestString = 3;

constexpr std::uint8_t kHighByte = 0x01;
constexpr std::uint8_t kExtended = 0x04;
constexpr std::uint8_t kRich = 0x08;

}  // namespace

void SharedStrings::read(RecordReader& reader, std::span<const std::uint8_t> sst_body) {
  text_.clear();
  ends_.clear();
  if (sst_body.size() < 8) return;
  const std::uint32_t declared = read_u32(sst_body.data() + 4);
  const std::uint64_t room = (sst_body.size() - 8) + (reader.stream_size() - reader.position());
  if (declared > kMaxEntries) {
    throw SpreadsheetError("the shared-string table declares " + std::to_string(declared) +
                           " strings, more than the reader accepts (" + std::to_string(kMaxEntries) + ")");
  }
  if (std::uint64_t{declared} * kSmallestString > room) {
    throw SpreadsheetError("the shared-string table declares " + std::to_string(declared) +
                           " strings, more than the workbook's " + std::to_string(room) + " remaining bytes can hold");
  }
  // The declared count only bounds the loop; memory follows the strings actually there. The text
  // cannot outgrow the stream's remaining bytes much, and reserving that address space up front
  // spares copying a growing table (pages are only taken as the text fills them).
  ends_.reserve(std::min<std::uint32_t>(declared, 1 << 16));
  text_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(room, kMaxTextBytes)));

  ContinuedRecord table(reader, sst_body.subspan(8));
  try {
    for (std::uint32_t i = 0; i < declared && !table.at_end(); ++i) {
      const std::uint16_t length = table.read_u16();
      const std::uint8_t flags = table.read_u8();
      const std::uint16_t runs = (flags & kRich) != 0 ? table.read_u16() : 0;
      const std::uint32_t extended = (flags & kExtended) != 0 ? table.read_u32() : 0;
      table.read_characters(length, (flags & kHighByte) != 0, text_);
      if (text_.size() > kMaxTextBytes) {
        throw SpreadsheetError("the shared-string table holds more than " + std::to_string(kMaxTextBytes >> 20) +
                               " MB of text, too much to read safely");
      }
      // Formatting runs and phonetic data are not part of the cell's text.
      table.skip(std::uint64_t{runs} * 4 + extended);
      ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    }
  } catch (const SpreadsheetError& error) {
    if (text_.size() > kMaxTextBytes) throw;
    // A damaged tail: the strings read so far stand, and a cell that needs a later one says so.
    text_.resize(ends_.empty() ? 0 : ends_.back());
  }
  // Leave the reader after the table's last CONTINUE record.
  table.skip_to_end();
  text_.shrink_to_fit();
}

std::string_view SharedStrings::at(std::uint32_t index) const {
  if (index >= ends_.size()) {
    throw SpreadsheetError("shared string " + std::to_string(index) + " does not exist (the workbook has " +
                           std::to_string(ends_.size()) + ")");
  }
  const std::uint32_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(text_).substr(begin, ends_[index] - begin);
}

}  // namespace vellumor::xls
