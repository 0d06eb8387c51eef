#pragma once
// The images a PDF page uses, and each of them as a standalone image file.

#include <string>
#include <vector>

#include "formats/mupdf_document.h"

namespace vellumor::formats {

// Cross-reference numbers of the image XObjects in the page's resources, including those in
// form XObjects (walked once each, so reference cycles end), in resource order; each image once.
std::vector<int> page_image_xrefs(const PdfPage& page);

struct ExtractedImage {
  std::string bytes;
  std::string extension;  // without the dot: "jpeg", "jpx" or "png"
};

// The image object xref as a file: JPEG and JPEG 2000 streams keep their stored bytes; anything
// else is decoded, with its soft mask or stencil turned into alpha and its colours into gray or
// RGB, and written as PNG. Throws MuPdfError.
ExtractedImage extract_image(const PdfDocument& document, int xref);

}  // namespace vellumor::formats
