#pragma once
// Which paragraphs of a .doc are list items, and of which kind: a paragraph's list (its own
// sprms, else its style's) is an entry of the list overrides (PlfLfo), which names a list of the
// list table (PlfLst) and may give levels of its own; the level's number format tells bullets
// from numbers.

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "formats/doc_bytes.h"
#include "formats/doc_fib.h"
#include "formats/doc_style_properties.h"
#include "formats/word_body.h"

namespace vellumor::formats::doc {

class ListFormats {
 public:
  static constexpr std::size_t LEVELS = 9;

  ListFormats() = default;
  // Damaged tables give the lists read before the damage; a paragraph of a list not read is of
  // an unknown kind.
  ListFormats(const Fib& fib, const Bytes& table_stream);

  // own is the paragraph's sprms, of_style its style's.
  WordListItem item(const ListSprms& own, const ListSprms& of_style) const;

 private:
  enum class Format : unsigned char { undefined, none, bullet, number };
  using Levels = std::array<Format, LEVELS>;
  struct Override {
    std::int32_t list_id = 0;
    Levels levels{};
  };

  void read_lists(const Fib& fib, const Bytes& table_stream);
  void read_overrides(const Fib& fib, const Bytes& table_stream);

  std::unordered_map<std::int32_t, Levels> lists_;  // by list id
  std::vector<Override> overrides_;                 // by ilfo - 1
};

}  // namespace vellumor::formats::doc
