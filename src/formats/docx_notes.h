#pragma once
// The text of the small Word parts beside the body: footnotes, endnotes, comments, headers and
// footers. Read as the body's text is (runs, tabs and line breaks; deleted revisions, field codes
// and drawings left out), one text per paragraph, from trees that are walked without recursion.

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "formats/word_body.h"

namespace vellumor::formats::docx {

// The text of each paragraph under root, in document order; a table's cells give theirs too.
std::vector<std::string> paragraph_texts(const pugi::xml_node& root);

// The notes of footnotes.xml, endnotes.xml or comments.xml (root is <w:footnotes>, ...), with
// their paragraphs joined by '\n'. Separator notes, which only draw a line, are left out.
std::vector<WordNote> read_notes(const pugi::xml_node& root);

}  // namespace vellumor::formats::docx
