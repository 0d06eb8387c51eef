#pragma once
// A record whose body goes on in the CONTINUE records after it (the shared-string table, a long
// formula string). The bytes read as one run, except in a string's characters: where a CONTINUE
// record splits them it starts with a fresh flag byte saying whether the rest is 8-bit or 16-bit.

#include <cstdint>
#include <span>
#include <string>

#include "formats/biff_record_reader.h"

namespace vellumor::xls {

inline constexpr std::uint16_t kContinueRecord = 0x003C;

class ContinuedRecord {
 public:
  // Starts in the body of `first`, which the reader has just handed out.
  ContinuedRecord(RecordReader& reader, std::span<const std::uint8_t> first_body)
      : reader_(reader), body_(first_body) {}

  // False when neither this body nor a following CONTINUE record has another byte.
  bool at_end();
  // Bytes taken so far from this record and its continuations.
  std::uint64_t consumed() const { return consumed_; }

  // Throw SpreadsheetError when the bytes run out.
  std::uint8_t read_u8();
  std::uint16_t read_u16();
  std::uint32_t read_u32();
  void skip(std::uint64_t count);
  // Passes over whatever is left of this body and its CONTINUE records.
  void skip_to_end();
  // Appends count characters to out as UTF-8, 16-bit wide when high_byte is set.
  void read_characters(std::uint32_t count, bool high_byte, std::string& out);

 private:
  // Moves into the next CONTINUE record when this body is used up; false when there is none.
  bool advance();
  [[noreturn]] void fail() const;

  RecordReader& reader_;
  std::span<const std::uint8_t> body_;
  std::size_t at_ = 0;
  std::uint64_t consumed_ = 0;
};

}  // namespace vellumor::xls
