#pragma once
// Footnotes, endnotes and comments of a .doc: where the main text refers to them, and their
// texts, with the comments' authors and the headers and footers, from the stories stored after
// the main text (Word 97 and later; a Word 6/95 file gives none).

#include <cstdint>
#include <optional>

#include "formats/doc_content.h"
#include "formats/doc_plc.h"
#include "formats/word_body.h"

namespace vellumor::formats::doc {

class NoteReferences {
 public:
  NoteReferences() = default;
  NoteReferences(const Fib& fib, const Bytes& table_stream);

  // The note run for a note mark at cp of the main text: a footnote or endnote for an automatic
  // number (0x02), a comment for a comment mark (0x05). Nothing when no note is there.
  std::optional<WordRun> at(std::uint32_t cp, std::uint8_t mark) const;

 private:
  Plc footnotes_;
  Plc endnotes_;
  Plc comments_;
};

// Throws DocError only when the text cannot be read; damaged note tables give fewer notes.
WordAnnotations read_annotations(const Content& content);

}  // namespace vellumor::formats::doc
