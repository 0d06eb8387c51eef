/*
 * Opens an OLE2 container through libgsf and hands out its streams as `ByteSource` objects. `open`
 * and `open_bytes` differ only in the input they create; both pass it to `open_container`, which
 * builds the `Handles` that a `CompoundFile` keeps. `open_stream` finds a child by its position in
 * `stream_names` and wraps it in a `GsfStreamSource`, which shares ownership of the container.
 * Library errors are taken over by an owning pointer and rethrown as `CompoundFileError`.
 */
#include "formats/compound_file.h"

#include <gsf/gsf-infile-impl.h>

#include "core/unicode_text.h"
#include "formats/gsf_library.h"

namespace vellumor::formats {

namespace {

// Gives a failure to obtain the library the same exception type as a damaged file, so callers have
// one type to catch.
const GsfLibrary& gsf() {
  try {
    return gsf_library();
  } catch (const std::exception& error) {
    throw CompoundFileError(error.what());
  }
}

struct ObjectUnref {
  void operator()(gpointer object) const { gsf_library().object_unref(object); }
};
using InputPtr = std::unique_ptr<GsfInput, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { gsf_library().error_free(error); }
};

// Accepts a null error or one without a message and says "unreadable" instead. The text is copied,
// so the error may be freed afterwards.
std::string container_reason(GError* error) {
  const std::string detail = error != nullptr && error->message != nullptr ? error->message : "unreadable";
  return "the compound file container is damaged (" + detail + ")";
}

// One stream of the container; keeps the container open for as long as it is read.
class GsfStreamSource final : public ByteSource {
 public:
  // `size_` is read through the member `stream_`, since the parameter has been moved from by then.
  // This relies on `stream_` being declared before `size_`. A negative size from the library
  // counts as 0.
  GsfStreamSource(std::shared_ptr<GsfInfile> container, InputPtr stream, std::string name)
      : container_(std::move(container)),
        stream_(std::move(stream)),
        name_(std::move(name)),
        size_(static_cast<std::uint64_t>(std::max<gsf_off_t>(gsf().input_size(stream_.get()), 0))) {}

  std::uint64_t size() const override { return size_; }

  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    if (offset >= size_ || buffer.empty()) return 0;
    // `gsf_input_read` gives either the whole count or null, so the count must be cut to the
    // stream's end first: size 100, offset 90 and a buffer of 64 ask for 10 bytes.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - offset));
    // `gsf_input_seek` returns true on failure, the reverse of what the condition may suggest.
    if (gsf().input_seek(stream_.get(), static_cast<gsf_off_t>(offset), G_SEEK_SET) ||
        gsf().input_read(stream_.get(), count, buffer.data()) == nullptr) {
      throw CompoundFileError("the compound file is damaged: stream '" + name_ +
                              "' cannot be read to its declared length (its sector chain is broken)");
    }
    return count;
  }

 private:
  std::shared_ptr<GsfInfile> container_;
  InputPtr stream_;
  std::string name_;
  std::uint64_t size_;
};

}  // namespace

// Members are destroyed in reverse order, so this share of the container is released before the
// source it was opened from.
struct CompoundFile::Handles {
  InputPtr source;
  std::shared_ptr<GsfInfile> container;
};

CompoundFile::CompoundFile(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
CompoundFile::~CompoundFile() = default;

// Takes over the source: if the container cannot be opened, the throw releases it. The error is
// put in its owner before the null check so that it is freed on that path too.
static std::unique_ptr<CompoundFile::Handles> open_container(InputPtr source) {
  GError* raw_error = nullptr;
  GsfInfile* container = gsf().infile_msole_new(source.get(), &raw_error);
  const std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (container == nullptr) throw CompoundFileError(container_reason(error.get()));
  auto handles = std::make_unique<CompoundFile::Handles>();
  handles->container = std::shared_ptr<GsfInfile>(container, ObjectUnref{});
  handles->source = std::move(source);
  return handles;
}

std::unique_ptr<CompoundFile> CompoundFile::open(const std::filesystem::path& path) {
  GError* raw_error = nullptr;
  GsfInput* input = gsf().input_stdio_new(path.string().c_str(), &raw_error);
  const std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (input == nullptr) {
    throw CompoundFileError(std::string("cannot open the file: ") +
                            (error && error->message ? error->message : "unknown reason"));
  }
  // The constructor is private, which rules out `std::make_unique` here.
  return std::unique_ptr<CompoundFile>(new CompoundFile(open_container(InputPtr(input))));
}

std::unique_ptr<CompoundFile> CompoundFile::open_bytes(std::string_view bytes) {
  // FALSE tells libgsf not to free the buffer, which stays the caller's.
  GsfInput* input =
      gsf().input_memory_new(reinterpret_cast<const guint8*>(bytes.data()), static_cast<gsf_off_t>(bytes.size()), FALSE);
  if (input == nullptr) throw CompoundFileError("cannot read the bytes as a compound file");
  return std::unique_ptr<CompoundFile>(new CompoundFile(open_container(InputPtr(input))));
}

std::vector<std::string> CompoundFile::stream_names() const {
  std::vector<std::string> names;
  const int count = gsf().infile_num_children(handles_->container.get());
  for (int i = 0; i < count; ++i) {
    const char* name = gsf().infile_name_by_index(handles_->container.get(), i);
    // A child without a name keeps its place as "", because `open_stream` uses the position in
    // this list as the child index.
    names.emplace_back(name != nullptr ? name : "");
  }
  return names;
}

std::unique_ptr<ByteSource> CompoundFile::open_stream(std::span<const std::string_view> names) const {
  const std::vector<std::string> present = stream_names();
  // The caller's order decides, not the container's: asked for "Workbook" then "Book", a container
  // listing Book first still yields Workbook.
  for (const std::string_view wanted : names) {
    const std::string lower_wanted = text::ascii_lower(wanted);
    for (std::size_t i = 0; i < present.size(); ++i) {
      if (text::ascii_lower(present[i]) != lower_wanted) continue;
      // Through the class rather than gsf_infile_child_by_index, which prints the reason on
      // standard error (under no log domain) instead of handing it back. The class pointer is
      // read directly: glib's checked casts call functions this program does not link.
      GsfInfile* container = handles_->container.get();
      GError* raw_error = nullptr;
      auto* container_class = reinterpret_cast<GsfInfileClass*>(reinterpret_cast<GTypeInstance*>(container)->g_class);
      GsfInput* child = container_class->child_by_index(container, static_cast<int>(i), &raw_error);
      const std::unique_ptr<GError, ErrorFree> error(raw_error);
      if (child == nullptr) {
        throw CompoundFileError("the compound file is damaged: stream '" + present[i] + "' cannot be opened (" +
                                (error && error->message ? error->message : "unreadable") + ")");
      }
      return std::make_unique<GsfStreamSource>(handles_->container, InputPtr(child), present[i]);
    }
  }
  // Null means only that no name matched; a stream that is listed but cannot be opened throws
  // above.
  return nullptr;
}

std::string CompoundFile::library_version() { return gsf().version; }

}  // namespace vellumor::formats
