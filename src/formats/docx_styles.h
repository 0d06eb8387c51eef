#pragma once
// Paragraph style names of a Word document as Word displays them, and the bold and italic its
// paragraph styles and its character styles ("Strong", "Emphasis") give the text that uses them.

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vellumor::formats {

// The name Word shows for a style name as stored: built-in styles are stored in lower case
// ("heading 1", "title") and shown capitalised ("Heading 1", "Title"); other names unchanged,
// so a user's own style "heading custom" stays as it is.
std::string style_display_name(std::string_view stored_name);

class DocxStyles {
 public:
  DocxStyles() = default;
  // styles is the root of styles.xml (<w:styles>).
  explicit DocxStyles(const pugi::xml_node& styles);

  // The display name of a paragraph's style id; the document's default paragraph style for an
  // empty or unknown id.
  const std::string& paragraph_style(std::string_view style_id) const;

  // What a style says of bold and italic, through the styles it is based on; unset where none of
  // them says.
  struct Emphasis {
    std::optional<bool> bold;
    std::optional<bool> italic;
  };
  Emphasis character_emphasis(std::string_view style_id) const;
  // A paragraph's, for its style id as paragraph_style takes it.
  Emphasis paragraph_emphasis(std::string_view style_id) const;

 private:
  struct StyleEmphasis {
    Emphasis emphasis;
    std::string based_on;
  };

  std::unordered_map<std::string, std::string> names_by_id_;
  // Character and paragraph styles share one set of ids.
  std::unordered_map<std::string, StyleEmphasis> emphasis_by_id_;
  std::string default_id_;
  std::string default_name_ = "Normal";
};

}  // namespace vellumor::formats
