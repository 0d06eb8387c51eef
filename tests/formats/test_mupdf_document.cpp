/*
 * Checks that a PDF opened from a byte string reads the same as one opened from disk, that it does
 * not depend on the caller's buffer, and that unreadable input raises MuPdfError with a known
 * message start. The context is declared before the documents, so it is destroyed after them.
 */
#include "formats/mupdf_document.h"

#include <gtest/gtest.h>

#include <string>

#include "support/pdf_builder.h"
#include "support/temp_dir.h"

namespace vellumor::formats {
namespace {

using testing::PdfBuilder;
using testing::TempDir;

PdfBuilder two_pages() {
  PdfBuilder builder;
  builder.add_text_page({"first page"});
  builder.add_text_page({"second page"});
  return builder;
}

TEST(PdfDocument, FromBytesReadsWhatTheFileGives) {
  TempDir dir;
  const PdfBuilder builder = two_pages();
  const auto file = builder.write(dir / "two.pdf");
  const std::string bytes = builder.build();
  const MuPdfContext context;
  const PdfDocument from_file(context, file);
  const PdfDocument from_memory = PdfDocument::from_bytes(context, bytes);
  ASSERT_EQ(from_memory.page_count(), 2);
  EXPECT_EQ(from_memory.page_count(), from_file.page_count());
  for (int page = 0; page < 2; ++page) {
    EXPECT_EQ(from_memory.load_page(page).text(), from_file.load_page(page).text());
  }
  // Equal texts could both be empty, so one page is also checked for words known to be on it.
  EXPECT_NE(from_memory.load_page(1).text().find("second page"), std::string::npos);
}

TEST(PdfDocument, FromBytesOutlivesTheCallersBytes) {
  const MuPdfContext context;
  std::string bytes = two_pages().build();
  const PdfDocument document = PdfDocument::from_bytes(context, bytes);
  // Assigning the same length overwrites the characters in place, so a document still pointing
  // into this buffer would read x's instead of the page.
  bytes.assign(bytes.size(), 'x');
  EXPECT_NE(document.load_page(0).text().find("first page"), std::string::npos);
}

TEST(PdfDocument, FromBytesRefusesWhatIsNoReadablePdfInTheFilesWords) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message_start;
  };
  const Case cases[] = {
      {"empty", "", "the file is empty"},
      {"no header", "just some text, no PDF at all", "not a PDF file"},
      {"header and nothing else", "%PDF-1.7\n", "damaged beyond repair ("},
  };
  const MuPdfContext context;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      (void)PdfDocument::from_bytes(context, c.bytes);
      ADD_FAILURE() << "opened";
    } catch (const MuPdfError& error) {
      // With position 0, rfind can match only at the very start, which makes this a prefix test;
      // whatever follows the parenthesis in the damaged case is left open.
      EXPECT_EQ(std::string(error.what()).rfind(c.message_start, 0), 0u) << error.what();
    }
  }
}

}  // namespace
}  // namespace vellumor::formats
