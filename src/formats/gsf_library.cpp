#include "formats/gsf_library.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>

#ifndef VELLUMOR_GSF_SONAME
#error "VELLUMOR_GSF_SONAME must name libgsf's shared object (the build sets it)"
#endif

namespace vellumor::formats {

namespace {

void ignore_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

template <typename Function>
void resolve(void* handle, const char* name, Function& function) {
  void* address = dlsym(handle, name);
  if (address == nullptr) {
    throw std::runtime_error(std::string(VELLUMOR_GSF_SONAME) + " has no function " + name);
  }
  function = reinterpret_cast<Function>(address);
}

int version_part(void* handle, const char* name) {
  const auto* value = static_cast<const int*>(dlsym(handle, name));
  if (value == nullptr) throw std::runtime_error(std::string(VELLUMOR_GSF_SONAME) + " has no " + name);
  return *value;
}

GsfLibrary load() {
  // Never closed: glib's type system cannot be unloaded.
  void* handle = dlopen(VELLUMOR_GSF_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    throw std::runtime_error(std::string("cannot load ") + VELLUMOR_GSF_SONAME + ": " +
                             (reason != nullptr ? reason : "unknown reason"));
  }
  GsfLibrary library{};
  // glib's functions are found through libgsf's own dependencies.
  resolve(handle, "gsf_init", library.init);
  resolve(handle, "g_log_set_handler", library.log_set_handler);
  resolve(handle, "g_object_unref", library.object_unref);
  resolve(handle, "g_error_free", library.error_free);
  resolve(handle, "gsf_input_stdio_new", library.input_stdio_new);
  resolve(handle, "gsf_input_memory_new", library.input_memory_new);
  resolve(handle, "gsf_input_size", library.input_size);
  resolve(handle, "gsf_input_seek", library.input_seek);
  resolve(handle, "gsf_input_read", library.input_read);
  resolve(handle, "gsf_infile_msole_new", library.infile_msole_new);
  resolve(handle, "gsf_infile_num_children", library.infile_num_children);
  resolve(handle, "gsf_infile_name_by_index", library.infile_name_by_index);
  resolve(handle, "g_checksum_new", library.checksum_new);
  resolve(handle, "g_checksum_update", library.checksum_update);
  resolve(handle, "g_checksum_get_digest", library.checksum_get_digest);
  resolve(handle, "g_checksum_type_get_length", library.checksum_type_get_length);
  resolve(handle, "g_checksum_free", library.checksum_free);
  library.version = "libgsf " + std::to_string(version_part(handle, "libgsf_major_version")) + "." +
                    std::to_string(version_part(handle, "libgsf_minor_version")) + "." +
                    std::to_string(version_part(handle, "libgsf_micro_version"));

  library.init();
  // libgsf describes every oddity of a damaged container on standard error; the errors it
  // returns say what matters, and a reader's chatter must not reach the user's terminal.
  for (const char* domain : {"libgsf", "libgsf:msole"}) {
    library.log_set_handler(
        domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION), ignore_log,
        nullptr);
  }
  return library;
}

}  // namespace

const GsfLibrary& gsf_library() {
  // A failed load is remembered as its message, so every later workbook gives the same reason
  // without trying again.
  static std::once_flag once;
  static GsfLibrary library;
  static std::string failure;
  std::call_once(once, [] {
    try {
      library = load();
    } catch (const std::exception& error) {
      failure = error.what();
    }
  });
  if (!failure.empty()) throw std::runtime_error(failure);
  return library;
}

}  // namespace vellumor::formats
