#pragma once
// Formatted disk pages: the 512-byte pages of the WordDocument stream that hold the paragraph
// (or character) properties of runs of text, found through a bin table that maps file offsets
// to pages. Text is read in order, so the last page is kept and most look-ups stay inside it.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "formats/byte_source.h"
#include "formats/doc_bytes.h"
#include "formats/doc_fib.h"

namespace vellumor::formats::doc {

class FormattedPages {
 public:
  enum class Kind { paragraphs, characters };

  FormattedPages() = default;
  // bins is the bin table (PlcfBte) in the table stream; an unreadable one gives no properties.
  // The pages are read from word_document, which must outlive this object.
  FormattedPages(Kind kind, const Fib& fib, const Bytes& bins, ByteSource& word_document);

  // The stored properties of the run that holds the byte at fc: for paragraphs the style index
  // and sprms, for characters the sprms. Nothing when no page covers fc or the run has none.
  // The bytes last until the next call.
  std::optional<Bytes> properties_at(std::uint32_t fc);
  // The same, with end set to where the properties found stop applying: the end of the run, or
  // of the bin when no page covers fc. Always past fc.
  std::optional<Bytes> properties_at(std::uint32_t fc, std::uint32_t& end);

 private:
  std::uint32_t bin_boundary_after(std::uint32_t fc) const;
  bool load_page(std::uint32_t fc);

  Kind kind_ = Kind::paragraphs;
  bool word97_ = true;
  Bytes bins_;
  ByteSource* word_document_ = nullptr;
  std::size_t bin_count_ = 0;
  // The page in use and its runs' bounds (count + 1).
  std::vector<std::uint32_t> run_bounds_;
  std::array<std::uint8_t, 512> page_{};
  std::uint32_t page_number_ = 0;
  bool page_loaded_ = false;
};

}  // namespace vellumor::formats::doc
