// The Word reader on its main part and its styles part (separated by a NUL byte) in an otherwise
// well-formed package: paragraphs, runs, fields, revisions, content controls and tables.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/docx_document.h"
#include "input_parts.h"
#include "memory_file.h"
#include "package_builder.h"

using vellumor::formats::DocxDocument;
using vellumor::formats::PackageError;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fuzz = vellumor::fuzz;
  const auto parts = fuzz::split_parts(data, size, 2);
  const std::string bytes = fuzz::package_bytes({
      {"[Content_Types].xml",
       fuzz::content_types_xml("word/document.xml",
                               "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml")},
      {"_rels/.rels", fuzz::relationships_xml({{"rId1", "officeDocument", "word/document.xml"}})},
      {"word/_rels/document.xml.rels", fuzz::relationships_xml({{"rId1", "styles", "styles.xml"}})},
      {"word/document.xml", parts[0]},
      {"word/styles.xml", parts[1]},
  });
  // Counts what the reader hands over, so the body is walked whole as extraction walks it.
  struct Counter : vellumor::formats::WordBodyHandler {
    std::size_t total = 0;
    void paragraph(std::string_view text, std::string_view style_name) override {
      total += text.size() + style_name.size();
    }
    void table(vellumor::formats::WordTable table) override {
      for (const auto& row : table.rows) {
        for (const auto& cell : row) total += cell.size();
      }
    }
  };
  try {
    const DocxDocument document(fuzz::as_file(bytes));
    Counter counter;
    document.read_body(counter);
  } catch (const PackageError&) {
  }
  return 0;
}
