#pragma once
// Reads the main text of a .doc into paragraphs and tables, handing each to the handler as it
// ends: field codes are left out and their results kept, cell marks end cells and row marks
// rows, and the rows of one table go out together. A handler that wants parts gets each block's
// runs (emphasis, hyperlinks, note references), list level and merged cells besides.

#include <vector>

#include "formats/doc_content.h"
#include "formats/word_body.h"

namespace vellumor::formats::doc {

void read_body(const Content& content, WordBodyHandler& handler);

// The same for the text of pieces (a note, a header), as text alone.
void read_story(const Content& content, const std::vector<Piece>& pieces, WordBodyHandler& handler);

}  // namespace vellumor::formats::doc
