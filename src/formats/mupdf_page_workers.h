#pragma once
// The pages of one PDF read on several threads.
//
// A MuPDF document may be used by one thread at a time, and its interpretation of a page touches
// the document throughout (objects, streams, fonts), so a lock around it would leave one core at
// work. Each worker beyond the first therefore opens the file once more, in a MuPDF context of its
// own that counts against the base context's memory ceiling (one ceiling bounds them all) and
// shares nothing else: no store, no caches, and a lock only for MuPDF's process-wide state
// (mupdf_locks.h), so the workers wait for each other only to decode JPEG 2000 pictures.
// The first worker reads through the document the caller opened.

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "formats/mupdf_context.h"
#include "formats/mupdf_document.h"
#include "formats/mupdf_page_guard.h"
#include "formats/page_worker_allowance.h"

namespace vellumor::formats {

class PdfPageWorkers;

// What a page's reader gets: its worker's document and the watch over its page runs.
class PdfPageWorker {
 public:
  virtual ~PdfPageWorker() = default;
  virtual const PdfDocument& document() const = 0;
  virtual PageRunGuard& guard() = 0;
  // True once an earlier page has failed: the pass ends there, so this page's work is wasted and
  // may stop (the guard's cookie is raised as well).
  virtual bool page_abandoned() const = 0;
  // 0 for the first worker, and so on: for state a reader keeps per worker.
  virtual int index() const = 0;
};

class PdfPageWorkers {
 public:
  struct Pass {
    int page_count = 0;
    // On a worker thread (or the calling thread, while the first worker reads alone), once for
    // each page (0-based); pages are handed out in increasing order.
    std::function<void(PdfPageWorker& worker, int page)> read;
    // On the calling thread, in page order: the page has been handed to a worker.
    std::function<void(int page)> started;
    // On the calling thread, in page order: the page was read, and so was every page before it.
    std::function<void(int page)> finished;
  };

  // How a pass ended: without failure, or at the lowest page whose read threw. Pages after that
  // one may have been read (wholly or in part) before the failure was known.
  struct Outcome {
    int failed_page = -1;
    std::exception_ptr failure;
  };

  // worker_count is capped by the page count. stop_requested is polled from the guards' watcher
  // threads, as PageRunGuard describes.
  // With an allowance, only workers whose index is below its count take pages; the others wait
  // until it grows or the pass has no pages left, and a worker the allowance shrinks below stops
  // after its page. While the first worker reads alone, a growth reaches the others at its next
  // page. Without an allowance, every worker reads.
  PdfPageWorkers(const MuPdfContext& base, const PdfDocument& opened, std::filesystem::path file, int worker_count,
                 int page_count, std::function<bool()> stop_requested, std::chrono::milliseconds page_budget,
                 PageWorkerAllowance* allowance = nullptr);
  ~PdfPageWorkers();
  PdfPageWorkers(const PdfPageWorkers&) = delete;
  PdfPageWorkers& operator=(const PdfPageWorkers&) = delete;

  // Returns when every worker has stopped.
  Outcome run(const Pass& pass);

  int size() const { return static_cast<int>(workers_.size()); }

  class Worker;

 private:
  const MuPdfContext& base_;
  const std::filesystem::path file_;
  PageWorkerAllowance* allowance_;
  // Pages from here on are not handed out: one past the lowest failed page of the pass.
  std::atomic<int> stop_at_{0};
  std::vector<std::unique_ptr<Worker>> workers_;
};

// One worker for each core, the same count as a serial read when there is one core.
int default_page_worker_count();

}  // namespace vellumor::formats
