// The locks of our MuPDF contexts (mupdf_locks.h), seen through MuPDF itself: two contexts on
// two threads wait for each other only where MuPDF keeps state for the whole process.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "formats/mupdf_context.h"
#include "formats/mupdf_document.h"
#include "formats/mupdf_scanned_page.h"
#include "support/pdf_builder.h"
#include "support/repository_fixtures.h"
#include "support/temp_dir.h"

namespace vellumor::formats {
namespace {

using namespace std::chrono_literals;

// Does work on this thread while another context, on a thread of its own, is inside a section
// over MuPDF's process-wide state (harfbuzz's, the one MuPDF opens on request), and says whether
// the work had to wait for the section to end. The section ends once the work is done, or after
// two seconds.
bool waits_for_a_process_wide_section(const std::function<void()>& work) {
  const MuPdfContext holder;
  std::mutex mutex;
  std::condition_variable changed;
  bool section_open = false;
  bool work_done = false;
  bool section_ended = false;
  std::jthread holding([&] {
    fz_hb_lock(holder.get());
    std::unique_lock lock(mutex);
    section_open = true;
    changed.notify_all();
    changed.wait_for(lock, 2s, [&] { return work_done; });
    section_ended = true;
    lock.unlock();
    fz_hb_unlock(holder.get());
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return section_open; });
  }
  work();
  std::lock_guard lock(mutex);
  work_done = true;
  changed.notify_all();
  return section_ended;
}

TEST(MuPdfLocks, OnlyWorkOnMuPdfsProcessWideStateWaitsForAnotherContext) {
  testing::TempDir dir;
  testing::PdfBuilder builder;
  builder.add_text_page({"Quarterly figures", "Every character's width is looked up under a lock"});
  const MuPdfContext context;
  const PdfDocument text(context, builder.write(dir / "text.pdf"));
  // OpenJPEG allocates through the context MuPDF keeps for the whole process while it decodes.
  const PdfDocument scan(context, testing::repository_fixture("jpx/jpx_pages.pdf"));

  struct Case {
    const char* work;
    std::function<void()> run;
    bool waits;
  };
  const Case cases[] = {
      {"decoding a JPEG 2000 picture", [&] { picture_coverage(scan.load_page(0), nullptr); }, true},
      // The font's FreeType state is the context's own, though MuPDF guards it with the same lock.
      {"the text of a page", [&] { text.load_page(0).text(nullptr); }, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.work);
    EXPECT_EQ(waits_for_a_process_wide_section(each.run), each.waits);
  }
}

}  // namespace
}  // namespace vellumor::formats
