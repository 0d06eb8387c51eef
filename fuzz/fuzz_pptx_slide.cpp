// The PowerPoint reader on one slide part and its notes part (separated by a NUL byte) in an
// otherwise well-formed presentation: shapes, text bodies, runs, fields, breaks and the notes'
// body placeholder; and the slide's outline (groups, tables, bullets, runs, links) as Markdown.

#include <cstddef>
#include <cstdint>
#include <string>

#include "extractors/slide_markdown.h"
#include "formats/pptx_document.h"
#include "input_parts.h"
#include "memory_file.h"
#include "package_builder.h"

using vellumor::formats::PackageError;
using vellumor::formats::PptxDocument;

namespace {

constexpr const char* kPresentation =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/></p:sldIdLst></p:presentation>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fuzz = vellumor::fuzz;
  const auto parts = fuzz::split_parts(data, size, 2);
  const std::string bytes = fuzz::package_bytes({
      {"[Content_Types].xml",
       fuzz::content_types_xml("ppt/presentation.xml",
                               "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml")},
      {"_rels/.rels", fuzz::relationships_xml({{"rId1", "officeDocument", "ppt/presentation.xml"}})},
      {"ppt/presentation.xml", kPresentation},
      {"ppt/_rels/presentation.xml.rels", fuzz::relationships_xml({{"rId2", "slide", "slides/slide1.xml"}})},
      {"ppt/slides/slide1.xml", parts[0]},
      {"ppt/slides/_rels/slide1.xml.rels",
       fuzz::relationships_xml({{"rId1", "notesSlide", "../notesSlides/notesSlide1.xml"}})},
      {"ppt/notesSlides/notesSlide1.xml", parts[1]},
  });
  try {
    const PptxDocument presentation(fuzz::as_file(bytes));
    for (std::size_t index = 0; index < presentation.slide_count(); ++index) {
      vellumor::formats::SlideOutline outline;
      const auto slide = presentation.outlined_slide(index, outline);
      std::size_t total = slide.notes_text ? slide.notes_text->size() : 0;
      total += vellumor::slide_markdown(index + 1, outline, "").size();
      for (const auto& shape : slide.shapes) total += shape.text.size();
      (void)total;
    }
  } catch (const PackageError&) {
  }
  return 0;
}
