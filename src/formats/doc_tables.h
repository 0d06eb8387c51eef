#pragma once
// A .doc table's rows laid out on the grid their cell edges make, one cell per column in every
// row as a .docx gives them: as texts, a merged cell's text repeated over the columns it covers;
// as parts, its content in its first column and the columns it covers marked so.

#include <string>
#include <vector>

#include "formats/doc_paragraphs.h"
#include "formats/word_body.h"

namespace vellumor::formats::doc {

// layouts is by row. Rows without a usable layout keep their cells as stored; so does the whole
// table when its grid would be wider than any real table, or its copies too large.
std::vector<std::vector<std::string>> lay_out(std::vector<std::vector<std::string>> rows,
                                              const std::vector<RowLayout>& layouts);
std::vector<std::vector<WordCell>> lay_out(std::vector<std::vector<WordCell>> rows,
                                           const std::vector<RowLayout>& layouts);

}  // namespace vellumor::formats::doc
