/*
 * Walks MuPDF's linked lists of blocks, lines and characters once and copies them into plain
 * vectors, giving each line its commonest type size.
 */
#include "formats/mupdf_page_layout.h"

#include <cmath>
#include <map>

#include "core/unicode_text.h"

namespace vellumor::formats {

namespace {

LayoutLine read_line(const fz_stext_line* line) {
  LayoutLine read;
  // Sizes in half points: the same type set by two programs differs in its last decimals.
  std::map<int, int> characters_by_size;
  for (const fz_stext_char* ch = line->first_char; ch != nullptr; ch = ch->next) {
    if (ch->c < 0) continue;
    text::append_utf8(read.text, static_cast<char32_t>(ch->c));
    // Spaces don't vote; 10.98 and 11.02 both count under key 22, which reads back as 11.
    if (ch->c != ' ') ++characters_by_size[static_cast<int>(std::lround(ch->size * 2))];
  }
  int most = 0;
  // Keys ascend and only a higher count wins, so a tie goes to the smaller size; a line of spaces
  // alone keeps size 0.
  for (const auto& [size, count] : characters_by_size) {
    if (count > most) {
      most = count;
      read.size = static_cast<float>(size) / 2;
    }
  }
  return read;
}

}  // namespace

PageLayout page_layout(fz_stext_page* page) {
  PageLayout layout;
  for (const fz_stext_block* block = page->first_block; block != nullptr; block = block->next) {
    // The union's u.t member holds lines only in text blocks.
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    LayoutBlock read;
    for (const fz_stext_line* line = block->u.t.first_line; line != nullptr; line = line->next) {
      read.lines.push_back(read_line(line));
    }
    if (!read.lines.empty()) layout.push_back(std::move(read));
  }
  return layout;
}

}  // namespace vellumor::formats
