#include "formats/docx_body.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "formats/xml_document.h"

namespace vellumor::formats::docx {

namespace {

// Wider than any real table (Word stops at 63 columns); keeps a hostile span from making a
// row of millions of copies.
constexpr std::size_t MAX_COLUMNS = 1000;

bool is_wrapper(std::string_view name) { return name == "sdt" || name == "sdtContent" || name == "customXml"; }

// Subtrees of a paragraph that hold no text of the paragraph itself.
bool holds_no_paragraph_text(std::string_view name) {
  static constexpr std::string_view SKIPPED[] = {
      "pPr",   "rPr",    "del",    "moveFrom",      "delText", "instrText", "delInstrText", "drawing",
      "pict",  "object", "txbxContent", "Choice", "fldData", "sdtPr", "sdtEndPr", "footnotePr", "endnotePr"};
  return std::find(std::begin(SKIPPED), std::end(SKIPPED), name) != std::end(SKIPPED);
}

// The next node of a depth-first walk below root, not entering node's children.
pugi::xml_node next_skipping_children(pugi::xml_node node, const pugi::xml_node& root) {
  while (node && node != root) {
    if (pugi::xml_node sibling = node.next_sibling()) return sibling;
    node = node.parent();
  }
  return {};
}

std::size_t count_value(const pugi::xml_node& properties, std::string_view element, std::size_t fallback) {
  const std::string_view value = xml::attribute(xml::child(properties, element), "val");
  std::size_t parsed = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  if (error != std::errc() || end != value.data() + value.size()) return fallback;
  return std::min(parsed, MAX_COLUMNS);
}

std::string cell_text(const pugi::xml_node& cell) {
  std::string text;
  bool first = true;
  for (const pugi::xml_node& block : blocks(cell)) {
    if (!xml::is(block, "p")) continue;
    if (!first) text += '\n';
    text += paragraph_text(block);
    first = false;
  }
  return text;
}

// Children whose local name is wanted, looking through wrappers (paragraphs, rows and cells may
// sit in content controls too).
template <typename Wanted>
std::vector<pugi::xml_node> children_through_wrappers(const pugi::xml_node& container, Wanted wanted) {
  std::vector<pugi::xml_node> found;
  pugi::xml_node node = container.first_child();
  while (node) {
    if (node.type() == pugi::node_element) {
      const std::string_view name = xml::local_name(node);
      if (wanted(name)) {
        found.push_back(node);
      } else if (is_wrapper(name) && node.first_child()) {
        node = node.first_child();
        continue;
      }
    }
    node = next_skipping_children(node, container);
  }
  return found;
}

}  // namespace

std::vector<pugi::xml_node> blocks(const pugi::xml_node& container) {
  return children_through_wrappers(container, [](std::string_view name) { return name == "p" || name == "tbl"; });
}

std::string paragraph_text(const pugi::xml_node& paragraph) {
  std::string text;
  pugi::xml_node node = paragraph.first_child();
  while (node) {
    bool enter = false;
    if (node.type() == pugi::node_element) {
      const std::string_view name = xml::local_name(node);
      if (name == "t") {
        for (const pugi::xml_node& piece : node.children()) {
          if (piece.type() == pugi::node_pcdata || piece.type() == pugi::node_cdata) text += piece.value();
        }
      } else if (name == "tab" || name == "ptab") {
        text += '\t';
      } else if (name == "br") {
        // Page and column breaks end a page, not a line of the text.
        const std::string_view type = xml::attribute(node, "type");
        if (type.empty() || type == "textWrapping") text += '\n';
      } else if (name == "cr") {
        text += '\n';
      } else if (name == "noBreakHyphen") {
        text += '-';
      } else {
        enter = !holds_no_paragraph_text(name);
      }
    }
    if (enter && node.first_child()) {
      node = node.first_child();
    } else {
      node = next_skipping_children(node, paragraph);
    }
  }
  return text;
}

std::vector<std::vector<std::string>> table_rows(const pugi::xml_node& table) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> above;  // the previous row's text per grid column, for vMerge
  for (const pugi::xml_node& row : children_through_wrappers(table, [](std::string_view n) { return n == "tr"; })) {
    const pugi::xml_node row_properties = xml::child(row, "trPr");
    std::vector<std::string> cells(count_value(row_properties, "gridBefore", 0));
    for (const pugi::xml_node& cell : children_through_wrappers(row, [](std::string_view n) { return n == "tc"; })) {
      const pugi::xml_node properties = xml::child(cell, "tcPr");
      const std::size_t span = std::max<std::size_t>(1, count_value(properties, "gridSpan", 1));
      const pugi::xml_node merge = xml::child(properties, "vMerge");
      const std::string_view merge_value = xml::attribute(merge, "val");
      const bool continues_above = merge && merge_value != "restart";
      const std::size_t column = cells.size();
      std::string text = continues_above ? (column < above.size() ? above[column] : std::string()) : cell_text(cell);
      for (std::size_t i = 0; i < span && cells.size() < MAX_COLUMNS; ++i) cells.push_back(text);
    }
    const std::size_t after = count_value(row_properties, "gridAfter", 0);
    for (std::size_t i = 0; i < after && cells.size() < MAX_COLUMNS; ++i) cells.emplace_back();
    above = cells;
    rows.push_back(std::move(cells));
  }
  return rows;
}

}  // namespace vellumor::formats::docx
