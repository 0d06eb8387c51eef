#pragma once
// The characters of PowerPoint's text atoms as UTF-8 in the form a .pptx shape gives: paragraphs
// joined by '\n'. PowerPoint ends a paragraph with '\r' and breaks a line inside one with a
// vertical tab; both become '\n', and so does the '\n' that WordArt's text uses. Other control
// characters have no place in shown text and are dropped.

#include <string>

#include "formats/ppt_records.h"

namespace vellumor::formats::ppt {

// TextCharsAtom: UTF-16LE; a surrogate without its partner becomes U+FFFD.
std::string utf16_text(Bytes bytes);
// TextBytesAtom: each byte the low half of a UTF-16 code unit whose high half is zero.
std::string byte_text(Bytes bytes);
// Either, by the record's type; empty for any other record.
std::string text_of(const Record& record);

}  // namespace vellumor::formats::ppt
