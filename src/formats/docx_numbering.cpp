/*
 * Decides whether a paragraph is a list item, at which level and of which kind. The constructors
 * copy what they need from styles.xml and numbering.xml into maps keyed by id, so the trees can go
 * afterwards. list_item picks the reference, from the paragraph or through
 * StyleNumbering::of_style, and format follows it from instance to abstract definition, going back
 * through of_style when the definition links to a style. Ids that lead nowhere give an undefined
 * format, not an error.
 */
#include "formats/docx_numbering.h"

#include <algorithm>
#include <charconv>

#include "formats/xml_document.h"

namespace vellumor::formats::docx {

namespace {

// Styles based on one another, or numbering styles linked to numbering, may form a loop.
constexpr int MAX_HOPS = 16;

// The whole text must be a number from 0 to 8: "3" gives 3, while "9", "2x" and an empty text give
// -1, which stands for a level not given.
int level_value(std::string_view text) {
  int level = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), level);
  if (error != std::errc() || end != text.data() + text.size()) return -1;
  return level >= 0 && level < Numbering::LEVELS ? level : -1;
}

NumberingReference read_reference(const pugi::xml_node& properties) {
  const pugi::xml_node numbering = xml::child(properties, "numPr");
  NumberingReference reference;
  if (!numbering) return reference;
  if (const pugi::xml_node id = xml::child(numbering, "numId")) reference.num_id = xml::attribute(id, "val");
  if (const pugi::xml_node level = xml::child(numbering, "ilvl")) {
    reference.level = level_value(xml::attribute(level, "val"));
  }
  return reference;
}

}  // namespace

StyleNumbering::StyleNumbering(const pugi::xml_node& styles) {
  for (const pugi::xml_node& style : styles.children()) {
    if (!xml::is(style, "style")) continue;
    Style read;
    read.numbering = read_reference(xml::child(style, "pPr"));
    if (const pugi::xml_node based_on = xml::child(style, "basedOn")) read.based_on = xml::attribute(based_on, "val");
    // of_style stops with the same answer at an absent style as at one with none of the three, so
    // such styles need no entry.
    if (read.numbering.num_id.empty() && read.numbering.level < 0 && read.based_on.empty()) continue;
    styles_.emplace(std::string(xml::attribute(style, "styleId")), std::move(read));
  }
}

// Level and num_id are settled separately: the nearest style with a level gives it, and the first
// with a num_id ends the walk. A style with level 1 and no num_id, based on one with num_id 5 and
// level 0, gives 5 at level 1.
NumberingReference StyleNumbering::of_style(std::string_view style_id) const {
  NumberingReference found;
  std::string id(style_id);
  for (int hop = 0; hop < MAX_HOPS && !id.empty(); ++hop) {
    const auto style = styles_.find(id);
    if (style == styles_.end()) break;
    if (found.level < 0) found.level = style->second.numbering.level;
    if (!style->second.numbering.num_id.empty()) {
      found.num_id = style->second.numbering.num_id;
      break;
    }
    id = style->second.based_on;
  }
  return found;
}

Numbering::Numbering(const pugi::xml_node& numbering, StyleNumbering styles) : styles_(std::move(styles)) {
  const auto read_levels = [](const pugi::xml_node& parent, Levels& levels) {
    for (const pugi::xml_node& level : parent.children()) {
      if (!xml::is(level, "lvl")) continue;
      const int index = level_value(xml::attribute(level, "ilvl"));
      const pugi::xml_node format = xml::child(level, "numFmt");
      if (index < 0 || !format) continue;
      const std::string_view value = xml::attribute(format, "val");
      // Every format but bullet and none counts as number, so decimal and lowerRoman are alike
      // here.
      levels[static_cast<std::size_t>(index)] =
          value == "bullet" ? Format::bullet : value == "none" ? Format::none : Format::number;
    }
  };
  for (const pugi::xml_node& node : numbering.children()) {
    if (xml::is(node, "abstractNum")) {
      Abstract read;
      read_levels(node, read.levels);
      if (const pugi::xml_node link = xml::child(node, "numStyleLink")) read.style_link = xml::attribute(link, "val");
      abstracts_.emplace(std::string(xml::attribute(node, "abstractNumId")), std::move(read));
    } else if (xml::is(node, "num")) {
      Instance read;
      if (const pugi::xml_node abstract = xml::child(node, "abstractNumId")) {
        read.abstract_id = xml::attribute(abstract, "val");
      }
      for (const pugi::xml_node& override_node : node.children()) {
        // An override that only restarts the count has no lvl child, so its format stays undefined
        // and the abstract definition's holds.
        if (xml::is(override_node, "lvlOverride")) read_levels(override_node, read.overrides);
      }
      instances_.emplace(std::string(xml::attribute(node, "numId")), std::move(read));
    }
  }
}

// level must be 0 to 8, as it indexes the arrays unchecked. The instance's override wins, then the
// abstract definition's own level; a style link is followed only when both are undefined.
Numbering::Format Numbering::format(std::string_view num_id, int level, int hops) const {
  const auto instance = instances_.find(std::string(num_id));
  if (instance == instances_.end()) return Format::undefined;
  const auto index = static_cast<std::size_t>(level);
  if (instance->second.overrides[index] != Format::undefined) return instance->second.overrides[index];
  const auto abstract = abstracts_.find(instance->second.abstract_id);
  if (abstract == abstracts_.end()) return Format::undefined;
  if (abstract->second.levels[index] != Format::undefined || abstract->second.style_link.empty()) {
    return abstract->second.levels[index];
  }
  if (hops >= MAX_HOPS) return Format::undefined;
  const NumberingReference linked = styles_.of_style(abstract->second.style_link);
  // A link straight back to this num_id ends here; a longer loop runs until hops reaches MAX_HOPS.
  // The level asked for is kept through the links, whatever level the linked style names.
  if (linked.num_id.empty() || linked.num_id == num_id) return Format::undefined;
  return format(linked.num_id, level, hops + 1);
}

WordListItem Numbering::list_item(const NumberingReference& own, std::string_view style_id) const {
  NumberingReference reference = own;
  // A paragraph's own num_id shuts out its style: num_id 7 without a level gives level 0, even if
  // the style names level 2. With only its own level 2 and a style giving num_id 5 at level 0, the
  // result is 5 at level 2.
  if (reference.num_id.empty()) {
    const NumberingReference of_style = styles_.of_style(style_id);
    reference.num_id = of_style.num_id;
    if (reference.level < 0) reference.level = of_style.level;
  }
  WordListItem item;
  if (reference.num_id.empty()) return item;
  // numId 0 takes away the numbering a style would give.
  if (reference.num_id == "0") {
    item.kind = WordListItem::Kind::none;
    return item;
  }
  item.level = std::max(reference.level, 0);
  switch (format(reference.num_id, item.level, 0)) {
    case Format::undefined: break;
    case Format::none: item.kind = WordListItem::Kind::none; break;
    case Format::bullet: item.kind = WordListItem::Kind::bullet; break;
    case Format::number: item.kind = WordListItem::Kind::number; break;
  }
  return item;
}

}  // namespace vellumor::formats::docx
