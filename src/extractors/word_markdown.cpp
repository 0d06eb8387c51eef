#include "extractors/word_markdown.h"

#include <algorithm>
#include <charconv>

namespace vellumor {

namespace {

// The number after a style name's stem ("List Bullet 2" -> 2), or 1 without one.
int trailing_number(std::string_view rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  int number = 1;
  if (rest.empty()) return number;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  return error == std::errc() && end == rest.data() + rest.size() ? number : 0;
}

struct ListStyle {
  bool list = false;
  bool ordered = false;
  int level = 0;
};

// Word's built-in list styles: "List Bullet", "List Number", "List Paragraph" and their levels.
ListStyle list_style(std::string_view style_name) {
  for (const auto& [stem, ordered] : {std::pair<std::string_view, bool>{"List Bullet", false},
                                      {"List Number", true}, {"List Paragraph", false}}) {
    if (!style_name.starts_with(stem)) continue;
    const int number = trailing_number(style_name.substr(stem.size()));
    if (number > 0) return {true, ordered, number - 1};
  }
  return {};
}

std::string inline_text(std::string_view text) {
  markdown::Inline line;
  line.text(text);
  return line.take();
}

}  // namespace

int heading_level(std::string_view style_name) {
  if (style_name == "Title") return 1;
  if (!style_name.starts_with("Heading")) return 0;
  const int number = trailing_number(style_name.substr(7));
  return number > 0 ? std::min(number, 6) : 0;
}

void WordMarkdown::paragraph(std::string_view text, std::string_view style_name) {
  const std::string markdown = inline_text(text);
  if (markdown.find_first_not_of(" \t\n") == std::string::npos) return;
  if (const int level = heading_level(style_name); level > 0) {
    blocks_.heading(level, markdown);
  } else if (const ListStyle list = list_style(style_name); list.list) {
    blocks_.list_item(list.level, list.ordered, markdown);
  } else {
    blocks_.paragraph(markdown);
  }
}

void WordMarkdown::table(formats::WordTable table) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(table.rows.size());
  for (const auto& row : table.rows) {
    auto& cells = rows.emplace_back();
    for (const auto& cell : row) cells.push_back(inline_text(cell));
  }
  blocks_.table(rows);
}

void WordMarkdown::picture(const std::string& link) { blocks_.raw("![](" + markdown::destination(link) + ")"); }

}  // namespace vellumor
