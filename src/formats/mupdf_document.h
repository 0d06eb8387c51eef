#pragma once
// A PDF document and its pages, opened through MuPDF.

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "formats/mupdf_context.h"
#include "formats/mupdf_page_layout.h"

namespace vellumor::formats {

inline void drop_pdf_page(fz_context* context, pdf_page* page) { fz_drop_page(context, &page->super); }

using DocumentHandle = MuPdfHandle<pdf_document, pdf_drop_document>;
using PageHandle = MuPdfHandle<pdf_page, drop_pdf_page>;
using ObjectHandle = MuPdfHandle<pdf_obj, pdf_drop_obj>;

// The document is encrypted and the empty user password does not open it.
class PdfPasswordRequired : public MuPdfError {
 public:
  PdfPasswordRequired() : MuPdfError("the document is encrypted and needs a password", FZ_ERROR_GENERIC) {}
};

class PdfPage {
 public:
  PdfPage(fz_context* context, pdf_page* page) : context_(context), page_(context, page) {}

  // MuPDF's plain text of the page: lines end with '\n', each block with one more '\n'.
  // A cookie lets another thread stop a long page; the text read so far is returned then.
  std::string text(fz_cookie* cookie = nullptr) const;
  // The same, and the page's layout into layout (when not null) from the same reading.
  std::string text(fz_cookie* cookie, PageLayout* layout) const;

  // Renders the page scaled by scale (1 = 72 pixels per inch) as RGB without alpha into a PNG.
  void save_png(const std::filesystem::path& file, float scale) const;

  fz_context* context() const { return context_; }
  pdf_page* get() const { return page_.get(); }

 private:
  fz_context* context_;
  PageHandle page_;
};

class PdfDocument {
 public:
  // Opens the file, repairing a damaged cross-reference table where MuPDF can, and unlocks it
  // with the empty password when it is encrypted. Throws MuPdfError (PdfPasswordRequired when a
  // real password is needed).
  PdfDocument(const MuPdfContext& context, const std::filesystem::path& file) : PdfDocument(context.get(), file) {}
  // The same for a file's bytes held in memory (the entry point for fuzzing); the document keeps
  // its own copy.
  static PdfDocument from_bytes(const MuPdfContext& context, std::string_view bytes);

  int page_count() const;
  // number counts from 0.
  PdfPage load_page(int number) const;

  fz_context* context() const { return context_; }
  pdf_document* get() const { return document_.get(); }

 private:
  PdfDocument(fz_context* context, const std::filesystem::path& file);
  explicit PdfDocument(fz_context* context) : context_(context) {}
  void unlock() const;

  fz_context* context_;
  DocumentHandle document_;
};

}  // namespace vellumor::formats
