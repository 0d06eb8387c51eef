/*
 * Answers two questions about a style id: the name Word shows for it, and the bold and italic it
 * brings along its basedOn chain. The constructor fills one map of emphasis for paragraph and
 * character styles and one of display names for paragraph styles only; that second map also serves
 * to tell paragraph style ids from others. An unknown or empty paragraph style id falls back to
 * the default style.
 */
#include "formats/docx_styles.h"

#include <array>

#include "formats/xml_document.h"

namespace vellumor::formats {

namespace {

// Built-in names Word stores in lower case. Numbered families ("heading 1" ... "heading 9")
// are matched by their stem below.
constexpr std::array<std::string_view, 38> BUILT_IN_NAMES = {
    "normal", "title", "subtitle", "caption", "header", "footer", "quote", "intense quote",
    "no spacing", "list paragraph", "body text", "body text indent", "body text first indent",
    "block text", "plain text", "footnote text", "endnote text", "annotation text",
    "annotation subject", "table of figures", "table of authorities", "toc heading", "index heading",
    "list", "list bullet", "list number", "list continue", "macro text", "signature", "salutation",
    "closing", "date", "envelope address", "envelope return", "normal indent", "normal (web)",
    "message header", "note heading"};

constexpr std::array<std::string_view, 10> NUMBERED_FAMILIES = {
    "heading ", "toc ", "index ", "list ", "list bullet ", "list number ", "list continue ",
    "body text ", "body text first indent ", "body text indent "};

// "heading 1" is the stem "heading " plus one digit and matches; "heading 10" and "heading 0" do
// not. The length is compared first, so back() is never called on an empty name.
bool is_built_in(std::string_view name) {
  for (auto known : BUILT_IN_NAMES) {
    if (name == known) return true;
  }
  for (auto family : NUMBERED_FAMILIES) {
    if (name.size() == family.size() + 1 && name.starts_with(family) && name.back() >= '1' && name.back() <= '9') {
      return true;
    }
  }
  return false;
}

// <w:b/> and the like: on unless their value says otherwise.
bool switched_on(const pugi::xml_node& toggle) {
  const std::string_view setting = xml::attribute(toggle, "val");
  return setting != "0" && setting != "false" && setting != "off";
}

}  // namespace

std::string style_display_name(std::string_view stored_name) {
  if (!is_built_in(stored_name)) return std::string(stored_name);
  std::string shown;
  std::size_t start = 0;
  // "table of figures" becomes "Table of Figures", "toc heading" becomes "TOC Heading" and "normal
  // (web)" becomes "Normal (Web)". The last word ends at the text's size, which puts start one
  // past it and ends the loop.
  while (start <= stored_name.size()) {
    const auto end = std::min(stored_name.find(' ', start), stored_name.size());
    std::string word(stored_name.substr(start, end - start));
    if (word == "toc") {
      word = "TOC";
    } else if (word != "of" && !word.empty()) {
      const std::size_t first = word.front() == '(' ? 1 : 0;
      if (first < word.size() && word[first] >= 'a' && word[first] <= 'z') word[first] = static_cast<char>(word[first] - 32);
    }
    if (!shown.empty()) shown += ' ';
    shown += word;
    start = end + 1;
  }
  return shown;
}

DocxStyles::DocxStyles(const pugi::xml_node& styles) {
  for (const pugi::xml_node& style : styles.children()) {
    if (!xml::is(style, "style")) continue;
    const std::string_view type = xml::attribute(style, "type");
    if (type != "paragraph" && type != "character") continue;
    const std::string id(xml::attribute(style, "styleId"));
    StyleEmphasis read;
    read.based_on = xml::attribute(xml::child(style, "basedOn"), "val");
    const pugi::xml_node properties = xml::child(style, "rPr");
    if (const pugi::xml_node bold = xml::child(properties, "b")) read.emphasis.bold = switched_on(bold);
    if (const pugi::xml_node italic = xml::child(properties, "i")) read.emphasis.italic = switched_on(italic);
    // emplace keeps the first style when an id occurs twice.
    emphasis_by_id_.emplace(id, std::move(read));
    if (type != "paragraph") continue;
    const std::string_view stored = xml::attribute(xml::child(style, "name"), "val");
    std::string name = style_display_name(stored);
    const std::string_view is_default = xml::attribute(style, "default");
    // Name and id change together, so paragraph_style and paragraph_emphasis fall back to the same
    // style. Of several named defaults the last one wins.
    if ((is_default == "1" || is_default == "true" || is_default == "on") && !name.empty()) {
      default_name_ = name;
      default_id_ = id;
    }
    names_by_id_.emplace(id, std::move(name));
  }
}

const std::string& DocxStyles::paragraph_style(std::string_view style_id) const {
  if (style_id.empty()) return default_name_;
  auto found = names_by_id_.find(std::string(style_id));
  return found == names_by_id_.end() ? default_name_ : found->second;
}

// Bold and italic are looked for separately, nearest style first, so italic may come from the
// style itself and bold from its base. An id without an entry ends the walk with what was found so
// far.
DocxStyles::Emphasis DocxStyles::character_emphasis(std::string_view style_id) const {
  Emphasis emphasis;
  // A style based on itself, or a chain longer than any Word writes, ends the walk.
  constexpr int MAX_BASES = 16;
  std::string id(style_id);
  for (int depth = 0; depth < MAX_BASES && !id.empty(); ++depth) {
    const auto found = emphasis_by_id_.find(id);
    if (found == emphasis_by_id_.end()) break;
    if (!emphasis.bold) emphasis.bold = found->second.emphasis.bold;
    if (!emphasis.italic) emphasis.italic = found->second.emphasis.italic;
    id = found->second.based_on;
  }
  return emphasis;
}

// An id that is empty, unknown or a character style's is replaced by the default paragraph
// style's, since names_by_id_ holds paragraph styles only.
DocxStyles::Emphasis DocxStyles::paragraph_emphasis(std::string_view style_id) const {
  const bool known = !style_id.empty() && names_by_id_.contains(std::string(style_id));
  return character_emphasis(known ? style_id : std::string_view(default_id_));
}

}  // namespace vellumor::formats
