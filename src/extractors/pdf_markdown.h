#pragma once
// A PDF page as Markdown: paragraphs rebuilt from MuPDF's blocks and lines (lines joined, a word
// hyphenated at a line's end joined again), headings found by type size against the page's body
// size, bulleted and numbered lines as list items. Tables are not inferred: their text stays text.

#include <string>
#include <vector>

#include "formats/mupdf_page_layout.h"

namespace vellumor {

// The page's Markdown body, without its page heading; "" for a page without text.
std::string pdf_page_markdown(const formats::PageLayout& layout);

// The whole document: "## Page N" and each page's body, then links to the pictures taken from it.
// picture_links are paths relative to the Markdown file.
std::string pdf_document_markdown(const std::vector<std::string>& page_bodies,
                                  const std::vector<std::vector<std::string>>& picture_links);

}  // namespace vellumor
