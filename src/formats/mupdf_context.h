#pragma once
// The bottom of everything that touches MuPDF: its context with a bounded allocator, the
// conversion of its setjmp-based errors into C++ exceptions, and owning handles for its objects.
//
// MuPDF reports errors by longjmp. Only guarded() may call a MuPDF function that can throw, and
// the body given to it must call C functions only: nothing with a destructor may live in a frame
// that the jump skips.

#include <mupdf/fitz.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace vellumor::formats {

// A MuPDF failure, with MuPDF's own message.
class MuPdfError : public std::runtime_error {
 public:
  MuPdfError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }
  bool out_of_memory() const { return code_ == FZ_ERROR_MEMORY; }

 private:
  int code_;
};

// A MuPDF context serves one thread at a time. Another thread gets a context of its own that
// counts its memory against the same ceiling (the sharing constructor): nothing else is shared,
// so threads wait for each other inside MuPDF only where MuPDF keeps state for the whole process
// (a JPEG 2000 decode; mupdf_locks.h).
//
// MuPDF's alternative, fz_clone_context, shares the store and the caches behind locks that are
// taken for every allocation and every reference count: text extraction allocates for each
// character, and two threads reading one PDF that way spent most of their time queueing for one
// mutex (three times slower than one thread).
class MuPdfContext {
 public:
  // Enough for any honest document; a decompression bomb stops here instead of taking the machine.
  static constexpr std::size_t kDefaultMemoryCeiling = std::size_t{2} << 30;
  // What MuPDF may keep cached (fonts, loaded and decoded images) for pages yet to come. Its own
  // default, 256 MB, filled up with the decoded images of a PDF's image pass, each used once, and
  // that made each page worker's process a quarter of a gigabyte larger and the run slower (a
  // 2,000-page PDF with a picture on every page: 3.1 s and 182 MB against 3.7 s and 422 MB with
  // two workers). A large font or a page-sized picture that several pages share still fits.
  static constexpr std::size_t kDefaultStoreSize = std::size_t{64} << 20;

  explicit MuPdfContext(std::size_t memory_ceiling = kDefaultMemoryCeiling);
  // A context for another thread whose allocations count against other's ceiling; other may be
  // dropped first.
  explicit MuPdfContext(const MuPdfContext& other, std::size_t store_size);
  ~MuPdfContext();
  MuPdfContext(const MuPdfContext&) = delete;
  MuPdfContext& operator=(const MuPdfContext&) = delete;

  fz_context* get() const { return context_; }
  // What every context of this ceiling has taken from it together: what MuPDF holds, and up to
  // two reservation slices more for each context.
  std::size_t bytes_in_use() const;
  std::size_t peak_bytes() const;

  // A context takes from the shared ceiling in slices of this size (see Allocator).
  static constexpr std::size_t kReservationSlice = std::size_t{256} << 10;

  struct Ceiling;
  struct Allocator;

 private:
  MuPdfContext(std::shared_ptr<Ceiling> ceiling, std::size_t store_size);

  std::unique_ptr<Allocator> allocator_;
  fz_context* context_ = nullptr;
};

namespace detail {
using GuardedThunk = void (*)(void* body);
// Runs thunk(body) inside fz_try; throws MuPdfError when MuPDF raised an error.
void run_guarded(fz_context* context, GuardedThunk thunk, void* body);
}  // namespace detail

// Runs body() so that a MuPDF error becomes a MuPdfError; returns what body returns.
template <typename Body>
auto guarded(fz_context* context, Body&& body) {
  using Result = std::invoke_result_t<Body&>;
  if constexpr (std::is_void_v<Result>) {
    detail::run_guarded(context, [](void* state) { (*static_cast<std::remove_reference_t<Body>*>(state))(); },
                        static_cast<void*>(&body));
  } else {
    static_assert(std::is_trivially_copyable_v<Result>, "guarded bodies return plain C values");
    Result result{};
    auto store = [&]() { result = body(); };
    detail::run_guarded(context, [](void* state) { (*static_cast<decltype(store)*>(state))(); },
                        static_cast<void*>(&store));
    return result;
  }
}

// Owns one counted MuPDF object and drops it with the context it came from.
template <typename T, void (*Drop)(fz_context*, T*)>
class MuPdfHandle {
 public:
  MuPdfHandle() = default;
  MuPdfHandle(fz_context* context, T* object) : context_(context), object_(object) {}
  ~MuPdfHandle() { reset(); }
  MuPdfHandle(MuPdfHandle&& other) noexcept
      : context_(other.context_), object_(std::exchange(other.object_, nullptr)) {}
  MuPdfHandle& operator=(MuPdfHandle&& other) noexcept {
    if (this != &other) {
      reset();
      context_ = other.context_;
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  MuPdfHandle(const MuPdfHandle&) = delete;
  MuPdfHandle& operator=(const MuPdfHandle&) = delete;

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (object_) Drop(context_, object_);
    object_ = nullptr;
  }

 private:
  fz_context* context_ = nullptr;
  T* object_ = nullptr;
};

using BufferHandle = MuPdfHandle<fz_buffer, fz_drop_buffer>;
using PixmapHandle = MuPdfHandle<fz_pixmap, fz_drop_pixmap>;
using ImageHandle = MuPdfHandle<fz_image, fz_drop_image>;
using DeviceHandle = MuPdfHandle<fz_device, fz_drop_device>;
using StextPageHandle = MuPdfHandle<fz_stext_page, fz_drop_stext_page>;

// The bytes of a MuPDF buffer.
std::string buffer_bytes(fz_context* context, fz_buffer* buffer);

}  // namespace vellumor::formats
