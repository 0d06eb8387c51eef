/*
 * Turns a tree of WordprocessingML into plain text, one string per paragraph, and a notes part
 * into a list of notes. paragraph_texts walks the nodes in document order with a single cursor and
 * a count of open paragraphs, asking holds_no_text which subtrees to pass over; read_notes runs it
 * once per kept note and joins the lines.
 */
#include "formats/docx_notes.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "formats/xml_document.h"

namespace vellumor::formats::docx {

namespace {

// Passing over Choice leaves the Fallback of the same AlternateContent to be walked, so content
// given in both forms is not read twice.
bool holds_no_text(std::string_view name) {
  static constexpr std::string_view SKIPPED[] = {
      "pPr",  "rPr",    "del",         "moveFrom", "delText", "instrText", "delInstrText", "drawing", "pict",
      "object", "txbxContent", "Choice", "fldData", "sdtPr", "sdtEndPr", "footnotePr", "endnotePr", "tblPr",
      "trPr", "tcPr"};
  return std::find(std::begin(SKIPPED), std::end(SKIPPED), name) != std::end(SKIPPED);
}

// The separator depends on the text gathered so far, so empty lines at the start vanish while
// later ones stay: "", "A", "", "B" gives "A\n\nB".
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace

std::vector<std::string> paragraph_texts(const pugi::xml_node& root) {
  std::vector<std::string> paragraphs;
  std::string current;
  std::size_t open_paragraphs = 0;  // a paragraph inside another one counts as part of it
  pugi::xml_node node = root.first_child();
  while (node) {
    bool descend = false;
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
      if (open_paragraphs > 0 && xml::is(node.parent(), "t")) current += node.value();
    } else if (node.type() == pugi::node_element) {
      const std::string_view name = xml::local_name(node);
      if (name == "p") {
        if (open_paragraphs++ == 0) current.clear();
        descend = true;
      } else if (open_paragraphs > 0 && (name == "tab" || name == "ptab")) {
        current += '\t';
      } else if (open_paragraphs > 0 && name == "br") {
        const std::string_view type = xml::attribute(node, "type");
        if (type.empty() || type == "textWrapping") current += '\n';
      } else if (open_paragraphs > 0 && name == "cr") {
        current += '\n';
      } else if (open_paragraphs > 0 && name == "noBreakHyphen") {
        current += '-';
      } else {
        descend = !holds_no_text(name);
      }
    }
    // An element without children goes straight to the leaving loop, so an empty p still yields an
    // empty string.
    if (descend && node.first_child()) {
      node = node.first_child();
      continue;
    }
    // Leave this node, and every ancestor whose last child it was.
    while (node) {
      // Each p met was counted on the way in, so the count stays balanced. The moved-from current
      // is cleared when the next outermost p starts.
      if (xml::is(node, "p") && --open_paragraphs == 0) paragraphs.push_back(std::move(current));
      if (node.next_sibling()) {
        node = node.next_sibling();
        break;
      }
      node = node.parent();
      // Stopping at root keeps the walk out of its siblings, which in read_notes are the next
      // notes.
      if (node == root) node = pugi::xml_node();
    }
  }
  return paragraphs;
}

std::vector<WordNote> read_notes(const pugi::xml_node& root) {
  std::vector<WordNote> notes;
  for (const pugi::xml_node& note : root.children()) {
    if (note.type() != pugi::node_element) continue;
    const std::string_view type = xml::attribute(note, "type");
    if (type == "separator" || type == "continuationSeparator" || type == "continuationNotice") continue;
    WordNote read;
    read.id = xml::attribute(note, "id");
    read.author = xml::attribute(note, "author");
    read.text = joined(paragraph_texts(note));
    notes.push_back(std::move(read));
  }
  return notes;
}

}  // namespace vellumor::formats::docx
