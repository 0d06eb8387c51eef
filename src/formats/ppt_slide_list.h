#pragma once
// The document record's slide lists: the slides in presentation order and the notes pages, each
// with the texts PowerPoint keeps beside the list entry for the placeholders of that slide.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/ppt_records.h"

namespace vellumor::formats::ppt {

struct ListedSlide {
  std::uint32_t persist_id = 0;
  std::uint32_t slide_id = 0;  // a notes page's is the id that its slide's notesIdRef names
  // The records after the entry and before the next one: the slide's placeholder texts.
  std::uint64_t text_offset = 0;
  std::uint64_t text_length = 0;
};

struct SlideLists {
  std::vector<ListedSlide> slides;
  std::vector<ListedSlide> notes;
};

// Reads the document record at the offset. Throws PptError when there is none.
SlideLists read_slide_lists(const DocumentStream& stream, std::uint64_t document_offset);

// One placeholder text of a list entry, in the order a shape's OutlineTextRefAtom counts them.
struct ListedText {
  std::uint32_t text_type = 0;
  std::string text;
};
std::vector<ListedText> listed_texts(Bytes records);

}  // namespace vellumor::formats::ppt
