#pragma once
// PDF documents: the text of every page under a page heading, and every image the pages use.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extractors/base.h"
#include "formats/mupdf_context.h"
#include "formats/mupdf_page_layout.h"
#include "formats/page_worker_allowance.h"

namespace vellumor {

class PdfPageOcr;

namespace formats {
class OcrEnginePool;
class PdfPage;
class PdfPageWorker;
class PdfPageWorkers;
class RecentImages;
}  // namespace formats

// One page's part of the text file: heading, then the page's text as MuPDF gives it, or
// "[No text on this page]" when it holds nothing but white space.
std::string pdf_page_block(int page_number, std::string_view page_text);

class PDFExtractor : public BaseExtractor {
 public:
  PDFExtractor();
  ~PDFExtractor() override;

  // Pages with no text layer are read by OCR in these languages (Tesseract's form, "eng+deu").
  // Without it, such pages stay without text and those that look scanned are counted.
  void read_scanned_pages(std::shared_ptr<formats::OcrEnginePool> engines);
  void read_scanned_pages(const std::string& languages);

  bool can_extract(const std::filesystem::path& filepath) const override;
  std::vector<std::string> output_suffixes() const override;

  bool pdf_library_available = false;

  // A page that takes longer than this in either pass fails that pass: no page may hold up the
  // run indefinitely.
  std::chrono::milliseconds page_time_budget{std::chrono::seconds(30)};
  // What MuPDF may allocate for one document, all its page workers together.
  std::size_t memory_ceiling = formats::MuPdfContext::kDefaultMemoryCeiling;
  // Threads that read the pages of one document; 0: one for each core this process may use.
  int page_workers = 0;
  // Given to a worker process's extractors: how many of those threads the run lets read at a time (see
  // formats::PageWorkerAllowance). Without it, all of them read.
  formats::PageWorkerAllowance* page_worker_allowance = nullptr;

 private:
  // What one page gave the text pass.
  struct PageText {
    std::string text;
    bool read_by_ocr = false;
    bool looks_scanned = false;  // no text layer, mostly pictures, and no OCR asked for
    std::string warning;
    std::string markdown;  // the page's Markdown body, when the run asks for Markdown
  };
  // What one page gave the image pass, kept until the pages before it are merged into the result.
  struct PageImages {
    std::int64_t count = 0;
    std::vector<std::filesystem::path> files;
    std::vector<std::string> failures;
  };

  std::optional<std::string> refusal(const Document& document) const override;
  void extract_document(const Document& document, ExtractionResult& result) override;
  // markdown_pages, when not null, gets each page's Markdown body.
  std::string _extract_text(formats::PdfPageWorkers& workers, int page_count, ExtractionResult& result,
                            std::vector<std::string>* markdown_pages);
  PageText _read_page(formats::PdfPageWorker& worker, int page_number, int page_count);
  std::string _read_page_text(formats::PdfPageWorker& worker, const formats::PdfPage& page, int page_number,
                              formats::PageLayout* layout);
  bool _looks_scanned(formats::PdfPageWorker& worker, const formats::PdfPage& page);
  // page_files, when not null, gets the names of the files written for each page.
  std::int64_t _extract_images(formats::PdfPageWorkers& workers, int page_count,
                               const std::filesystem::path& images_dir, ExtractionResult& result,
                               std::vector<std::vector<std::string>>* page_files);
  void _extract_page_images(formats::PdfPageWorker& worker, formats::RecentImages& recent, int page_number,
                            const std::filesystem::path& images_dir, PageImages& images);

  std::unique_ptr<PdfPageOcr> ocr_;
};

}  // namespace vellumor
