#pragma once
// libgsf, loaded when the first legacy workbook is opened rather than when the program starts.
// The library and the glib stack behind it are a dozen shared objects; mapping them costs every
// start of the command (and of each worker) several milliseconds that a folder without .xls files
// never gets back. The functions are declared by libgsf's and glib's own headers, so the table's
// types follow them.

#include <gsf/gsf.h>

#include <string>

namespace vellumor::formats {

struct GsfLibrary {
  decltype(&::gsf_init) init;
  decltype(&::g_log_set_handler) log_set_handler;
  decltype(&::g_object_unref) object_unref;
  decltype(&::g_error_free) error_free;
  decltype(&::gsf_input_stdio_new) input_stdio_new;
  decltype(&::gsf_input_memory_new) input_memory_new;
  decltype(&::gsf_input_size) input_size;
  decltype(&::gsf_input_seek) input_seek;
  decltype(&::gsf_input_read) input_read;
  decltype(&::gsf_infile_msole_new) infile_msole_new;
  decltype(&::gsf_infile_num_children) infile_num_children;
  decltype(&::gsf_infile_name_by_index) infile_name_by_index;
  decltype(&::g_checksum_new) checksum_new;
  decltype(&::g_checksum_update) checksum_update;
  decltype(&::g_checksum_get_digest) checksum_get_digest;
  decltype(&::g_checksum_type_get_length) checksum_type_get_length;
  decltype(&::g_checksum_free) checksum_free;
  std::string version;  // "libgsf 1.14.50"
};

// The loaded library, initialised once and for the rest of the process. Throws std::runtime_error
// naming the library when it cannot be loaded or lacks a function.
const GsfLibrary& gsf_library();

}  // namespace vellumor::formats
