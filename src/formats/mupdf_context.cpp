#include "formats/mupdf_context.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/log.h"
#include "formats/mupdf_locks.h"

namespace vellumor::formats {

// The one memory ceiling of a set of contexts: what they have taken from it together.
struct MuPdfContext::Ceiling {
  explicit Ceiling(std::size_t bytes) : limit(bytes) {}

  bool take(std::size_t size) {
    auto current = taken.load(std::memory_order_relaxed);
    do {
      if (size > limit || current > limit - size) return false;
    } while (!taken.compare_exchange_weak(current, current + size, std::memory_order_relaxed));
    auto peak_now = peak.load(std::memory_order_relaxed);
    while (current + size > peak_now &&
           !peak.compare_exchange_weak(peak_now, current + size, std::memory_order_relaxed)) {
    }
    return true;
  }
  void give_back(std::size_t size) { taken.fetch_sub(size, std::memory_order_relaxed); }

  const std::size_t limit;
  std::atomic<std::size_t> taken{0};
  std::atomic<std::size_t> peak{0};
};

// Counts what MuPDF holds through one context and refuses what would pass the ceiling; MuPDF then
// empties its caches and retries, and finally fails the operation with an ordinary memory error.
// Each block carries its size in a header that keeps the malloc alignment.
//
// A context takes from the shared ceiling in slices and counts within its slices on its own: its
// thread alone uses it. Counting every allocation on the shared counter made the threads reading
// one PDF pass that counter's cache line back and forth for each character of text, a fifth of the
// time of a text-only PDF on two cores.
struct MuPdfContext::Allocator {
  static constexpr std::size_t kHeader = alignof(std::max_align_t);

  explicit Allocator(std::shared_ptr<Ceiling> shared) : ceiling(std::move(shared)) {
    callbacks.user = this;
    callbacks.malloc = &allocate;
    callbacks.realloc = &reallocate;
    callbacks.free = &release;
  }
  ~Allocator() { ceiling->give_back(taken); }
  Allocator(const Allocator&) = delete;
  Allocator& operator=(const Allocator&) = delete;

  bool reserve(std::size_t size) {
    const std::size_t spare = taken - used;
    if (size > spare) {
      const std::size_t needed = size - spare;
      // Whole slices where the ceiling has room, else just what is needed.
      const std::size_t rounded = needed > SIZE_MAX - kReservationSlice
                                      ? needed
                                      : (needed + kReservationSlice - 1) / kReservationSlice * kReservationSlice;
      if (ceiling->take(rounded)) {
        taken += rounded;
      } else if (rounded != needed && ceiling->take(needed)) {
        taken += needed;
      } else {
        return false;
      }
    }
    used += size;
    return true;
  }
  // Keeps up to a slice (two before it returns any), so that a context that frees and allocates
  // around one figure does not go to the shared counter each time.
  void give_back(std::size_t size) {
    used -= size;
    const std::size_t spare = taken - used;
    if (spare > 2 * kReservationSlice) {
      ceiling->give_back(spare - kReservationSlice);
      taken -= spare - kReservationSlice;
    }
  }

  static std::size_t& size_of(void* block) { return *static_cast<std::size_t*>(block); }
  static void* user_pointer(void* block) { return static_cast<char*>(block) + kHeader; }
  static void* block_of(void* pointer) { return static_cast<char*>(pointer) - kHeader; }

  static void* allocate(void* user, std::size_t size) {
    auto& self = *static_cast<Allocator*>(user);
    if (size > SIZE_MAX - kHeader || !self.reserve(size)) return nullptr;
    void* block = std::malloc(size + kHeader);
    if (!block) {
      self.give_back(size);
      return nullptr;
    }
    size_of(block) = size;
    return user_pointer(block);
  }

  static void* reallocate(void* user, void* old, std::size_t size) {
    if (!old) return allocate(user, size);
    auto& self = *static_cast<Allocator*>(user);
    if (size == 0) {
      release(user, old);
      return nullptr;
    }
    void* block = block_of(old);
    const std::size_t old_size = size_of(block);
    if (size > old_size && (size > SIZE_MAX - kHeader || !self.reserve(size - old_size))) return nullptr;
    void* moved = std::realloc(block, size + kHeader);
    if (!moved) {
      if (size > old_size) self.give_back(size - old_size);
      return nullptr;
    }
    if (size < old_size) self.give_back(old_size - size);
    size_of(moved) = size;
    return user_pointer(moved);
  }

  static void release(void* user, void* pointer) {
    if (!pointer) return;
    auto& self = *static_cast<Allocator*>(user);
    void* block = block_of(pointer);
    self.give_back(size_of(block));
    std::free(block);
  }

  fz_alloc_context callbacks{};
  const std::shared_ptr<Ceiling> ceiling;
  std::size_t used = 0;   // what MuPDF holds through this context
  std::size_t taken = 0;  // taken from the ceiling: used, and up to two slices more
};

namespace {

// MuPDF narrates every repair and oddity it meets; that detail belongs in debug output, while
// its errors reach the user through the exceptions below.
void log_mupdf_message(void* /*user*/, const char* message) {
  static const auto logger = log::get("formats.mupdf");
  logger->debug("MuPDF: {}", message);
}

void route_messages(fz_context* context) {
  fz_set_warning_callback(context, &log_mupdf_message, nullptr);
  fz_set_error_callback(context, &log_mupdf_message, nullptr);
}

}  // namespace

MuPdfContext::MuPdfContext(std::size_t memory_ceiling)
    : MuPdfContext(std::make_shared<Ceiling>(memory_ceiling), kDefaultStoreSize) {}

MuPdfContext::MuPdfContext(const MuPdfContext& other, std::size_t store_size)
    : MuPdfContext(other.allocator_->ceiling, store_size) {}

// A context is never shared between threads; its locks guard only MuPDF's process-wide state
// (mupdf_locks.h).
MuPdfContext::MuPdfContext(std::shared_ptr<Ceiling> ceiling, std::size_t store_size)
    : allocator_(std::make_unique<Allocator>(std::move(ceiling))) {
  const fz_locks_context locks = mupdf_locks();
  context_ = fz_new_context(&allocator_->callbacks, &locks, store_size);
  if (!context_) throw MuPdfError("MuPDF could not create its context", FZ_ERROR_MEMORY);
  route_messages(context_);
}

MuPdfContext::~MuPdfContext() { fz_drop_context(context_); }

std::size_t MuPdfContext::bytes_in_use() const { return allocator_->ceiling->taken.load(); }
std::size_t MuPdfContext::peak_bytes() const { return allocator_->ceiling->peak.load(); }

namespace detail {
namespace {

std::string readable_message(const char* message) {
  if (!message || !*message) return "unknown MuPDF error";
  // Self-referencing content (Type3 glyphs drawing themselves, forms within forms) ends when
  // MuPDF's nesting limit is reached, with a message that means nothing to a reader.
  if (std::strcmp(message, "exception stack overflow!") == 0) return "content nested too deeply (self-referencing content?)";
  return message;
}

}  // namespace

void run_guarded(fz_context* context, GuardedThunk thunk, void* body) {
  // volatile: written after the jump back into this frame. The error code alone cannot tell
  // failure from success, as MuPDF may report a caught error with code 0.
  volatile bool failed = false;
  volatile int code = FZ_ERROR_NONE;
  fz_try(context) { thunk(body); }
  fz_catch(context) {
    failed = true;
    code = fz_caught(context);
  }
  if (failed) throw MuPdfError(readable_message(fz_caught_message(context)), code);
}

}  // namespace detail

std::string buffer_bytes(fz_context* context, fz_buffer* buffer) {
  unsigned char* data = nullptr;
  const std::size_t size = fz_buffer_storage(context, buffer, &data);
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace vellumor::formats
