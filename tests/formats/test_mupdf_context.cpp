#include "formats/mupdf_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "formats/mupdf_page_guard.h"

namespace vellumor::formats {
namespace {

using namespace std::chrono_literals;

TEST(MuPdfContext, GuardedTurnsMuPdfErrorsIntoExceptionsAndPassesValuesThrough) {
  const MuPdfContext context;
  fz_context* ctx = context.get();
  try {
    guarded(ctx, [&] { fz_throw(ctx, FZ_ERROR_GENERIC, "broken %s number %d", "object", 7); });
    FAIL() << "no exception";
  } catch (const MuPdfError& error) {
    EXPECT_STREQ(error.what(), "broken object number 7");
  }
  // The error stack is balanced again: later calls work and return their values.
  EXPECT_EQ(guarded(ctx, [&] { return 42; }), 42);
  BufferHandle buffer(ctx, guarded(ctx, [&] { return fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>("abc"), 3); }));
  EXPECT_EQ(buffer_bytes(ctx, buffer.get()), "abc");
}

TEST(MuPdfContext, AllocationsPastTheCeilingFailAsOrdinaryErrors) {
  const MuPdfContext context(32u << 20);
  fz_context* ctx = context.get();
  const auto before = context.bytes_in_use();
  // 10000 x 10000 RGB is 300 MB, far past the 32 MB ceiling.
  EXPECT_THROW(PixmapHandle(ctx, guarded(ctx, [&] { return fz_new_pixmap(ctx, fz_device_rgb(ctx), 10000, 10000, nullptr, 0); })),
               MuPdfError);
  {
    PixmapHandle small(ctx, guarded(ctx, [&] { return fz_new_pixmap(ctx, fz_device_rgb(ctx), 1000, 1000, nullptr, 0); }));
    // Counted, less what the context had taken beforehand and not yet used.
    EXPECT_GE(context.bytes_in_use(), before + 3'000'000 - MuPdfContext::kReservationSlice);
  }
  // Given back but for the slice a context keeps at hand.
  EXPECT_LE(context.bytes_in_use(), before + MuPdfContext::kReservationSlice);
  EXPECT_LT(context.peak_bytes(), 32u << 20);
}

TEST(MuPdfContext, ContextsOnOtherThreadsShareTheOneCeiling) {
  const MuPdfContext context(32u << 20);
  const auto before = context.bytes_in_use();
  {
    const MuPdfContext sibling(context, MuPdfContext::kDefaultStoreSize);
    fz_context* ctx = sibling.get();
    PixmapHandle held(ctx, guarded(ctx, [&] { return fz_new_pixmap(ctx, fz_device_rgb(ctx), 1000, 1000, nullptr, 0); }));
    // Counted, less what the context had taken beforehand and not yet used.
    EXPECT_GE(context.bytes_in_use(), before + 3'000'000 - MuPdfContext::kReservationSlice);
    // 2000 x 2000 RGB is 12 MB: two fit beside what the sibling holds, the third does not, as
    // long as each thread holds its pixmap until all have tried.
    auto refusals_when_held_together = [&](int threads) {
      std::atomic<int> refused{0};
      std::latch all_tried(threads);
      std::vector<std::jthread> workers;
      for (int index = 0; index < threads; ++index) {
        workers.emplace_back([&] {
          const MuPdfContext own(context, MuPdfContext::kDefaultStoreSize);
          fz_context* mine = own.get();
          PixmapHandle pixmap;
          try {
            pixmap = PixmapHandle(mine, guarded(mine, [&] { return fz_new_pixmap(mine, fz_device_rgb(mine), 2000, 2000, nullptr, 0); }));
          } catch (const MuPdfError& error) {
            EXPECT_TRUE(error.out_of_memory());
            ++refused;
          }
          all_tried.arrive_and_wait();
        });
      }
      workers.clear();
      return refused.load();
    };
    EXPECT_EQ(refusals_when_held_together(2), 0);
    EXPECT_EQ(refusals_when_held_together(3), 1);
    EXPECT_LT(context.peak_bytes(), 32u << 20);
  }
  // A context gives back all it took when it goes.
  EXPECT_LE(context.bytes_in_use(), before + MuPdfContext::kReservationSlice);
}

TEST(MuPdfContext, AContextForAnotherThreadMayOutliveTheOneItSharesTheCeilingWith) {
  auto first = std::make_unique<MuPdfContext>(32u << 20);
  const MuPdfContext second(*first, MuPdfContext::kDefaultStoreSize);
  first.reset();
  fz_context* ctx = second.get();
  {
    PixmapHandle pixmap(ctx, guarded(ctx, [&] { return fz_new_pixmap(ctx, fz_device_rgb(ctx), 1000, 1000, nullptr, 0); }));
    EXPECT_GE(second.bytes_in_use(), 3'000'000u);
  }
  EXPECT_THROW(PixmapHandle(ctx, guarded(ctx, [&] { return fz_new_pixmap(ctx, fz_device_rgb(ctx), 4000, 4000, nullptr, 0); })),
               MuPdfError);
}

TEST(PageRunGuard, RaisesTheAbortFlagOnRequestOrWhenTheBudgetIsSpent) {
  auto wait_for_abort = [](fz_cookie* cookie) {
    for (int attempt = 0; attempt < 500 && !std::atomic_ref<int>(cookie->abort).load(); ++attempt) {
      std::this_thread::sleep_for(5ms);
    }
    return std::atomic_ref<int>(cookie->abort).load() != 0;
  };
  std::atomic<bool> stop{false};
  {
    PageRunGuard guard([&] { return stop.load(); }, 60s);
    fz_cookie* cookie = guard.begin_page();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(cookie->abort, 0);
    EXPECT_EQ(guard.end_page(), PageRunGuard::Stop::none);

    cookie = guard.begin_page();
    stop = true;
    EXPECT_TRUE(wait_for_abort(cookie));
    EXPECT_EQ(guard.end_page(), PageRunGuard::Stop::requested);
  }
  {
    PageRunGuard guard([] { return false; }, 30ms);
    fz_cookie* cookie = guard.begin_page();
    EXPECT_TRUE(wait_for_abort(cookie));
    EXPECT_EQ(guard.end_page(), PageRunGuard::Stop::over_budget);
    // Each page starts with a fresh cookie and budget.
    cookie = guard.begin_page();
    EXPECT_EQ(cookie->abort, 0);
    EXPECT_EQ(guard.end_page(), PageRunGuard::Stop::none);
  }
}

}  // namespace
}  // namespace vellumor::formats
