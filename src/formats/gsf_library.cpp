#include "formats/gsf_library.h"

#include "formats/shared_library.h"

#ifndef VELLUMOR_GSF_SONAME
#error "VELLUMOR_GSF_SONAME must name libgsf's shared object (the build sets it)"
#endif

namespace vellumor::formats {

namespace {

void ignore_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

int version_part(void* handle, const char* name) {
  return *static_cast<const int*>(shared_library_symbol(handle, VELLUMOR_GSF_SONAME, name));
}

GsfLibrary load() {
  // Never closed (glib's type system could not be unloaded anyway).
  void* handle = open_shared_library(VELLUMOR_GSF_SONAME);
  GsfLibrary library{};
  // glib's functions are found through libgsf's own dependencies.
  resolve(handle, VELLUMOR_GSF_SONAME, "gsf_init", library.init);
  resolve(handle, VELLUMOR_GSF_SONAME, "g_log_set_handler", library.log_set_handler);
  resolve(handle, VELLUMOR_GSF_SONAME, "g_object_unref", library.object_unref);
  resolve(handle, VELLUMOR_GSF_SONAME, "g_error_free", library.error_free);
  resolve(handle, VELLUMOR_GSF_SONAME, "gsf_input_stdio_new", library.input_stdio_new);
  resolve(handle, VELLUMOR_GSF_SONAME, "gsf_input_memory_new", library.input_memory_new);
  resolve(handle, VELLUMOR_GSF_SONAME, "gsf_input_size", library.input_size);
  resolve(handle, VELLUMOR_GSF_SONAME, "gsf_input_seek", library.input_seek);
  resolve(handle, VELLUMOR_GSF_SONAME, "gsf_input_read", library.input_read);
  resolve(handle, VELLUMOR_GSF_SONAME, "gsf_infile_msole_new", library.infile_msole_new);
  resolve(handle, VELLUMOR_GSF_SONAME, "gsf_infile_num_children", library.infile_num_children);
  resolve(handle, VELLUMOR_GSF_SONAME, "gsf_infile_name_by_index", library.infile_name_by_index);
  resolve(handle, VELLUMOR_GSF_SONAME, "g_checksum_new", library.checksum_new);
  resolve(handle, VELLUMOR_GSF_SONAME, "g_checksum_update", library.checksum_update);
  resolve(handle, VELLUMOR_GSF_SONAME, "g_checksum_get_digest", library.checksum_get_digest);
  resolve(handle, VELLUMOR_GSF_SONAME, "g_checksum_type_get_length", library.checksum_type_get_length);
  resolve(handle, VELLUMOR_GSF_SONAME, "g_checksum_free", library.checksum_free);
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

const GsfLibrary& gsf_library() { return loaded_once(&load); }

}  // namespace vellumor::formats
