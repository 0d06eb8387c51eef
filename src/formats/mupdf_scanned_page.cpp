/*
 * Measures how much of a PDF page its pictures cover, and turns pages and picture files into 8-bit
 * grey samples for OCR. Coverage is found by running the page through a device that only adds up
 * rectangles, while drawing runs it through MuPDF's draw device onto a white pixmap. Drawn pages
 * and decoded pictures both end as a GreyPixmap, which owns the samples and lends them out as a
 * GreyImage. The dpi for a drawing is meant to come from ocr_resolution, where 0 means the page
 * should not be drawn.
 */
#include "formats/mupdf_scanned_page.h"

#include <algorithm>
#include <cmath>

namespace vellumor::formats {
namespace {

// super has to stay the first member: MuPDF hands the callbacks a plain fz_device pointer, which
// is cast back to the whole struct.
struct CoverageDevice {
  fz_device super;
  fz_rect page;
  double covered;
};

// The sides are widened to double before they are multiplied, and an empty or inverted rectangle
// counts as 0 instead of a negative or misleading product.
double area(fz_rect rect) {
  if (fz_is_empty_rect(rect)) return 0;
  return static_cast<double>(rect.x1 - rect.x0) * static_cast<double>(rect.y1 - rect.y0);
}

// A picture fills the unit square under its matrix.
void add_picture(fz_device* device, fz_matrix ctm) {
  auto* coverage = reinterpret_cast<CoverageDevice*>(device);
  // The transformed rectangle is the upright box around the picture, so a square turned by 45
  // degrees counts for twice its own area. Clipping to the page keeps parts that hang over the
  // edge out of the sum.
  coverage->covered += area(fz_intersect_rect(fz_transform_rect(fz_unit_rect, ctm), coverage->page));
}

void fill_image(fz_context*, fz_device* device, fz_image*, fz_matrix ctm, float, fz_color_params) {
  add_picture(device, ctm);
}

// A 1-bit scan is often drawn as a stencil mask painted in black.
void fill_image_mask(fz_context*, fz_device* device, fz_image*, fz_matrix ctm, fz_colorspace*, const float*, float,
                     fz_color_params) {
  add_picture(device, ctm);
}

// Light greys are paper, not ink: a scan's background is rarely pure white.
constexpr unsigned char kInkLevel = 160;

// A grey pixmap with alpha laid on white paper: its samples are premultiplied, so a transparent
// background would otherwise read as black.
PixmapHandle on_white(fz_context* ctx, const fz_pixmap* with_alpha) {
  PixmapHandle flat(ctx, guarded(ctx, [&] {
                      return fz_new_pixmap(ctx, fz_device_gray(ctx), with_alpha->w, with_alpha->h, nullptr, 0);
                    }));
  fz_pixmap* out = flat.get();
  for (int row = 0; row < with_alpha->h; ++row) {
    const unsigned char* in = with_alpha->samples + static_cast<std::ptrdiff_t>(row) * with_alpha->stride;
    unsigned char* line = out->samples + static_cast<std::ptrdiff_t>(row) * out->stride;
    for (int column = 0; column < with_alpha->w; ++column) {
      // Each input pixel is a grey byte followed by an alpha byte, and the white showing through
      // is 255 minus alpha. Full transparency (0, 0) gives 255, half-transparent black (0, 128)
      // gives 127, and opaque grey (90, 255) stays 90.
      line[column] = static_cast<unsigned char>(std::min(255, in[2 * column] + 255 - in[2 * column + 1]));
    }
  }
  return flat;
}

}  // namespace

double picture_coverage(const PdfPage& page, fz_cookie* cookie) {
  fz_context* ctx = page.context();
  fz_page* fz = &page.get()->super;
  const fz_rect bounds = guarded(ctx, [&] { return fz_bound_page(ctx, fz); });
  const double page_area = area(bounds);
  // Also keeps the division at the end from having a zero divisor.
  if (page_area <= 0) return 0;
  DeviceHandle device(ctx, guarded(ctx, [&] { return &fz_new_derived_device(ctx, CoverageDevice)->super; }));
  auto* coverage = reinterpret_cast<CoverageDevice*>(device.get());
  coverage->page = bounds;
  coverage->covered = 0;
  // MuPDF skips callbacks that are left unset, so text and line art add nothing to the sum.
  coverage->super.fill_image = fill_image;
  coverage->super.fill_image_mask = fill_image_mask;
  // The identity matrix keeps picture rectangles in the same units as bounds, which the clipping
  // and the final ratio depend on.
  guarded(ctx, [&] { fz_run_page(ctx, fz, device.get(), fz_identity, cookie); });
  guarded(ctx, [&] { fz_close_device(ctx, device.get()); });
  return std::min(1.0, coverage->covered / page_area);
}

GreyPixmap::GreyPixmap(PixmapHandle pixmap, int dpi) : pixmap_(std::move(pixmap)), dpi_(dpi) {}

GreyImage GreyPixmap::image() const {
  fz_pixmap* pixmap = pixmap_.get();
  GreyImage image;
  // Borrowed, not copied: the GreyImage must not be used after this GreyPixmap is gone.
  image.pixels = pixmap->samples;
  image.width = pixmap->w;
  image.height = pixmap->h;
  image.stride = static_cast<int>(pixmap->stride);
  image.dpi = dpi_;
  return image;
}

bool GreyPixmap::has_ink() const {
  const fz_pixmap* pixmap = pixmap_.get();
  for (int row = 0; row < pixmap->h; ++row) {
    const unsigned char* line = pixmap->samples + static_cast<std::ptrdiff_t>(row) * pixmap->stride;
    // Reads w bytes of a row, not stride, so padding is never taken for ink. This relies on one
    // byte a pixel, without alpha. Level 159 is ink, 160 is paper.
    if (std::any_of(line, line + pixmap->w, [](unsigned char level) { return level < kInkLevel; })) return true;
  }
  return false;
}

int ocr_resolution(fz_rect bounds, int wanted_dpi, double max_pixels) {
  const double width_inches = std::max(0.0, static_cast<double>(bounds.x1 - bounds.x0)) / 72.0;
  const double height_inches = std::max(0.0, static_cast<double>(bounds.y1 - bounds.y0)) / 72.0;
  const double square_inches = width_inches * height_inches;
  // Written as a negated test so that NaN, which an infinite width times a zero height gives, is
  // refused as well.
  if (!(square_inches > 0) || !std::isfinite(square_inches)) return 0;
  // Pixels are square inches times dpi squared, hence the root. A 612 by 792 point page is 93.5
  // square inches; with max_pixels at 2,000,000 the root is 146.2, so 146 dpi is used even if 300
  // was wanted. The minimum is taken before the cast to int, because a tiny page can give a value
  // too large for one.
  const double fitting = std::floor(std::sqrt(max_pixels / square_inches));
  return static_cast<int>(std::min(static_cast<double>(wanted_dpi), fitting));
}

GreyPixmap draw_grey_page(const PdfPage& page, int dpi, fz_cookie* cookie) {
  fz_context* ctx = page.context();
  fz_page* fz = &page.get()->super;
  const float scale = static_cast<float>(dpi) / 72.0f;
  const fz_matrix ctm = fz_scale(scale, scale);
  const fz_rect bounds = guarded(ctx, [&] { return fz_bound_page(ctx, fz); });
  const fz_irect area_in_pixels = fz_round_rect(fz_transform_rect(bounds, ctm));
  PixmapHandle pixmap(ctx, guarded(ctx, [&] {
                        return fz_new_pixmap_with_bbox(ctx, fz_device_gray(ctx), area_in_pixels, nullptr, 0);
                      }));
  // A new pixmap's samples are not initialised, and drawing touches only what the page paints, so
  // the paper has to be laid down first.
  guarded(ctx, [&] { fz_clear_pixmap_with_value(ctx, pixmap.get(), 0xff); });
  // The scale is given to the device, so the page itself runs with the identity matrix; giving it
  // in both places would scale twice.
  DeviceHandle device(ctx, guarded(ctx, [&] { return fz_new_draw_device(ctx, ctm, pixmap.get()); }));
  guarded(ctx, [&] { fz_run_page(ctx, fz, device.get(), fz_identity, cookie); });
  guarded(ctx, [&] { fz_close_device(ctx, device.get()); });
  return GreyPixmap(std::move(pixmap), dpi);
}

std::optional<GreyPixmap> decode_grey_picture(const MuPdfContext& context, std::string_view bytes,
                                              int least_longer_side, double max_pixels) {
  fz_context* ctx = context.get();
  if (bytes.empty()) return std::nullopt;
  try {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    BufferHandle buffer(ctx, guarded(ctx, [&] { return fz_new_buffer_from_copied_data(ctx, data, bytes.size()); }));
    ImageHandle image(ctx, guarded(ctx, [&] { return fz_new_image_from_buffer(ctx, buffer.get()); }));
    const fz_image* header = image.get();
    if (std::max(header->w, header->h) < least_longer_side) return std::nullopt;
    // Multiplied as doubles, since 60000 by 60000 pixels would overflow a 32-bit int.
    if (static_cast<double>(header->w) * static_cast<double>(header->h) > max_pixels) return std::nullopt;
    PixmapHandle decoded(ctx, guarded(ctx, [&] { return fz_get_pixmap_from_image(ctx, image.get(), nullptr, nullptr, nullptr, nullptr); }));
    // Alpha is carried through the conversion because on_white needs it; without alpha the
    // converted pixmap already has the one byte a pixel that GreyPixmap expects.
    const int alpha = decoded.get()->alpha;
    PixmapHandle grey(ctx, guarded(ctx, [&] {
                        return fz_convert_pixmap(ctx, decoded.get(), fz_device_gray(ctx), nullptr, nullptr,
                                                 fz_default_color_params, alpha);
                      }));
    decoded.reset();
    if (alpha) grey = on_white(ctx, grey.get());
    // Scans say their resolution; a picture that says none, or an implausible one, is read as a
    // page scanned at 300 dpi.
    const int stated = header->xres;
    // Both limits are included: 70 and 1200 are kept, 69 and 0 become 300.
    return GreyPixmap(std::move(grey), stated >= 70 && stated <= 1200 ? stated : 300);
  } catch (const MuPdfError&) {
    return std::nullopt;
  }
}

}  // namespace vellumor::formats
