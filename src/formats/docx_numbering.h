#pragma once
// Which paragraphs of a Word document are list items, and of which kind: a paragraph's
// numbering (its own w:numPr, else its style's) leads through word/numbering.xml from a w:num to
// its abstract definition and the level's number format, "bullet" being the one kind without
// numbers.

#include <pugixml.hpp>

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "formats/word_body.h"

namespace vellumor::formats::docx {

// A paragraph's or a style's w:numPr; an empty num_id or a negative level when not given.
struct NumberingReference {
  std::string num_id;
  int level = -1;
};

// The numbering each paragraph style gives its paragraphs, through the styles it is based on.
class StyleNumbering {
 public:
  StyleNumbering() = default;
  // styles is the root of styles.xml (<w:styles>).
  explicit StyleNumbering(const pugi::xml_node& styles);

  // Blank when neither the style nor those it is based on have numbering.
  NumberingReference of_style(std::string_view style_id) const;

 private:
  struct Style {
    NumberingReference numbering;
    std::string based_on;
  };
  std::unordered_map<std::string, Style> styles_;
};

class Numbering {
 public:
  static constexpr int LEVELS = 9;

  Numbering() = default;
  // numbering is the root of numbering.xml (<w:numbering>), or an empty node.
  Numbering(const pugi::xml_node& numbering, StyleNumbering styles);

  WordListItem list_item(const NumberingReference& own, std::string_view style_id) const;

 private:
  enum class Format : unsigned char { undefined, none, bullet, number };
  using Levels = std::array<Format, LEVELS>;
  struct Instance {
    std::string abstract_id;
    Levels overrides{};
  };
  struct Abstract {
    Levels levels{};
    std::string style_link;  // a numbering style whose numbering stands in for the levels
  };

  Format format(std::string_view num_id, int level, int hops) const;

  StyleNumbering styles_;
  std::unordered_map<std::string, Instance> instances_;
  std::unordered_map<std::string, Abstract> abstracts_;
};

}  // namespace vellumor::formats::docx
