#pragma once
// What OCR is given through MuPDF: a PDF page with no text layer (how much of it pictures cover,
// since a page that is mostly one picture looks scanned, and the page drawn in grey at the
// resolution OCR wants), and a document's picture decoded in grey.

#include <mupdf/fitz.h>

#include <optional>
#include <string_view>

#include "formats/mupdf_context.h"
#include "formats/mupdf_document.h"
#include "formats/ocr_engine.h"

namespace vellumor::formats {

// The share (0 to 1) of the page's area under its pictures, found without decoding them.
// Overlapping pictures count once for each, up to the whole page.
double picture_coverage(const PdfPage& page, fz_cookie* cookie = nullptr);

// A page or picture in 8-bit grey.
class GreyPixmap {
 public:
  GreyPixmap(PixmapHandle pixmap, int dpi);

  GreyImage image() const;
  // False for a page that draws nothing darker than a light grey: there is nothing to read.
  bool has_ink() const;
  int dpi() const { return dpi_; }

 private:
  PixmapHandle pixmap_;
  int dpi_;
};

// The resolution at which to draw a page for OCR: wanted_dpi, or less where the page would
// otherwise exceed max_pixels (a poster, or a hostile page size). 0 when even 1 dpi would.
int ocr_resolution(fz_rect bounds, int wanted_dpi, double max_pixels);

// Draws the page at dpi (which ocr_resolution gave). The cookie stops a long drawing.
GreyPixmap draw_grey_page(const PdfPage& page, int dpi, fz_cookie* cookie = nullptr);

// A picture file's bytes (PNG, JPEG, GIF, BMP, TIFF, ...) decoded in grey, when its longer side
// has at least least_longer_side pixels and the whole at most max_pixels; nothing for a smaller
// or larger picture (known before decoding), or one MuPDF cannot decode (EMF, WMF, damaged).
std::optional<GreyPixmap> decode_grey_picture(const MuPdfContext& context, std::string_view bytes,
                                              int least_longer_side, double max_pixels);

}  // namespace vellumor::formats
