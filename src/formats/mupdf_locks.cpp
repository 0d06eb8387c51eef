#include "formats/mupdf_locks.h"

#include <cstdint>
#include <mutex>

#include "formats/mupdf_context.h"

// MuPDF's own, in load-jpx.c, declared in none of its headers: they take FZ_LOCK_FREETYPE and
// set (and clear) the context OpenJPEG allocates through.
extern "C" void opj_lock(fz_context* ctx);
extern "C" void opj_unlock(fz_context* ctx);

namespace vellumor::formats {
namespace {

// Where MuPDF's FZ_LOCK_FREETYPE calls return to when they open a section over its process-wide
// state. Written once, before any context has these locks.
struct ProcessWideSections {
  const void* openjpeg = nullptr;
  const void* harfbuzz = nullptr;
  bool learnt = false;

  bool opened_from(const void* caller) const { return !learnt || caller == openjpeg || caller == harfbuzz; }
};
ProcessWideSections sections;

std::mutex process_wide;

// The FZ_LOCK_FREETYPE sections this thread is in, as a stack of bits, innermost lowest: whether
// each took the process-wide lock. MuPDF ends them in the reverse order, and its unlock call
// cannot be told apart by where it returns to (opj_unlock jumps to it).
thread_local std::uint64_t took_process_wide = 0;

void take_lock(void* /*user*/, int lock) {
  if (lock != FZ_LOCK_FREETYPE) return;
  const bool take = sections.opened_from(__builtin_return_address(0));
  if (take) process_wide.lock();
  took_process_wide = (took_process_wide << 1) | (take ? 1u : 0u);
}

void release_lock(void* /*user*/, int lock) {
  if (lock != FZ_LOCK_FREETYPE) return;
  const bool took = (took_process_wide & 1u) != 0;
  took_process_wide >>= 1;
  if (took) process_wide.unlock();
}

// The probe context's lock notes where its FZ_LOCK_FREETYPE call returns to.
const void* noted_caller = nullptr;
void note_caller(void* /*user*/, int lock) {
  if (lock == FZ_LOCK_FREETYPE) noted_caller = __builtin_return_address(0);
}
void ignore(void* /*user*/, int /*lock*/) {}

const void* caller_of_lock(fz_context* ctx, void (*open)(fz_context*), void (*close)(fz_context*)) {
  noted_caller = nullptr;
  open(ctx);
  close(ctx);
  return noted_caller;
}

// The AES tables (encrypted PDFs), and those that spread 1-bit pixels into bytes (scans), which
// MuPDF builds when a stream first needs them.
void build_lazy_tables(fz_context* ctx) {
  fz_aes aes;
  const unsigned char key[16] = {};
  fz_aes_setkey_enc(&aes, key, 128);
  using StreamHandle = MuPdfHandle<fz_stream, fz_drop_stream>;
  static const unsigned char eight_pixels[1] = {0x5a};
  try {
    const StreamHandle source(ctx, guarded(ctx, [&] { return fz_open_memory(ctx, eight_pixels, 1); }));
    const StreamHandle unpacked(ctx, guarded(ctx, [&] { return fz_unpack_stream(ctx, source.get(), 1, 8, 1, 1, 0, 0, 0); }));
  } catch (const MuPdfError&) {
    // Left to be built on first use, as MuPDF does on its own.
  }
}

void prepare() {
  const fz_locks_context noting{nullptr, &note_caller, &ignore};
  fz_context* probe = fz_new_context(nullptr, &noting, 0);
  if (!probe) return;
  sections.openjpeg = caller_of_lock(probe, &opj_lock, &opj_unlock);
  sections.harfbuzz = caller_of_lock(probe, &fz_hb_lock, &fz_hb_unlock);
  sections.learnt = sections.openjpeg != nullptr && sections.harfbuzz != nullptr;
  build_lazy_tables(probe);
  fz_drop_context(probe);
}

}  // namespace

fz_locks_context mupdf_locks() {
  static std::once_flag prepared;
  std::call_once(prepared, prepare);
  return {nullptr, &take_lock, &release_lock};
}

}  // namespace vellumor::formats
