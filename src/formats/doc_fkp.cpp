/*
 * Finds the stored properties for a file offset in two searches: load_page picks a 512-byte page
 * through the bin table, then properties_at picks the run inside it. The page buffer, its run
 * bounds and page_loaded_ are set in load_page and serve later look-ups without another read. The
 * overload that reports end uses this state, so it runs the plain look-up first.
 */
#include "formats/doc_fkp.h"

#include <algorithm>
#include <cstdint>

namespace vellumor::formats::doc {

namespace {

constexpr std::uint64_t PAGE_SIZE = 512;

}  // namespace

FormattedPages::FormattedPages(Kind kind, const Fib& fib, const Bytes& bins, ByteSource& word_document)
    : kind_(kind), word97_(fib.word97), bins_(bins), word_document_(&word_document) {
  // n bins take n + 1 four-byte offsets and n page numbers: with 8-byte entries, 28 bytes make 3
  // bins. A size that does not divide evenly leaves bin_count_ at 0, and look-ups then find
  // nothing.
  const std::size_t entry = 4 + (word97_ ? 4 : 2);
  if (bins.size() >= 4 && (bins.size() - 4) % entry == 0) bin_count_ = (bins.size() - 4) / entry;
}

bool FormattedPages::load_page(std::uint32_t fc) {
  if (bin_count_ == 0 || word_document_ == nullptr) return false;
  // The last bin whose first offset is at or before fc.
  std::size_t low = 0;
  // An fc before the first offset also ends at bin 0, so the caller must still check the page's
  // bounds.
  std::size_t high = bin_count_;
  while (high - low > 1) {
    const std::size_t middle = low + (high - low) / 2;
    if (bins_.u32(4 * middle, "bin table") <= fc) {
      low = middle;
    } else {
      high = middle;
    }
  }
  const std::uint64_t numbers = 4 * (bin_count_ + 1);
  const std::uint32_t number = word97_ ? (bins_.u32(numbers + 4 * low, "bin table") & 0x3FFFFF)
                                       : bins_.u16(numbers + 2 * low, "bin table");
  if (page_loaded_ && number == page_number_) return true;
  // Cleared before the read overwrites page_, so a failure cannot leave old bounds paired with new
  // bytes.
  page_loaded_ = false;
  const std::uint64_t start = std::uint64_t{number} * PAGE_SIZE;
  if (start >= word_document_->size() || word_document_->size() - start < PAGE_SIZE ||
      word_document_->read_at(start, page_) != PAGE_SIZE) {
    return false;
  }
  const Bytes page(page_);
  const std::size_t runs = page.data()[PAGE_SIZE - 1];
  const std::size_t entry = kind_ == Kind::characters ? 1 : (word97_ ? 13 : 7);
  // Bounds and entries must end before the count byte: with 13-byte entries at most 29 runs fit
  // (497 bytes).
  if (runs == 0 || 4 * (runs + 1) + runs * entry > PAGE_SIZE - 1) return false;
  run_bounds_.resize(runs + 1);
  for (std::size_t i = 0; i <= runs; ++i) run_bounds_[i] = page.u32(4 * i, "formatted page");
  page_number_ = number;
  page_loaded_ = true;
  return true;
}

std::optional<Bytes> FormattedPages::properties_at(std::uint32_t fc) {
  const bool in_page = page_loaded_ && fc >= run_bounds_.front() && fc < run_bounds_.back();
  if (!in_page && (!load_page(fc) || fc < run_bounds_.front() || fc >= run_bounds_.back())) return std::nullopt;
  // The run starts one bound earlier: with bounds 100, 200, 300, fc 200 finds 300 and gives run 1.
  const auto after = std::upper_bound(run_bounds_.begin(), run_bounds_.end(), fc);
  if (after == run_bounds_.begin() || after == run_bounds_.end()) return std::nullopt;
  const std::size_t run = static_cast<std::size_t>(after - run_bounds_.begin()) - 1;
  const std::size_t runs = run_bounds_.size() - 1;
  const std::size_t entry = kind_ == Kind::characters ? 1 : (word97_ ? 13 : 7);
  // Stored in two-byte units so that one byte spans the page: 0x80 means offset 256.
  const std::uint64_t offset = 2ull * page_[4 * (runs + 1) + run * entry];
  if (offset == 0) return std::nullopt;
  // The page's last byte holds the run count, never properties.
  const Bytes body(std::span<const std::uint8_t>(page_).first(PAGE_SIZE - 1));
  if (!body.holds(offset, 1)) return std::nullopt;
  std::uint64_t start = offset + 1;
  std::uint64_t length = body.data()[offset];
  if (kind_ == Kind::paragraphs) {
    if (!word97_) {
      length *= 2;
    } else if (length != 0) {
      // The length byte counts towards the words, so 5 means 9 bytes after it.
      length = 2 * length - 1;
    } else {
      // A zero length puts the word count in the next byte: 0 then 6 means 12 bytes from offset +
      // 2.
      if (!body.holds(offset + 1, 1)) return std::nullopt;
      length = 2ull * body.data()[offset + 1];
      start = offset + 2;
    }
  }
  if (!body.holds(start, length)) return std::nullopt;
  return body.slice(start, length, "formatted page");
}

std::optional<Bytes> FormattedPages::properties_at(std::uint32_t fc, std::uint32_t& end) {
  std::optional<Bytes> found = properties_at(fc);
  if (page_loaded_ && fc >= run_bounds_.front() && fc < run_bounds_.back()) {
    end = *std::upper_bound(run_bounds_.begin(), run_bounds_.end(), fc);
  } else {
    end = bin_boundary_after(fc);
  }
  // Bounds out of order (damage) must not stop the reader: one character at a time then.
  if (end <= fc) end = fc + 1;
  return found;
}

// The first of the bin table's offsets past fc; the end of all offsets when none is.
std::uint32_t FormattedPages::bin_boundary_after(std::uint32_t fc) const {
  if (bin_count_ == 0) return UINT32_MAX;
  std::size_t low = 0;
  // The closing offset is searched too, so an fc in the last bin gets that bin's end.
  std::size_t high = bin_count_ + 1;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (bins_.u32(4 * middle, "bin table") <= fc) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low <= bin_count_ ? bins_.u32(4 * low, "bin table") : UINT32_MAX;
}

}  // namespace vellumor::formats::doc
