#pragma once
// A PowerPoint presentation (.pptx) read into what extraction needs: the slides in
// presentation order and, per slide, its top-level shapes with their text bodies and the
// speaker notes.
//
// A shape's text is its paragraphs joined by '\n'; inside a paragraph, runs and fields give
// their text and a line break (<a:br>) gives '\n'. Only shapes that carry a text body of their
// own have text (text boxes, auto shapes, placeholders); group shapes, pictures, connectors,
// graphic frames (tables, charts, diagrams) have none, and the shapes inside a group are not
// visited. The notes are the text of the notes page's body placeholder.
//
// Slides are read one at a time, so a large presentation is never held whole.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/ooxml_package.h"
#include "formats/slide_text.h"

namespace vellumor::formats {

class PptxDocument final : public Presentation {
 public:
  // Reads the slide list. Throws PackageError with a message for the user
  // ("not a valid .pptx file (...)", "file is password-protected", ...).
  explicit PptxDocument(const std::filesystem::path& path, ZipLimits limits = {});

  std::size_t slide_count() const override { return slide_parts_.size(); }
  // Slide index (from 0) in presentation order. Throws PackageError when the slide's parts
  // cannot be read.
  SlideText slide(std::size_t index) const override;
  SlideText outlined_slide(std::size_t index, SlideOutline& outline) const override;
  void read_pictures(const std::function<void(SlidePicture picture)>& receive) const override;

 private:
  SlideText read_slide(std::size_t index, SlideOutline* outline) const;

  OoxmlPackage package_;
  std::vector<std::string> slide_parts_;
};

}  // namespace vellumor::formats
