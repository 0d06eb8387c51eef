#pragma once
// Word documents written by the tests: a body given as WordprocessingML, optional styles,
// relationships and further parts. Header-only: shared by several test files.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "formats/zip_fixture.h"

namespace vellumor::testing {

inline constexpr const char* WORD_NAMESPACES =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

struct DocxFixture {
  std::string body;    // the inside of <w:body>
  std::string styles;  // the inside of <w:styles>; no styles part when empty
  std::vector<RelationshipFixture> relationships;             // of word/document.xml
  std::vector<std::pair<std::string, std::string>> parts;     // further parts: name, bytes
  std::vector<std::pair<std::string, std::string>> overrides; // "/word/media/x.emf", type

  void write(const std::filesystem::path& path) const {
    std::vector<RelationshipFixture> main_relationships = relationships;
    ZipFixture zip;
    std::vector<std::pair<std::string, std::string>> all_overrides = {
        {"/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"}};
    if (!styles.empty()) {
      main_relationships.push_back({"rIdStyles", "styles", "styles.xml"});
      zip.add("word/styles.xml", "<?xml version=\"1.0\"?><w:styles " + std::string(WORD_NAMESPACES) + ">" + styles +
                                     "</w:styles>");
    }
    all_overrides.insert(all_overrides.end(), overrides.begin(), overrides.end());
    zip.add("[Content_Types].xml",
            content_types_xml({{"rels", "application/vnd.openxmlformats-package.relationships+xml"},
                               {"xml", "application/xml"},
                               {"png", "image/png"},
                               {"jpeg", "image/jpeg"},
                               {"gif", "image/gif"}},
                              all_overrides))
        .add("_rels/.rels", relationships_xml({{"rId1", "officeDocument", "word/document.xml"}}))
        .add("word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document " +
                                      std::string(WORD_NAMESPACES) + "><w:body>" + body + "</w:body></w:document>")
        .add("word/_rels/document.xml.rels", relationships_xml(main_relationships));
    for (const auto& [name, bytes] : parts) zip.add(name, bytes);
    zip.write(path);
  }
};

// A paragraph of one run, optionally with a style id.
inline std::string word_paragraph(const std::string& text, const std::string& style_id = "") {
  std::string xml = "<w:p>";
  if (!style_id.empty()) xml += "<w:pPr><w:pStyle w:val=\"" + style_id + "\"/></w:pPr>";
  if (!text.empty()) xml += "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
  return xml + "</w:p>";
}

// A table of plain cells: each cell one paragraph ("" for an empty one).
inline std::string word_table(const std::vector<std::vector<std::string>>& rows) {
  std::string xml = "<w:tbl><w:tblPr/><w:tblGrid/>";
  for (const auto& row : rows) {
    xml += "<w:tr>";
    for (const auto& cell : row) xml += "<w:tc>" + word_paragraph(cell) + "</w:tc>";
    xml += "</w:tr>";
  }
  return xml + "</w:tbl>";
}

// A further WordprocessingML part: root ("w:numbering", "w:footnotes", "w:hdr", ...) around inside.
inline std::string word_part(const std::string& root, const std::string& inside) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><" + root + " " + WORD_NAMESPACES + ">" +
         inside + "</" + root + ">";
}

inline std::string word_style(const std::string& id, const std::string& name, bool is_default = false) {
  return "<w:style w:type=\"paragraph\"" + std::string(is_default ? " w:default=\"1\"" : "") + " w:styleId=\"" + id +
         "\"><w:name w:val=\"" + name + "\"/></w:style>";
}

}  // namespace vellumor::testing
