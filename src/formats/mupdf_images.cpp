/*
 * Finds the images a page's resources lead to and turns one of them into the bytes of an image
 * file. page_image_xrefs walks the resources and yields object numbers, and extract_image takes
 * such a number. JPEG 2000 and JPEG data come back as stored; other images are decoded, merged
 * with their mask and encoded as PNG. RecentImages puts a small cache in front of extract_image.
 */
#include "formats/mupdf_images.h"

#include <set>

namespace vellumor::formats {
namespace {

// Forms nest forms; past this depth a chain of distinct forms is hostile, not a drawing.
constexpr int kMaxFormDepth = 64;

// Serves one page: both sets last through the whole recursion, so an image reached through two
// forms is listed once, in the order first met.
class ImageCollector {
 public:
  explicit ImageCollector(fz_context* context) : ctx_(context) {}

  // The page's own resources are depth 0. The limit also ends a cycle through forms written
  // inline, which have no number to be remembered by.
  void collect(pdf_obj* resources, int depth) {
    if (!resources || depth > kMaxFormDepth) return;
    // pdf_dict_get returns a borrowed reference, so one is taken for the handle to drop. Without
    // an XObject dictionary the handle is null, its length is 0 and the loop does not run.
    ObjectHandle xobjects(ctx_, guarded(ctx_, [&] {
                            return pdf_keep_obj(ctx_, pdf_dict_get(ctx_, resources, PDF_NAME(XObject)));
                          }));
    const int count = guarded(ctx_, [&] { return pdf_dict_len(ctx_, xobjects.get()); });
    for (int index = 0; index < count; ++index) {
      ObjectHandle entry(ctx_, guarded(ctx_, [&] { return pdf_keep_obj(ctx_, pdf_dict_get_val(ctx_, xobjects.get(), index)); }));
      pdf_obj* object = entry.get();
      // The dictionary value is still an unresolved reference here, which is what makes its number
      // readable. 0 can mark an inline object because no real object has that number.
      const int xref = guarded(ctx_, [&] { return pdf_is_indirect(ctx_, object) ? pdf_to_num(ctx_, object) : 0; });
      const bool is_image = guarded(ctx_, [&] {
        return pdf_name_eq(ctx_, pdf_dict_get(ctx_, object, PDF_NAME(Subtype)), PDF_NAME(Image));
      });
      const bool is_form = !is_image && guarded(ctx_, [&] {
        return pdf_name_eq(ctx_, pdf_dict_get(ctx_, object, PDF_NAME(Subtype)), PDF_NAME(Form));
      });
      // An image written inline in the resources has no number to extract it by.
      if (is_image && xref > 0 && listed_.insert(xref).second) xrefs_.push_back(xref);
      // The form is marked before its resources are walked, so if form 12 lists itself, the inner
      // visit finds 12 already in the set and stops.
      if (is_form && (xref == 0 || walked_forms_.insert(xref).second)) {
        ObjectHandle form_resources(ctx_, guarded(ctx_, [&] {
                                      return pdf_keep_obj(ctx_, pdf_dict_get(ctx_, object, PDF_NAME(Resources)));
                                    }));
        collect(form_resources.get(), depth + 1);
      }
    }
  }

  std::vector<int> take() { return std::move(xrefs_); }

 private:
  fz_context* ctx_;
  std::vector<int> xrefs_;
  std::set<int> listed_;
  std::set<int> walked_forms_;
};

// Borrows the pixmap's memory, so it must not outlive the pixmap. Rows are reached by stride, in
// bytes, not by width times components.
struct PixelView {
  unsigned char* samples;
  int width;
  int height;
  int stride;
  int components;  // colorants plus alpha
  bool alpha;
};

PixelView view_of(fz_context* ctx, fz_pixmap* pixmap) {
  return {fz_pixmap_samples(ctx, pixmap), fz_pixmap_width(ctx, pixmap), fz_pixmap_height(ctx, pixmap),
          fz_pixmap_stride(ctx, pixmap), fz_pixmap_components(ctx, pixmap), fz_pixmap_alpha(ctx, pixmap) != 0};
}

// The samples start uninitialised; both callers write every one of them.
PixmapHandle new_pixmap(fz_context* ctx, fz_colorspace* colorspace, int width, int height, bool alpha) {
  return PixmapHandle(ctx, guarded(ctx, [&] { return fz_new_pixmap(ctx, colorspace, width, height, nullptr, alpha ? 1 : 0); }));
}

// A stencil decodes to coverage only; as a picture it is black ink on white paper.
PixmapHandle stencil_as_gray(fz_context* ctx, fz_pixmap* stencil) {
  // Coverage is inverted: 255 (full ink) becomes 0, 0 becomes 255 and 64 becomes 191. The target
  // is gray without alpha, so it takes one byte per pixel.
  const auto source = view_of(ctx, stencil);
  auto gray = new_pixmap(ctx, fz_device_gray(ctx), source.width, source.height, false);
  const auto target = view_of(ctx, gray.get());
  for (int y = 0; y < source.height; ++y) {
    const unsigned char* from = source.samples + static_cast<std::ptrdiff_t>(y) * source.stride;
    unsigned char* to = target.samples + static_cast<std::ptrdiff_t>(y) * target.stride;
    for (int x = 0; x < source.width; ++x) to[x] = static_cast<unsigned char>(255 - from[x * source.components]);
  }
  return gray;
}

// PNG holds gray or RGB; indexed, CMYK, Lab, separation and BGR samples are converted.
PixmapHandle as_gray_or_rgb(fz_context* ctx, PixmapHandle pixmap) {
  // A lambda because the answer changes: an indexed image's base may itself be CMYK, so the type
  // is asked again after the palette is resolved.
  auto type = [&] { return fz_colorspace_type(ctx, fz_pixmap_colorspace(ctx, pixmap.get())); };
  if (type() == FZ_COLORSPACE_INDEXED) {
    pixmap = PixmapHandle(ctx, guarded(ctx, [&] { return fz_convert_indexed_pixmap_to_base(ctx, pixmap.get()); }));
  }
  if (type() == FZ_COLORSPACE_GRAY || type() == FZ_COLORSPACE_RGB) return pixmap;
  // The final 1 keeps an alpha channel the pixmap already has; with_mask then combines it with the
  // mask.
  return PixmapHandle(ctx, guarded(ctx, [&] {
                        return fz_convert_pixmap(ctx, pixmap.get(), fz_device_rgb(ctx), nullptr, nullptr,
                                                 fz_default_color_params, 1);
                      }));
}

// The soft mask (or stencil mask) as one coverage byte per pixel of the image, stretched to the
// image's size when the two differ, as they may.
std::vector<unsigned char> mask_coverage(fz_context* ctx, fz_image* mask_image, int width, int height) {
  PixmapHandle mask(ctx, guarded(ctx, [&] { return fz_get_unscaled_pixmap_from_image(ctx, mask_image); }));
  // A stencil mask has no colour space and its single component is coverage already; anything else
  // is brought to gray so that the first component can be read as coverage.
  if (fz_pixmap_colorspace(ctx, mask.get()) && fz_colorspace_type(ctx, fz_pixmap_colorspace(ctx, mask.get())) != FZ_COLORSPACE_GRAY) {
    mask = PixmapHandle(ctx, guarded(ctx, [&] {
                          return fz_convert_pixmap(ctx, mask.get(), fz_device_gray(ctx), nullptr, nullptr,
                                                   fz_default_color_params, 0);
                        }));
  }
  const auto source = view_of(ctx, mask.get());
  std::vector<unsigned char> coverage(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // A mask without pixels leaves the coverage at zero, which makes the image fully transparent,
  // and nothing is read from it.
  if (source.width <= 0 || source.height <= 0) return coverage;
  for (int y = 0; y < height; ++y) {
    // Nearest sample, rounded down: with 100 image rows and 50 mask rows, row 99 reads 99 * 50 /
    // 100 = 49, the last one. As y stays below height, the result stays below source.height; the
    // wide type keeps the product from overflowing.
    const auto source_y = static_cast<std::ptrdiff_t>(static_cast<long long>(y) * source.height / height);
    const unsigned char* row = source.samples + source_y * source.stride;
    for (int x = 0; x < width; ++x) {
      const auto source_x = static_cast<std::ptrdiff_t>(static_cast<long long>(x) * source.width / width);
      coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          row[source_x * source.components];
    }
  }
  return coverage;
}

// MuPDF pixmaps with alpha hold premultiplied colour, which its PNG writer undoes.
PixmapHandle with_mask(fz_context* ctx, fz_pixmap* color, fz_image* mask_image) {
  const auto source = view_of(ctx, color);
  const auto coverage = mask_coverage(ctx, mask_image, source.width, source.height);
  auto result = new_pixmap(ctx, fz_pixmap_colorspace(ctx, color), source.width, source.height, true);
  const auto target = view_of(ctx, result.get());
  // view_of counts alpha among the components, so it is taken off here; in a pixel with alpha, the
  // alpha byte follows the colorants.
  const int colorants = source.components - (source.alpha ? 1 : 0);
  for (int y = 0; y < source.height; ++y) {
    const unsigned char* from = source.samples + static_cast<std::ptrdiff_t>(y) * source.stride;
    unsigned char* to = target.samples + static_cast<std::ptrdiff_t>(y) * target.stride;
    for (int x = 0; x < source.width; ++x) {
      const unsigned m = coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(source.width) + static_cast<std::size_t>(x)];
      // Adding 127 rounds to nearest: 200 under coverage 128 gives (25600 + 127) / 255 = 100, and
      // coverage 255 leaves 200 unchanged. Colour from a source with alpha is premultiplied
      // already, so only the mask is applied.
      for (int c = 0; c < colorants; ++c) to[c] = static_cast<unsigned char>((from[c] * m + 127) / 255);
      const unsigned alpha = source.alpha ? from[colorants] : 255u;
      to[colorants] = static_cast<unsigned char>((alpha * m + 127) / 255);
      from += source.components;
      to += target.components;
    }
  }
  return result;
}

std::string encode_png(fz_context* ctx, fz_image* image) {
  PixmapHandle pixmap(ctx, guarded(ctx, [&] { return fz_get_unscaled_pixmap_from_image(ctx, image); }));
  // A pixmap without a colour space has coverage but no colour, so it takes the stencil path even
  // when the image is not flagged as a mask.
  if (image->imagemask || !fz_pixmap_colorspace(ctx, pixmap.get())) {
    pixmap = stencil_as_gray(ctx, pixmap.get());
  } else {
    // Conversion comes before masking because with_mask creates its result in the colour space it
    // is given, and that must be one PNG can hold.
    pixmap = as_gray_or_rgb(ctx, std::move(pixmap));
    if (image->mask) pixmap = with_mask(ctx, pixmap.get(), image->mask);
  }
  BufferHandle png(ctx, guarded(ctx, [&] { return fz_new_buffer_from_pixmap_as_png(ctx, pixmap.get(), fz_default_color_params); }));
  return buffer_bytes(ctx, png.get());
}

}  // namespace

// Resources may be inherited from a parent node of the page tree. The content stream is not read,
// so an image is listed whether or not the page draws it.
std::vector<int> page_image_xrefs(const PdfPage& page) {
  fz_context* ctx = page.context();
  pdf_obj* page_object = page.get()->obj;
  ObjectHandle resources(ctx, guarded(ctx, [&] {
                           return pdf_keep_obj(ctx, pdf_dict_get_inheritable(ctx, page_object, PDF_NAME(Resources)));
                         }));
  ImageCollector collector(ctx);
  collector.collect(resources.get(), 0);
  return collector.take();
}

ExtractedImage extract_image(const PdfDocument& document, int xref) {
  fz_context* ctx = document.context();
  pdf_document* doc = document.get();
  // MuPDF reads (and caches) an image's stream through a reference to its object.
  ObjectHandle object(ctx, guarded(ctx, [&] { return pdf_new_indirect(ctx, doc, xref, 0); }));
  // The number comes from the caller and may name any object, so it is checked to be an image
  // stream before anything is loaded.
  const bool is_image = guarded(ctx, [&] {
    return pdf_is_stream(ctx, object.get()) &&
           pdf_name_eq(ctx, pdf_dict_get(ctx, object.get(), PDF_NAME(Subtype)), PDF_NAME(Image));
  });
  if (!is_image) throw MuPdfError("object " + std::to_string(xref) + " is not an image", FZ_ERROR_GENERIC);

  // MuPDF decodes JPEG 2000 as it loads it, so the stored file is taken from the stream itself;
  // the stream layer leaves JPXDecode data as it is.
  if (guarded(ctx, [&] { return pdf_is_jpx_image(ctx, object.get()); })) {
    BufferHandle stored(ctx, guarded(ctx, [&] { return pdf_load_stream(ctx, object.get()); }));
    return {buffer_bytes(ctx, stored.get()), "jpx"};
  }
  ImageHandle image(ctx, guarded(ctx, [&] { return pdf_load_image(ctx, doc, object.get()); }));
  // Borrowed from image, so it is not dropped here and is valid only while image lives. It is null
  // when the image has no compressed data to offer.
  fz_compressed_buffer* stored = guarded(ctx, [&] { return fz_compressed_image_buffer(ctx, image.get()); });
  if (stored && stored->buffer) {
    if (stored->params.type == FZ_IMAGE_JPEG) return {buffer_bytes(ctx, stored->buffer), "jpeg"};
  }
  // Only this path applies the image's mask; the stored files above are returned without it.
  return {encode_png(ctx, image.get()), "png"};
}

// Entries run from least to most recently used: a hit moves to the back. The key is xref alone, so
// the entries hold good for one document only. If extraction throws, nothing is stored and the
// next call tries again.
std::shared_ptr<const ExtractedImage> RecentImages::extract(const PdfDocument& document, int xref) {
  for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
    if (entry->first != xref) continue;
    auto image = entry->second;
    entries_.erase(entry);
    entries_.emplace_back(xref, image);
    return image;
  }
  auto image = std::make_shared<const ExtractedImage>(extract_image(document, xref));
  // A larger image is returned but not kept. When the cache is full, the front entry makes room;
  // callers still holding that image keep it alive through their shared_ptr.
  if (image->bytes.size() <= kLargestKept) {
    if (entries_.size() == kEntries) entries_.erase(entries_.begin());
    entries_.emplace_back(xref, image);
  }
  return image;
}

}  // namespace vellumor::formats
