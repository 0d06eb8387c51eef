// The Word reader on its main part, its styles, numbering, footnotes and comments parts and a
// header (separated by NUL bytes) in an otherwise well-formed package: paragraphs, runs, fields,
// revisions, content controls and tables as text, and the same body read again for its parts
// (emphasis, links, pictures, note references, lists, merged cells, nested tables) and laid out
// as Markdown. The text both readings give must be the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "extractors/word_markdown.h"
#include "formats/docx_document.h"
#include "input_parts.h"
#include "memory_file.h"
#include "package_builder.h"

using vellumor::formats::DocxDocument;
using vellumor::formats::PackageError;
using vellumor::formats::WordBodyHandler;
using vellumor::formats::WordParagraphParts;
using vellumor::formats::WordTable;
using vellumor::formats::WordTableParts;

namespace {

// Everything the text layout is handed, in order.
class TextTrace : public WordBodyHandler {
 public:
  void paragraph(std::string_view text, std::string_view style_name) override {
    trace.append(text).append("\x01").append(style_name).append("\x02");
  }
  void table(WordTable table) override {
    for (const auto& row : table.rows) {
      for (const auto& cell : row) trace.append(cell).append("\x03");
      trace += '\x04';
    }
  }
  std::string trace;
};

// The same trace from the reading that gathers the parts, which go on to the Markdown.
class PartsTrace final : public TextTrace {
 public:
  explicit PartsTrace(vellumor::WordMarkdown& markdown) : markdown_(markdown) {}
  bool wants_parts() const override { return true; }
  void paragraph_parts(std::string_view text, const WordParagraphParts& parts) override {
    paragraph(text, parts.style_name);
    markdown_.paragraph_parts(text, parts);
  }
  void table_parts(WordTable table, WordTableParts parts) override {
    markdown_.table_parts(WordTable{}, std::move(parts));
    this->table(std::move(table));
  }

 private:
  vellumor::WordMarkdown& markdown_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fuzz = vellumor::fuzz;
  const auto parts = fuzz::split_parts(data, size, 6);
  std::vector<std::vector<std::string_view>> relationships = {{"rId1", "styles", "styles.xml"},
                                                              {"rIdPicture", "image", "media/image1.png"}};
  // The package holds views: the parts made here live as long as it.
  const std::string content_types = fuzz::content_types_xml(
      "word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
  const std::string package_relationships = fuzz::relationships_xml({{"rId1", "officeDocument", "word/document.xml"}});
  std::vector<fuzz::PackagePart> package = {
      {"[Content_Types].xml", content_types},
      {"_rels/.rels", package_relationships},
      {"word/document.xml", parts[0]},
      {"word/styles.xml", parts[1]},
  };
  // A part left empty is left out, as most documents leave these out.
  const std::pair<std::string_view, std::string_view> optional_parts[] = {
      {"numbering", "numbering.xml"}, {"footnotes", "footnotes.xml"}, {"comments", "comments.xml"},
      {"header", "header1.xml"}};
  for (std::size_t i = 0; i < std::size(optional_parts); ++i) {
    if (parts[i + 2].empty()) continue;
    const auto& [type, name] = optional_parts[i];
    relationships.push_back({type, type, name});
    package.emplace_back("word/" + std::string(name), parts[i + 2]);
  }
  std::string rels = fuzz::relationships_xml(relationships);
  rels.insert(rels.rfind("</Relationships>"),
              "<Relationship Id=\"rIdLink\" Type=\"" + std::string(fuzz::kRelationshipBase) +
                  "hyperlink\" Target=\"https://example.com/a(b)\" TargetMode=\"External\"/>");
  package.emplace_back("word/_rels/document.xml.rels", rels);
  const std::string bytes = fuzz::package_bytes(package);
  try {
    const DocxDocument document(fuzz::as_file(bytes));
    TextTrace text;
    document.read_body(text);
    vellumor::WordMarkdown markdown;
    try {
      markdown.annotate(document.annotations());
    } catch (const PackageError&) {
    }
    PartsTrace with_parts(markdown);
    document.read_body(with_parts);
    if (with_parts.trace != text.trace) std::abort();
    markdown.picture("document_images/image1.png", "rIdPicture");
    (void)markdown.take();
  } catch (const PackageError&) {
  }
  return 0;
}
