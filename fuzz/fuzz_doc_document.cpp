// The Word 97-2003 reader on raw bytes: the compound file, the file information block, the piece
// table, the style sheet, the paragraph property pages, the body with its fields and tables, the
// body's parts (character properties, styles' properties, hyperlinks, list tables, note
// references), the notes, comments, headers and footers, and the pictures (the character
// property pages, the Data stream, the drawing group's store).

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/doc_document.h"

using vellumor::formats::DocDocument;
using vellumor::formats::DocError;
using vellumor::formats::WordBodyHandler;
using vellumor::formats::WordPicture;
using vellumor::formats::WordTable;

namespace {

class Discard final : public WordBodyHandler {
 public:
  void paragraph(std::string_view, std::string_view) override {}
  void table(WordTable) override {}
};

class DiscardParts final : public WordBodyHandler {
 public:
  void paragraph(std::string_view, std::string_view) override {}
  void table(WordTable) override {}
  bool wants_parts() const override { return true; }
  void paragraph_parts(std::string_view, const vellumor::formats::WordParagraphParts&) override {}
  void table_parts(WordTable, vellumor::formats::WordTableParts) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto document = DocDocument::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
    Discard discard;
    document->read_body(discard);
    DiscardParts parts;
    document->read_body(parts);
    document->annotations();
    document->read_pictures([](WordPicture) {});
  } catch (const DocError&) {
  }
  return 0;
}
