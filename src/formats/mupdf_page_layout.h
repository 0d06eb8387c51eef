#pragma once
// A page's text as MuPDF lays it out, block by block and line by line with the size of its type:
// what is needed to rebuild paragraphs and find headings. Read from the same structured text as
// the page's plain text (PdfPage::text), so a page is never read twice for it.

#include <mupdf/fitz.h>

#include <string>
#include <vector>

namespace vellumor::formats {

struct LayoutLine {
  std::string text;
  float size = 0;  // the type size most of the line's characters have
};

struct LayoutBlock {
  std::vector<LayoutLine> lines;
};

using PageLayout = std::vector<LayoutBlock>;

// The text blocks of structured text in MuPDF's reading order.
PageLayout page_layout(fz_stext_page* page);

}  // namespace vellumor::formats
