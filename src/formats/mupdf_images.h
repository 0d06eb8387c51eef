#pragma once
// The images a PDF page uses, and each of them as a standalone image file.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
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

// extract_image with a memory of the last few images of one document, for documents that show
// the same image (a letterhead, a logo) on many pages: each page still gets its file, but the
// image is decoded and encoded once. Failures are not remembered. One per thread.
class RecentImages {
 public:
  std::shared_ptr<const ExtractedImage> extract(const PdfDocument& document, int xref);

 private:
  static constexpr std::size_t kEntries = 8;
  static constexpr std::size_t kLargestKept = std::size_t{1} << 20;

  std::vector<std::pair<int, std::shared_ptr<const ExtractedImage>>> entries_;  // most recent last
};

}  // namespace vellumor::formats
