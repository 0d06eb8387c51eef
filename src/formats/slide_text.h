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

// A presentation whose slides can be read one at a time, whatever its file format.
class Presentation {
 public:
  virtual ~Presentation() = default;
  virtual std::size_t slide_count() const = 0;
  // Slide index (from 0) in presentation order. Throws the reader's own error when the slide
  // cannot be read.
  virtual SlideText slide(std::size_t index) const = 0;
  // Each picture the presentation stores, once, in the order the file keeps them. A picture that
  // cannot be read is passed over; throws the reader's own error only when none can be listed.
  virtual void read_pictures(const std::function<void(SlidePicture picture)>& receive) const = 0;
};

}  // namespace vellumor::formats
