#pragma once
// A slide or notes record read for its text: the notes id of a slide, and the shapes of its
// drawing in drawing order, each with the text of its text box. A text box holds its text
// itself, or names a text of the slide-list entry (placeholders written by PowerPoint keep their
// text there). WordArt has no text box; its text is a property of the shape, read as if it
// were one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/ppt_records.h"

namespace vellumor::formats::ppt {

namespace placeholder {
inline constexpr std::uint8_t kNone = 0x00;
inline constexpr std::uint8_t kNotesBody = 0x0C;
}  // namespace placeholder

namespace text_type {
inline constexpr std::uint32_t kNotes = 2;
}  // namespace text_type

struct DrawnShape {
  bool has_text_box = false;
  std::optional<std::uint32_t> listed_index;  // the entry's text this box shows
  std::optional<std::uint32_t> text_type;     // of the box's own text
  std::string text;                           // the box's own text
  std::uint8_t placeholder = placeholder::kNone;
};

struct DrawnSlide {
  std::uint32_t notes_id = 0;  // 0: no notes page
  // Top-level shapes in drawing order. A group gives the members that have a text box, in
  // order (a table's cells row by row), or one shape without text when none has.
  std::vector<DrawnShape> shapes;
};

// The body of a Slide or Notes record.
DrawnSlide read_drawn_slide(Bytes body);

}  // namespace vellumor::formats::ppt
