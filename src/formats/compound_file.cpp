#include "formats/compound_file.h"

#include <gsf/gsf-infile-impl.h>
#include <gsf/gsf.h>

#include <mutex>

#include "core/unicode_text.h"

namespace vellumor::formats {

namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using InputPtr = std::unique_ptr<GsfInput, ObjectUnref>;
using InfilePtr = std::unique_ptr<GsfInfile, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

void ignore_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// libgsf describes every oddity of a damaged container on standard error; the errors it returns
// say what matters, and a reader's chatter must not reach the user's terminal.
void prepare_library() {
  static std::once_flag once;
  std::call_once(once, [] {
    gsf_init();
    for (const char* domain : {"libgsf", "libgsf:msole"}) {
      g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                        ignore_log, nullptr);
    }
  });
}

std::string container_reason(GError* error) {
  const std::string detail = error != nullptr && error->message != nullptr ? error->message : "unreadable";
  return "the compound file container is damaged (" + detail + ")";
}

// One stream of the container; keeps the container open for as long as it is read.
class GsfStreamSource final : public ByteSource {
 public:
  GsfStreamSource(std::shared_ptr<GsfInfile> container, InputPtr stream, std::string name)
      : container_(std::move(container)),
        stream_(std::move(stream)),
        name_(std::move(name)),
        size_(static_cast<std::uint64_t>(std::max<gsf_off_t>(gsf_input_size(stream_.get()), 0))) {}

  std::uint64_t size() const override { return size_; }

  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
    if (offset >= size_ || buffer.empty()) return 0;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - offset));
    if (gsf_input_seek(stream_.get(), static_cast<gsf_off_t>(offset), G_SEEK_SET) ||
        gsf_input_read(stream_.get(), count, buffer.data()) == nullptr) {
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

struct CompoundFile::Handles {
  InputPtr source;
  std::shared_ptr<GsfInfile> container;
};

CompoundFile::CompoundFile(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
CompoundFile::~CompoundFile() = default;

static std::unique_ptr<CompoundFile::Handles> open_container(InputPtr source) {
  GError* raw_error = nullptr;
  GsfInfile* container = gsf_infile_msole_new(source.get(), &raw_error);
  const std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (container == nullptr) throw CompoundFileError(container_reason(error.get()));
  auto handles = std::make_unique<CompoundFile::Handles>();
  handles->container = std::shared_ptr<GsfInfile>(container, ObjectUnref{});
  handles->source = std::move(source);
  return handles;
}

std::unique_ptr<CompoundFile> CompoundFile::open(const std::filesystem::path& path) {
  prepare_library();
  GError* raw_error = nullptr;
  GsfInput* input = gsf_input_stdio_new(path.string().c_str(), &raw_error);
  const std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (input == nullptr) {
    throw CompoundFileError(std::string("cannot open the file: ") +
                            (error && error->message ? error->message : "unknown reason"));
  }
  return std::unique_ptr<CompoundFile>(new CompoundFile(open_container(InputPtr(input))));
}

std::unique_ptr<CompoundFile> CompoundFile::open_bytes(std::string_view bytes) {
  prepare_library();
  GsfInput* input =
      gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()), static_cast<gsf_off_t>(bytes.size()), FALSE);
  if (input == nullptr) throw CompoundFileError("cannot read the bytes as a compound file");
  return std::unique_ptr<CompoundFile>(new CompoundFile(open_container(InputPtr(input))));
}

std::vector<std::string> CompoundFile::stream_names() const {
  std::vector<std::string> names;
  const int count = gsf_infile_num_children(handles_->container.get());
  for (int i = 0; i < count; ++i) {
    const char* name = gsf_infile_name_by_index(handles_->container.get(), i);
    names.emplace_back(name != nullptr ? name : "");
  }
  return names;
}

std::unique_ptr<ByteSource> CompoundFile::open_stream(std::span<const std::string_view> names) const {
  const std::vector<std::string> present = stream_names();
  for (const std::string_view wanted : names) {
    const std::string lower_wanted = text::ascii_lower(wanted);
    for (std::size_t i = 0; i < present.size(); ++i) {
      if (text::ascii_lower(present[i]) != lower_wanted) continue;
      // Through the class rather than gsf_infile_child_by_index, which prints the reason on
      // standard error (under no log domain) instead of handing it back.
      GsfInfile* container = handles_->container.get();
      GError* raw_error = nullptr;
      GsfInput* child = GSF_INFILE_CLASS(G_OBJECT_GET_CLASS(container))
                            ->child_by_index(container, static_cast<int>(i), &raw_error);
      const std::unique_ptr<GError, ErrorFree> error(raw_error);
      if (child == nullptr) {
        throw CompoundFileError("the compound file is damaged: stream '" + present[i] + "' cannot be opened (" +
                                (error && error->message ? error->message : "unreadable") + ")");
      }
      return std::make_unique<GsfStreamSource>(handles_->container, InputPtr(child), present[i]);
    }
  }
  return nullptr;
}

std::string CompoundFile::library_version() {
  prepare_library();
  return "libgsf " + std::to_string(libgsf_major_version) + "." + std::to_string(libgsf_minor_version) + "." +
         std::to_string(libgsf_micro_version);
}

}  // namespace vellumor::formats
