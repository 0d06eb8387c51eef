/*
 * Binds libzip at run time: load() opens the shared object whose name the build supplies and looks
 * up each function by its exported name, filling one table of function pointers. zip_library()
 * hands load to loaded_once and returns the resulting table by reference, so calls into libzip go
 * through these pointers.
 */
#include "formats/zip_library.h"

#include "formats/shared_library.h"

#ifndef VELLUMOR_ZIP_SONAME
#error "VELLUMOR_ZIP_SONAME must name libzip's shared object (the build sets it)"
#endif

namespace vellumor::formats {

namespace {

ZipLibrary load() {
  const SharedLibrary shared(VELLUMOR_ZIP_SONAME);
  // Every pointer starts as null and is then filled by name. A lookup by name cannot check a
  // signature, so each string must name the very function the field beside it is declared from.
  ZipLibrary library{};
  shared.resolve("zip_open", library.open);
  shared.resolve("zip_discard", library.discard);
  shared.resolve("zip_get_num_entries", library.get_num_entries);
  shared.resolve("zip_get_name", library.get_name);
  shared.resolve("zip_stat_init", library.stat_init);
  shared.resolve("zip_stat_index", library.stat_index);
  shared.resolve("zip_fopen_index", library.fopen_index);
  shared.resolve("zip_fread", library.fread);
  shared.resolve("zip_fclose", library.fclose);
  shared.resolve("zip_get_error", library.get_error);
  shared.resolve("zip_file_get_error", library.file_get_error);
  shared.resolve("zip_error_code_zip", library.error_code_zip);
  shared.resolve("zip_strerror", library.strerror);
  shared.resolve("zip_file_strerror", library.file_strerror);
  shared.resolve("zip_error_init_with_code", library.error_init_with_code);
  shared.resolve("zip_error_strerror", library.error_strerror);
  shared.resolve("zip_error_fini", library.error_fini);
  shared.resolve("zip_error_clear", library.error_clear);
  return library;
}

}  // namespace

const ZipLibrary& zip_library() { return loaded_once(&load); }

}  // namespace vellumor::formats
