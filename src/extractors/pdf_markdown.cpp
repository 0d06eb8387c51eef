/*
 * Rebuilds a page's structure from type sizes and line beginnings, since the layout gives only
 * blocks of lines. Each page is first measured for its body size and heading sizes; then each
 * block's lines are gathered into one pending text, which is written out as a heading, list item
 * or paragraph when the kind changes or the block ends. The document function strings the finished
 * page bodies together with their picture links.
 */
#include "extractors/pdf_markdown.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "core/markdown.h"

namespace vellumor {

namespace {

// Lines set larger than this much over the body's size are headings, when they are short.
constexpr float kHeadingRatio = 1.15f;
// A longer line is treated as ordinary text however large it is set, and goes through the list and
// paragraph tests.
constexpr std::size_t kLongestHeading = 200;

// The marks that start a bulleted line, as PDFs set them (U+F0B7 is Symbol's bullet).
constexpr std::string_view kBullets[] = {"\xE2\x80\xA2", "\xE2\x97\xA6", "\xE2\x96\xAA", "\xE2\x80\xA3", "\xE2\x97\x8F",
                                         "\xE2\x97\x8B", "\xE2\x96\xA0", "\xE2\x96\xA1", "\xEF\x82\xB7", "\xE2\x80\x93",
                                         "-",            "*"};

struct ListStart {
  bool ordered = false;
  std::string_view rest;  // the item's text after its mark
};

// numbers_count is false for a line in the middle of running text, where a sentence wrapped just
// before "12. " would otherwise turn into a list item. Bullets are recognized regardless.
std::optional<ListStart> list_start(std::string_view line, bool numbers_count) {
  line = markdown::trim_line(line);
  for (const std::string_view bullet : kBullets) {
    if (!line.starts_with(bullet)) continue;
    const std::string_view rest = line.substr(bullet.size());
    // "-" and "*" only with a space after them: "-5" and "*note" are text.
    if (bullet.size() == 1 && (rest.empty() || rest.front() != ' ')) return std::nullopt;
    if (markdown::trim_line(rest).empty()) return std::nullopt;
    return ListStart{false, markdown::trim_line(rest)};
  }
  if (!numbers_count) return std::nullopt;
  std::size_t digits = 0;
  while (digits < line.size() && digits < 4 && line[digits] >= '0' && line[digits] <= '9') ++digits;
  // The scan above takes up to four digits so that four can be told from three: "1990. It" is
  // refused, "12. It" is accepted. The length test also guards the read of the character after the
  // mark.
  if (digits == 0 || digits > 3 || digits + 1 >= line.size()) return std::nullopt;
  if ((line[digits] != '.' && line[digits] != ')') || line[digits + 1] != ' ') return std::nullopt;
  return ListStart{true, markdown::trim_line(line.substr(digits + 1))};
}

// Heading levels by type size: the largest size over the body's gives 1, the next 2, any other 3.
std::map<int, int> heading_levels(const formats::PageLayout& layout, float& body_size) {
  // Rounding to whole half points lets sizes that differ by a hair share a key: 11.98 and 12.02
  // both give 24.
  std::map<int, std::size_t> characters;  // by size in half points
  for (const auto& block : layout) {
    for (const auto& line : block.lines) characters[static_cast<int>(std::lround(line.size * 2))] += line.text.size();
  }
  std::size_t most = 0;
  body_size = 0;
  for (const auto& [size, count] : characters) {
    // Sizes come in ascending order and the comparison is strict, so a tie goes to the smaller
    // size.
    if (count > most) {
      most = count;
      body_size = static_cast<float>(size) / 2;
    }
  }
  std::map<int, int> levels;
  int level = 0;
  // From the largest size down, ending at the first that is too close to the body. With a body of
  // 10 the bound is 11.5: sizes 24, 18, 14 and 12 get levels 1, 2, 3 and 3, while 11 gets none.
  for (auto size = characters.rbegin(); size != characters.rend(); ++size) {
    if (static_cast<float>(size->first) / 2 <= body_size * kHeadingRatio) break;
    levels[size->first] = std::min(++level, 3);
  }
  return levels;
}

}  // namespace

std::string pdf_page_markdown(const formats::PageLayout& layout) {
  float body_size = 0;
  const std::map<int, int> levels = heading_levels(layout, body_size);
  markdown::Blocks blocks;
  for (const auto& block : layout) {
    // What the block's lines are gathering into.
    enum class Kind { none, paragraph, heading, item } kind = Kind::none;
    std::string text;
    int level = 0;
    bool ordered = false;
    bool has_items = false;
    // Writes out the pending text by its kind and resets both, so calling it with nothing pending
    // is harmless.
    auto flush = [&] {
      if (!text.empty()) {
        const std::string escaped = markdown::escape(text);
        if (kind == Kind::heading) blocks.heading(level, escaped);
        else if (kind == Kind::item) blocks.list_item(0, ordered, escaped);
        else blocks.paragraph(escaped);
      }
      text.clear();
      kind = Kind::none;
    };
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
      const auto& line = block.lines[i];
      if (markdown::trim_line(line.text).empty()) continue;
      const auto found = levels.find(static_cast<int>(std::lround(line.size * 2)));
      if (found != levels.end() && line.text.size() <= kLongestHeading) {
        // Neighbouring heading lines of one level are joined, which keeps a wrapped title whole; a
        // different level starts a new heading.
        if (kind != Kind::heading || level != found->second) flush();
        kind = Kind::heading;
        level = found->second;
        markdown::join_line(text, line.text);
        continue;
      }
      // Once the block has had an item, numbered lines count anywhere in it; before that, only on
      // its first line.
      if (const auto item = list_start(line.text, i == 0 || has_items)) {
        flush();
        kind = Kind::item;
        ordered = item->ordered;
        has_items = true;
        markdown::join_line(text, item->rest);
        continue;
      }
      // A plain line ends a heading but not an item: with an item pending it is joined to it as
      // its continuation.
      if (kind == Kind::heading) flush();
      if (kind == Kind::none) kind = Kind::paragraph;
      markdown::join_line(text, line.text);
    }
    // Nothing is carried over to the next block, so a paragraph never spans two.
    flush();
  }
  return blocks.take();
}

std::string pdf_document_markdown(const std::vector<std::string>& page_bodies,
                                  const std::vector<std::vector<std::string>>& picture_links) {
  std::string out;
  for (std::size_t page = 0; page < page_bodies.size(); ++page) {
    if (!out.empty()) out += '\n';
    // Written for empty pages too, so the numbers keep matching the PDF's pages.
    out += "## Page " + std::to_string(page + 1) + "\n";
    if (!page_bodies[page].empty()) out += "\n" + page_bodies[page];
    // The list of links may be shorter than the list of pages; pages beyond its end simply get
    // none.
    if (page < picture_links.size()) {
      for (const auto& link : picture_links[page]) out += "\n![](" + markdown::destination(link) + ")\n";
    }
  }
  return out;
}

}  // namespace vellumor
