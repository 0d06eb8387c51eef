#pragma once
// libzip, loaded when the first Office Open XML package is opened rather than when the program
// starts. libzip brings libcrypto, libbz2 and more with it; relocating them cost every start of
// the command (and of each worker) about 4.6 ms and 140 page faults, a third of an empty folder's
// run, though a folder of PDFs never opens a package. The functions are declared by libzip's own
// header, so the table's types follow it.

#include <zip.h>

namespace vellumor::formats {

struct ZipLibrary {
  decltype(&::zip_open) open;
  decltype(&::zip_discard) discard;
  decltype(&::zip_get_num_entries) get_num_entries;
  decltype(&::zip_get_name) get_name;
  decltype(&::zip_stat_init) stat_init;
  decltype(&::zip_stat_index) stat_index;
  decltype(&::zip_fopen_index) fopen_index;
  decltype(&::zip_fread) fread;
  decltype(&::zip_fclose) fclose;
  decltype(&::zip_get_error) get_error;
  decltype(&::zip_file_get_error) file_get_error;
  decltype(&::zip_error_code_zip) error_code_zip;
  decltype(&::zip_strerror) strerror;
  decltype(&::zip_file_strerror) file_strerror;
  decltype(&::zip_error_init_with_code) error_init_with_code;
  decltype(&::zip_error_strerror) error_strerror;
  decltype(&::zip_error_fini) error_fini;
  decltype(&::zip_error_clear) error_clear;
};

// The loaded library, for the rest of the process. Throws std::runtime_error naming the library
// when it cannot be loaded or lacks a function.
const ZipLibrary& zip_library();

}  // namespace vellumor::formats
