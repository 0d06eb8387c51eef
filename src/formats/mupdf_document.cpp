#include "formats/mupdf_document.h"

#include <fstream>
#include <system_error>

#include "core/text_file.h"

namespace vellumor::formats {
namespace {

using StreamHandle = MuPdfHandle<fz_stream, fz_drop_stream>;

// Readers accept the header anywhere in the first kilobyte.
bool has_pdf_header(std::string_view bytes) { return bytes.substr(0, 1024).find("%PDF-") != std::string_view::npos; }

bool has_pdf_header(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return has_pdf_header(std::string_view(head));
}

// MuPDF's own words ("no objects found") do not tell the user what is wrong with the file.
MuPdfError open_failure(const MuPdfError& open_error, bool has_header) {
  if (!has_header) return MuPdfError("not a PDF file", open_error.code());
  return MuPdfError(std::string("damaged beyond repair (") + open_error.what() + ")", open_error.code());
}

}  // namespace

std::string PdfPage::text(fz_cookie* cookie) const { return text(cookie, nullptr); }

std::string PdfPage::text(fz_cookie* cookie, PageLayout* layout) const {
  fz_context* ctx = context_;
  fz_page* page = &page_->super;
  // MuPDF's default text (ligatures spelt out, odd spaces made plain spaces), except that text
  // placed outside the page, which no viewer shows, stays out too.
  fz_stext_options options{};
  options.flags = FZ_STEXT_MEDIABOX_CLIP;

  const fz_rect bounds = guarded(ctx, [&] { return fz_bound_page(ctx, page); });
  StextPageHandle stext(ctx, guarded(ctx, [&] { return fz_new_stext_page(ctx, bounds); }));
  DeviceHandle device(ctx, guarded(ctx, [&] { return fz_new_stext_device(ctx, stext.get(), &options); }));
  guarded(ctx, [&] { fz_run_page(ctx, page, device.get(), fz_identity, cookie); });
  guarded(ctx, [&] { fz_close_device(ctx, device.get()); });
  device.reset();
  if (layout != nullptr) *layout = page_layout(stext.get());
  BufferHandle buffer(ctx, guarded(ctx, [&] { return fz_new_buffer_from_stext_page(ctx, stext.get()); }));
  return buffer_bytes(ctx, buffer.get());
}

void PdfPage::save_png(const std::filesystem::path& file, float scale) const {
  fz_context* ctx = context_;
  fz_page* page = &page_->super;
  PixmapHandle pixmap(ctx, guarded(ctx, [&] {
                        return fz_new_pixmap_from_page(ctx, page, fz_scale(scale, scale), fz_device_rgb(ctx), 0);
                      }));
  // Encoded in memory and written staged, so a stopped render never leaves half a PNG.
  BufferHandle png(ctx, guarded(ctx, [&] { return fz_new_buffer_from_pixmap_as_png(ctx, pixmap.get(), fz_default_color_params); }));
  write_binary_file(file, buffer_bytes(ctx, png.get()));
}

PdfDocument::PdfDocument(fz_context* context, const std::filesystem::path& file) : context_(context) {
  fz_context* ctx = context_;
  std::error_code error;
  // MuPDF would report an empty file as a damaged one with nothing to repair.
  if (std::filesystem::is_regular_file(file, error) && std::filesystem::file_size(file, error) == 0 && !error) {
    throw MuPdfError("the file is empty", FZ_ERROR_GENERIC);
  }
  const char* file_name = file.c_str();
  try {
    document_ = DocumentHandle(ctx, guarded(ctx, [&] { return pdf_open_document(ctx, file_name); }));
  } catch (const MuPdfError& open_error) {
    throw open_failure(open_error, has_pdf_header(file));
  }
  unlock();
}

PdfDocument PdfDocument::from_bytes(const MuPdfContext& context, std::string_view bytes) {
  fz_context* ctx = context.get();
  if (bytes.empty()) throw MuPdfError("the file is empty", FZ_ERROR_GENERIC);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  const BufferHandle buffer(ctx, guarded(ctx, [&] { return fz_new_buffer_from_copied_data(ctx, data, size); }));
  fz_buffer* held = buffer.get();
  // The stream holds the buffer, and the document the stream, for as long as they are needed.
  const StreamHandle stream(ctx, guarded(ctx, [&] { return fz_open_buffer(ctx, held); }));
  fz_stream* input = stream.get();
  PdfDocument document(ctx);
  try {
    document.document_ = DocumentHandle(ctx, guarded(ctx, [&] { return pdf_open_document_with_stream(ctx, input); }));
  } catch (const MuPdfError& open_error) {
    throw open_failure(open_error, has_pdf_header(bytes));
  }
  document.unlock();
  return document;
}

// Encrypted documents are opened with the empty user password, which is all most of them need.
void PdfDocument::unlock() const {
  fz_context* ctx = context_;
  pdf_document* document = document_.get();
  const bool locked = guarded(ctx, [&] {
    return pdf_needs_password(ctx, document) && !pdf_authenticate_password(ctx, document, "");
  });
  if (locked) throw PdfPasswordRequired();
}

int PdfDocument::page_count() const {
  fz_context* ctx = context_;
  pdf_document* document = document_.get();
  return guarded(ctx, [&] { return pdf_count_pages(ctx, document); });
}

PdfPage PdfDocument::load_page(int number) const {
  fz_context* ctx = context_;
  pdf_document* document = document_.get();
  return PdfPage(ctx, guarded(ctx, [&] { return pdf_load_page(ctx, document, number); }));
}

}  // namespace vellumor::formats
