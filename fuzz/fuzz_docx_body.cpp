// The Word reader on its main part and its styles part (separated by a NUL byte) in an otherwise
// well-formed package: paragraphs, runs, fields, revisions, content controls and tables.

#include <cstddef>
#include <cstdint>
#include <string>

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
  try {
    const DocxDocument document(fuzz::as_file(bytes));
    std::size_t total = 0;
    for (const auto& paragraph : document.paragraphs()) total += paragraph.text.size() + paragraph.style_name.size();
    for (const auto& table : document.tables()) {
      for (const auto& row : table.rows) {
        for (const auto& cell : row) total += cell.size();
      }
    }
    (void)total;
  } catch (const PackageError&) {
  }
  return 0;
}
