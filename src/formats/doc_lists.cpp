/*
 * Reads the list table and the overrides once, in the constructor, so that item answers from
 * memory. A list number leads to an override, whose own format for the level wins; otherwise its
 * list id leads to the list's levels. Stored levels vary in length, so both readers walk them with
 * read_level, each start depending on the level before, and stop at the first that does not fit.
 */
#include "formats/doc_lists.h"

#include <optional>
#include <utility>

namespace vellumor::formats::doc {

namespace {

constexpr const char* LISTS = "list table";
constexpr std::uint64_t LIST_SIZE = 28;      // LSTF
constexpr std::uint64_t OVERRIDE_SIZE = 16;  // LFO
constexpr std::uint64_t LEVEL_SIZE = 28;     // LVLF, before the level's sprms and its text
constexpr std::uint64_t OVERRIDE_LEVEL_SIZE = 8;
// A level's number format code; codes other than this and NO_NUMBER count as numbers.
constexpr std::uint8_t BULLET = 23;
constexpr std::uint8_t NO_NUMBER = 255;
// ilfo from here up says the numbering was taken off.
constexpr std::uint16_t REMOVED = 0xF801;

// The level at position (its number format) and the offset past it; nothing when it does not fit.
std::optional<std::pair<std::uint8_t, std::uint64_t>> read_level(const Bytes& table, std::uint64_t position) {
  if (!table.holds(position, LEVEL_SIZE)) return std::nullopt;
  const std::uint8_t format = table.u8(position + 4, LISTS);
  // Two length bytes give the sprms' size, and a counted 16-bit text follows. A level at 100 with
  // lengths 6 and 10 has its text at 144; a count of 3 ends it at 152.
  const std::uint64_t sprms = std::uint64_t{table.u8(position + 24, LISTS)} + table.u8(position + 25, LISTS);
  const std::uint64_t text = position + LEVEL_SIZE + sprms;
  if (!table.holds(text, 2)) return std::nullopt;
  const std::uint64_t end = text + 2 + 2ull * table.u16(text, LISTS);
  if (!table.holds(end, 0)) return std::nullopt;
  return std::pair{format, end};
}

}  // namespace

ListFormats::ListFormats(const Fib& fib, const Bytes& table_stream) {
  if (!fib.word97) return;
  read_lists(fib, table_stream);
  read_overrides(fib, table_stream);
}

void ListFormats::read_lists(const Fib& fib, const Bytes& table) {
  if (fib.lists.lcb < 2 || !table.holds(fib.lists.fc, fib.lists.lcb)) return;
  // Signed, so 0xFFFF reads as -1 and is refused below.
  const auto count = static_cast<std::int16_t>(table.u16(fib.lists.fc, LISTS));
  if (count <= 0 || !table.holds(fib.lists.fc + 2, LIST_SIZE * static_cast<std::uint64_t>(count))) return;
  // The lists' levels follow the list table, list after list.
  std::uint64_t position = fib.lists.fc + 2 + LIST_SIZE * static_cast<std::uint64_t>(count);
  // The levels are checked against the whole table stream, not against lcb, which is tested for
  // the list table alone.
  for (std::int16_t i = 0; i < count; ++i) {
    const std::uint64_t list = fib.lists.fc + 2 + LIST_SIZE * static_cast<std::uint64_t>(i);
    const auto id = static_cast<std::int32_t>(table.u32(list, LISTS));
    const bool simple = (table.u8(list + 26, LISTS) & 1) != 0;
    Levels levels{};
    for (std::size_t level = 0; level < (simple ? 1 : LEVELS); ++level) {
      const auto read = read_level(table, position);
      // The next list's start is unknown now, so reading ends; this list is dropped and the
      // earlier ones stay.
      if (!read) return;
      levels[level] = read->first == BULLET ? Format::bullet : read->first == NO_NUMBER ? Format::none : Format::number;
      position = read->second;
    }
    // A simple list has one level, which serves them all.
    if (simple) levels.fill(levels[0]);
    // When two lists share an id, emplace keeps the first.
    lists_.emplace(id, levels);
  }
}

void ListFormats::read_overrides(const Fib& fib, const Bytes& table) {
  if (fib.list_overrides.lcb < 4 || !table.holds(fib.list_overrides.fc, fib.list_overrides.lcb)) return;
  const std::uint64_t start = fib.list_overrides.fc;
  const std::uint64_t count = table.u32(start, LISTS);
  if (count == 0 || !table.holds(start + 4, OVERRIDE_SIZE * count)) return;
  // The check above ties count to the stream's size, so a damaged count cannot ask for a huge
  // allocation.
  overrides_.resize(static_cast<std::size_t>(count));
  // The ids are stored before any level is read, so damage among the levels still leaves each
  // override its list.
  for (std::uint64_t i = 0; i < count; ++i) {
    overrides_[i].list_id = static_cast<std::int32_t>(table.u32(start + 4 + OVERRIDE_SIZE * i, LISTS));
  }
  // Then, for each override, a position and its overridden levels, some with a level of their own.
  std::uint64_t position = start + 4 + OVERRIDE_SIZE * count;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t levels = table.u8(start + 4 + OVERRIDE_SIZE * i + 12, LISTS);
    // Skipped even for an override without levels, or the following ones would be read from the
    // wrong place.
    position += 4;
    for (std::uint8_t k = 0; k < levels; ++k) {
      if (!table.holds(position, OVERRIDE_LEVEL_SIZE)) return;
      const std::uint32_t flags = table.u32(position + 4, LISTS);
      position += OVERRIDE_LEVEL_SIZE;
      if ((flags & 0x20) == 0) continue;  // only the start number is overridden
      const auto read = read_level(table, position);
      if (!read) return;
      // The low four bits name the level: flags 0x23 mean level 3 with a level of its own. Values
      // 9 to 15 are not stored, but position still moves past them.
      const std::size_t level = flags & 0x0F;
      if (level < LEVELS) {
        overrides_[i].levels[level] =
            read->first == BULLET ? Format::bullet : read->first == NO_NUMBER ? Format::none : Format::number;
      }
      position = read->second;
    }
  }
}

WordListItem ListFormats::item(const ListSprms& own, const ListSprms& of_style) const {
  WordListItem item;
  // List and level fall back separately: a paragraph with its own list 4 but no level takes level
  // 2 from a style that has it.
  const std::optional<std::uint16_t> list = own.list ? own.list : of_style.list;
  if (!list) return item;
  // A paragraph's own 0 also switches off a list that its style sets, because own.list was chosen
  // first.
  if (*list == 0 || *list >= REMOVED) {
    item.kind = WordListItem::Kind::none;
    return item;
  }
  const std::uint8_t level = own.level ? *own.level : of_style.level.value_or(0);
  if (level >= LEVELS || *list > overrides_.size()) return item;
  item.level = level;
  // List numbers count from 1; 0 and numbers past the end were turned away above.
  const Override& entry = overrides_[*list - 1u];
  Format format = entry.levels[level];
  // Levels start out undefined, which here means not overridden. If the list was not read either,
  // the item keeps its default kind, with the level set.
  if (format == Format::undefined) {
    const auto found = lists_.find(entry.list_id);
    if (found != lists_.end()) format = found->second[level];
  }
  switch (format) {
    case Format::undefined: break;
    case Format::none: item.kind = WordListItem::Kind::none; break;
    case Format::bullet: item.kind = WordListItem::Kind::bullet; break;
    case Format::number: item.kind = WordListItem::Kind::number; break;
  }
  return item;
}

}  // namespace vellumor::formats::doc
