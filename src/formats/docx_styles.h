#pragma once
// Paragraph style names of a Word document as Word displays them.

#include <pugixml.hpp>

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

 private:
  std::unordered_map<std::string, std::string> names_by_id_;
  std::string default_name_ = "Normal";
};

}  // namespace vellumor::formats
