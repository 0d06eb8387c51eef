#pragma once
// What a slide gives its reader, whichever file format holds the presentation (.pptx, .ppt).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vellumor::formats {

struct SlideShape {
  bool has_text_body = false;
  std::string text;  // paragraphs joined by '\n'
};

// A picture file's bytes as the presentation stores it (PNG, JPEG, ...).
struct SlidePicture {
  std::string bytes;
};

struct SlideText {
  std::vector<SlideShape> shapes;  // top-level shapes in the slide's order
  bool has_notes_page = false;
  std::optional<std::string> notes_text;  // absent when there is no notes body placeholder
};

// A slide's structure, for outputs that keep it (Markdown).
struct SlideRun {
  std::string text;  // "\n" for a line break
  bool bold = false;
  bool italic = false;
  std::string link;  // a hyperlink's target, "" for none
};

struct SlideParagraph {
  int level = 0;          // the outline level, from 0
  bool bulleted = false;  // a bullet or a number in front
  bool numbered = false;
  std::vector<SlideRun> runs;
};

// A shape with text, or a table: rows of cells, each cell its paragraphs. A cell that a merged
// cell covers is empty.
struct SlideBlock {
  bool title = false;
  std::vector<SlideParagraph> paragraphs;
  std::vector<std::vector<std::vector<SlideParagraph>>> table;
};

struct SlideOutline {
  std::vector<SlideBlock> blocks;  // in the slide's order, the members of groups in their place
  std::vector<SlideParagraph> notes;
};

// The outline of a slide known only by its plain text: each shape's lines as paragraphs.
SlideOutline outline_of(const SlideText& slide);

// A presentation whose slides can be read one at a time, whatever its file format.
class Presentation {
 public:
  virtual ~Presentation() = default;
  virtual std::size_t slide_count() const = 0;
  // Slide index (from 0) in presentation order. Throws the reader's own error when the slide
  // cannot be read.
  virtual SlideText slide(std::size_t index) const = 0;
  // The same, and its outline from the same reading of the slide.
  virtual SlideText outlined_slide(std::size_t index, SlideOutline& outline) const {
    SlideText text = slide(index);
    outline = outline_of(text);
    return text;
  }
  // Each picture the presentation stores, once, in the order the file keeps them. A picture that
  // cannot be read is passed over; throws the reader's own error only when none can be listed.
  virtual void read_pictures(const std::function<void(SlidePicture picture)>& receive) const = 0;
};

}  // namespace vellumor::formats
