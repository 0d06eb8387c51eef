/*
 * Fills a table of libgsf and glib function pointers from a shared object opened at run time, then
 * starts the library and mutes its logging. load() does this in one pass and gsf_library() hands
 * out its result through loaded_once. Symbols are resolved before init runs, so a library that
 * lacks one is rejected before it has been started.
 */
#include "formats/gsf_library.h"

#include "formats/shared_library.h"

#ifndef VELLUMOR_GSF_SONAME
#error "VELLUMOR_GSF_SONAME must name libgsf's shared object (the build sets it)"
#endif

namespace vellumor::formats {

namespace {

void ignore_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The symbol is an int variable, not a function, so the address found is read through rather than
// called.
int version_part(const SharedLibrary& shared, const char* name) {
  return *static_cast<const int*>(shared.symbol(name));
}

GsfLibrary load() {
  const SharedLibrary shared(VELLUMOR_GSF_SONAME);
  GsfLibrary library{};
  // glib's functions are found through libgsf's own dependencies.
  shared.resolve("gsf_init", library.init);
  shared.resolve("g_log_set_handler", library.log_set_handler);
  shared.resolve("g_object_unref", library.object_unref);
  shared.resolve("g_error_free", library.error_free);
  shared.resolve("gsf_input_stdio_new", library.input_stdio_new);
  shared.resolve("gsf_input_memory_new", library.input_memory_new);
  shared.resolve("gsf_input_size", library.input_size);
  shared.resolve("gsf_input_seek", library.input_seek);
  shared.resolve("gsf_input_read", library.input_read);
  shared.resolve("gsf_infile_msole_new", library.infile_msole_new);
  shared.resolve("gsf_infile_num_children", library.infile_num_children);
  shared.resolve("gsf_infile_name_by_index", library.infile_name_by_index);
  shared.resolve("g_checksum_new", library.checksum_new);
  shared.resolve("g_checksum_update", library.checksum_update);
  shared.resolve("g_checksum_get_digest", library.checksum_get_digest);
  shared.resolve("g_checksum_type_get_length", library.checksum_type_get_length);
  shared.resolve("g_checksum_free", library.checksum_free);
  library.version = "libgsf " + std::to_string(version_part(shared, "libgsf_major_version")) + "." +
                    std::to_string(version_part(shared, "libgsf_minor_version")) + "." +
                    std::to_string(version_part(shared, "libgsf_micro_version"));

  library.init();
  // libgsf describes every oddity of a damaged container on standard error; the errors it
  // returns say what matters, and a reader's chatter must not reach the user's terminal.
  for (const char* domain : {"libgsf", "libgsf:msole"}) {
    // glib matches a handler to the exact domain name, so each of the two needs its own. The level
    // mask alone would not cover messages flagged fatal or recursive, hence both flags; a fatal
    // message still ends the program after the handler returns.
    library.log_set_handler(
        domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION), ignore_log,
        nullptr);
  }
  return library;
}

}  // namespace

const GsfLibrary& gsf_library() { return loaded_once(&load); }

}  // namespace vellumor::formats
