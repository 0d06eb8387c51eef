/*
 * Runs a pool of page workers over a twelve-page PDF and checks which worker reads each page, what
 * the caller is told and how a failure ends the pass. A test opens the PDF itself and hands the
 * workers both the open document and the file's path: worker 0 reads through that document, the
 * others open the path again. recording_pass builds the pass and its callbacks fill a Recorded,
 * which must therefore outlive the call to run. The read function can run on several threads at
 * once, so what it writes is either atomic or kept in one slot per page.
 */
#include "formats/mupdf_page_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/pdf_builder.h"
#include "support/temp_dir.h"

namespace vellumor::formats {
namespace {

using namespace std::chrono_literals;
using testing::PdfBuilder;
using testing::TempDir;

// Well above the largest pool used here, three workers, so workers have to come back for further
// pages.
constexpr int kPages = 12;

// Page numbers in the text count from 1 and those of the workers from 0: page 0 reads "page 1".
std::filesystem::path numbered_pages(const TempDir& dir) {
  PdfBuilder builder;
  for (int page = 1; page <= kPages; ++page) builder.add_text_page({"page " + std::to_string(page)});
  return builder.write(dir / "numbered.pdf");
}

// Waits up to two seconds for condition; the tests below must not hang when a worker misbehaves.
template <typename Condition>
bool eventually(Condition condition) {
  // 400 sleeps of 5 ms make the two seconds. The condition is asked once more after the loop, so a
  // change during the last sleep still counts.
  for (int attempt = 0; attempt < 400 && !condition(); ++attempt) std::this_thread::sleep_for(5ms);
  return condition();
}

// The vectors have no lock, which is sound only while the callbacks come on the calling thread.
// The flag starts true and, because of the &=, stays false after a single call from elsewhere.
struct Recorded {
  std::vector<int> started;
  std::vector<int> finished;
  bool callbacks_on_calling_thread = true;
};

// Notes the current thread as the caller, so build the pass on the thread that will call run.
PdfPageWorkers::Pass recording_pass(Recorded& recorded, std::function<void(PdfPageWorker&, int)> read) {
  const auto caller = std::this_thread::get_id();
  PdfPageWorkers::Pass pass;
  pass.page_count = kPages;
  pass.read = std::move(read);
  pass.started = [&recorded, caller](int page) {
    recorded.callbacks_on_calling_thread &= std::this_thread::get_id() == caller;
    recorded.started.push_back(page);
  };
  pass.finished = [&recorded, caller](int page) {
    recorded.callbacks_on_calling_thread &= std::this_thread::get_id() == caller;
    recorded.finished.push_back(page);
  };
  return pass;
}

// Page numbers from 0 in ascending order: first_pages(3) is {0, 1, 2}.
std::vector<int> first_pages(int count) {
  std::vector<int> pages;
  for (int page = 0; page < count; ++page) pages.push_back(page);
  return pages;
}

TEST(PdfPageWorkers, EachPageIsReadOnceThroughAWorkersOwnDocumentAndReportedInOrder) {
  TempDir dir;
  const auto file = numbered_pages(dir);
  const MuPdfContext context;
  const PdfDocument document(context, file);
  PdfPageWorkers workers(context, document, file, 3, kPages, nullptr, 10s);
  ASSERT_EQ(workers.size(), 3);

  // Twice over the same workers, as the text and the image pass do.
  for (int pass_number = 0; pass_number < 2; ++pass_number) {
    std::vector<std::string> texts(kPages);
    std::vector<int> reads(kPages, 0);
    std::atomic<bool> own_documents{true};
    Recorded recorded;
    const auto outcome = workers.run(recording_pass(recorded, [&](PdfPageWorker& worker, int page) {
      // The two comparisons must agree: worker 0 has the caller's document and a worker with
      // another index has a different one.
      if ((worker.index() == 0) != (worker.document().get() == document.get())) own_documents = false;
      ++reads[page];
      texts[page] = worker.document().load_page(page).text(worker.guard().begin_page());
      worker.guard().end_page();
    }));

    // -1 stands for no failure, since 0 is a page number.
    EXPECT_EQ(outcome.failed_page, -1);
    EXPECT_FALSE(outcome.failure);
    EXPECT_TRUE(own_documents);
    EXPECT_TRUE(recorded.callbacks_on_calling_thread);
    EXPECT_EQ(recorded.started, first_pages(kPages));
    EXPECT_EQ(recorded.finished, first_pages(kPages));
    for (int page = 0; page < kPages; ++page) {
      EXPECT_EQ(reads[page], 1);
      EXPECT_EQ(texts[page], "page " + std::to_string(page + 1) + "\n\n");
    }
  }
}

TEST(PdfPageWorkers, TheLowestFailedPageEndsThePassAndLaterPagesAreAbandoned) {
  TempDir dir;
  const auto file = numbered_pages(dir);
  const MuPdfContext context;
  const PdfDocument document(context, file);
  PdfPageWorkers workers(context, document, file, 2, kPages, nullptr, 10s);

  // Page 3 fails only once page 4 is under way; page 4 then learns that it is not wanted.
  std::atomic<bool> page_4_started{false};
  std::atomic<bool> page_4_abandoned{false};
  Recorded recorded;
  const auto outcome = workers.run(recording_pass(recorded, [&](PdfPageWorker& worker, int page) {
    if (page == 4) {
      page_4_started = true;
      page_4_abandoned = eventually([&] { return worker.page_abandoned(); });
    }
    if (page == 3) {
      // Holds the failure back until page 4 is handed out. Without this wait the pass could end
      // first, and the five started pages expected below would depend on timing.
      eventually([&] { return page_4_started.load(); });
      throw std::runtime_error("page 3 is broken");
    }
    if (page == 7) throw std::runtime_error("page 7 is broken");
  }));

  ASSERT_EQ(outcome.failed_page, 3);
  try {
    std::rethrow_exception(outcome.failure);
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "page 3 is broken");
  }
  EXPECT_TRUE(page_4_abandoned);
  // Page 4 was started but is not reported as finished, because it comes after the failed page.
  EXPECT_EQ(recorded.finished, first_pages(3));
  // Nothing after the failed page is handed out once the failure is known.
  EXPECT_EQ(recorded.started, first_pages(5));
}

TEST(PdfPageWorkers, OnlyTheWorkersTheAllowanceCountsReadAndTheOthersJoinWhenItGrows) {
  TempDir dir;
  const auto file = numbered_pages(dir);
  const MuPdfContext context;
  const PdfDocument document(context, file);
  // Declared before the workers, which get a pointer to it, so that it is destroyed after them.
  PageWorkerAllowance allowance(1);
  PdfPageWorkers workers(context, document, file, 3, kPages, nullptr, 10s, &allowance);

  // The first pass on the document's own core: the other workers wait and open nothing.
  std::vector<int> readers(kPages, -1);
  Recorded recorded;
  auto outcome = workers.run(recording_pass(recorded, [&](PdfPageWorker& worker, int page) {
    readers[page] = worker.index();
    worker.document().load_page(page);
  }));
  EXPECT_FALSE(outcome.failure);
  EXPECT_EQ(readers, std::vector<int>(kPages, 0));
  EXPECT_EQ(recorded.finished, first_pages(kPages));

  // Cores lent during page 2 of the second pass: the others join from the first worker's next
  // page on, which waits until one of them has read a page.
  std::vector<std::atomic<int>> second_readers(kPages);
  // Atomics cannot be copied, so the vector cannot be built full of -1, the mark of an unread
  // page.
  for (auto& reader : second_readers) reader = -1;
  std::atomic<bool> joined{false};
  Recorded second;
  outcome = workers.run(recording_pass(second, [&](PdfPageWorker& worker, int page) {
    second_readers[page] = worker.index();
    if (worker.index() > 0) joined = true;
    worker.document().load_page(page);
    // Raised from inside a read: pages 0 to 2 were handed out while only one worker was allowed,
    // so worker 0 must have read them.
    if (page == 2) allowance.set(3);
    // Without this wait worker 0 could finish the remaining pages before another worker had opened
    // its copy.
    if (worker.index() == 0 && page > 2) {
      EXPECT_TRUE(eventually([&] { return joined.load(); }));
    }
  }));
  EXPECT_FALSE(outcome.failure);
  EXPECT_TRUE(joined);
  for (int page = 0; page <= 2; ++page) EXPECT_EQ(second_readers[page], 0) << "page " << page;
  for (int page = 0; page < kPages; ++page) EXPECT_GE(second_readers[page], 0) << "page " << page;
  EXPECT_EQ(second.finished, first_pages(kPages));
}

TEST(PdfPageWorkers, AWorkerThatCannotOpenItsCopyLeavesThePagesToTheFirst) {
  TempDir dir;
  const auto file = numbered_pages(dir);
  const MuPdfContext context;
  const PdfDocument document(context, file);
  // The caller's document is already open and stays readable, while a worker that opens the path
  // finds nothing.
  std::filesystem::remove(file);
  PdfPageWorkers workers(context, document, file, 2, kPages, nullptr, 10s);

  std::vector<int> readers(kPages, -1);
  Recorded recorded;
  const auto outcome = workers.run(recording_pass(recorded, [&](PdfPageWorker& worker, int page) {
    readers[page] = worker.index();
    worker.document().load_page(page);
  }));

  EXPECT_FALSE(outcome.failure);
  EXPECT_EQ(readers, std::vector<int>(kPages, 0));
  EXPECT_EQ(recorded.finished, first_pages(kPages));
}

}  // namespace
}  // namespace vellumor::formats
