#pragma once
// A PLC of the table stream: n + 1 character positions, then n entries of a fixed size. The
// count comes from the structure's length, so every entry read lies inside it.

#include <cstdint>
#include <optional>

#include "formats/doc_bytes.h"
#include "formats/doc_fib.h"

namespace vellumor::formats::doc {

class Plc {
 public:
  Plc() = default;
  // No entries when where does not lie in table_stream or its length fits no whole count.
  Plc(const Bytes& table_stream, FcLcb where, std::uint64_t entry_size) : entry_size_(entry_size) {
    if (where.lcb < 4 || !table_stream.holds(where.fc, where.lcb) || (where.lcb - 4) % (4 + entry_size) != 0) return;
    bytes_ = table_stream.slice(where.fc, where.lcb, "PLC");
    count_ = (where.lcb - 4) / (4 + entry_size);
  }

  // The number of entries; positions are one more.
  std::size_t size() const { return count_; }
  std::uint32_t position(std::size_t index) const { return bytes_.u32(4ull * index, "PLC"); }
  Bytes entry(std::size_t index) const {
    return bytes_.slice(4ull * (count_ + 1) + entry_size_ * index, entry_size_, "PLC");
  }

  // The entry whose position is exactly cp, when the positions are in order.
  std::optional<std::size_t> find(std::uint32_t cp) const {
    std::size_t low = 0;
    std::size_t high = count_;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (position(middle) < cp) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    if (low < count_ && position(low) == cp) return low;
    return std::nullopt;
  }

 private:
  Bytes bytes_;
  std::uint64_t entry_size_ = 0;
  std::size_t count_ = 0;
};

}  // namespace vellumor::formats::doc
