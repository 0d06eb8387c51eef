// A PDF through our MuPDF layer, opened from memory: every page's text under a page budget, as
// the extractor reads it (with its layout laid out as Markdown), then the page's image walk and each
// image turned into a file's bytes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "extractors/pdf_markdown.h"
#include "formats/mupdf_document.h"
#include "formats/mupdf_images.h"
#include "formats/mupdf_page_guard.h"

using vellumor::formats::MuPdfContext;
using vellumor::formats::MuPdfError;
using vellumor::formats::PageRunGuard;
using vellumor::formats::PdfDocument;

namespace {

// Below the extractor's own ceiling, so that the fuzzer's allocation limit (scripts/fuzz) stays
// under what a sanitized process can hold; MuPDF is refused anything beyond it.
constexpr std::size_t kMemoryCeiling = std::size_t{768} << 20;
// Pages past this many only repeat what the fuzzer has seen.
constexpr int kMostPages = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static PageRunGuard guard(nullptr, std::chrono::milliseconds(2000));
  const MuPdfContext context(kMemoryCeiling);
  try {
    const PdfDocument document =
        PdfDocument::from_bytes(context, std::string_view(reinterpret_cast<const char*>(data), size));
    const int pages = document.page_count();
    vellumor::formats::RecentImages recent;
    for (int number = 0; number < pages && number < kMostPages; ++number) {
      try {
        const auto page = document.load_page(number);
        fz_cookie* cookie = guard.begin_page();
        try {
          vellumor::formats::PageLayout layout;
          (void)page.text(cookie, &layout);
          (void)vellumor::pdf_page_markdown(layout);
        } catch (const MuPdfError&) {
        }
        guard.end_page();
        for (const int xref : vellumor::formats::page_image_xrefs(page)) {
          try {
            (void)recent.extract(document, xref);
          } catch (const MuPdfError&) {
          }
        }
      } catch (const MuPdfError&) {
      }
    }
  } catch (const MuPdfError&) {
  }
  return 0;
}
