#include "formats/zip_library.h"

#include "formats/shared_library.h"

#ifndef VELLUMOR_ZIP_SONAME
#error "VELLUMOR_ZIP_SONAME must name libzip's shared object (the build sets it)"
#endif

namespace vellumor::formats {

namespace {

ZipLibrary load() {
  void* handle = open_shared_library(VELLUMOR_ZIP_SONAME);
  ZipLibrary library{};
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_open", library.open);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_discard", library.discard);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_get_num_entries", library.get_num_entries);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_get_name", library.get_name);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_stat_init", library.stat_init);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_stat_index", library.stat_index);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_fopen_index", library.fopen_index);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_fread", library.fread);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_fclose", library.fclose);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_get_error", library.get_error);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_file_get_error", library.file_get_error);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_error_code_zip", library.error_code_zip);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_strerror", library.strerror);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_file_strerror", library.file_strerror);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_error_init_with_code", library.error_init_with_code);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_error_strerror", library.error_strerror);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_error_fini", library.error_fini);
  resolve(handle, VELLUMOR_ZIP_SONAME, "zip_error_clear", library.error_clear);
  return library;
}

}  // namespace

const ZipLibrary& zip_library() { return loaded_once(&load); }

}  // namespace vellumor::formats
