/*
 * Loads Tesseract's shared object at run time and fills a table of function pointers from its C
 * interface, so callers reach the library through that table. tesseract_library passes load to
 * loaded_once and returns the resulting table by reference. The build must supply the shared
 * object's name, or compilation stops.
 */
#include "formats/tesseract_library.h"

#include <optional>
#include <stdexcept>

#include "formats/shared_library.h"

#ifndef VELLUMOR_TESSERACT_SONAME
#error "VELLUMOR_TESSERACT_SONAME must name libtesseract's shared object (the build sets it)"
#endif

namespace vellumor::formats {
namespace {

TesseractLibrary load() {
  // The optional lets the library be opened inside the try block and still be used after it. Only
  // a failure to open gets the install hint; an error from resolve passes out as it is.
  std::optional<SharedLibrary> shared;
  try {
    shared.emplace(VELLUMOR_TESSERACT_SONAME);
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("OCR needs Tesseract's library, which cannot be loaded (") + error.what() +
                             "); install the Debian package libtesseract5");
  }
  TesseractLibrary library{};
  // Symbol names are plain strings, so the compiler cannot check that a name belongs to its field.
  // A mismatch would call a function through another one's signature; a new entry needs the same
  // function in both places.
  shared->resolve("TessVersion", library.version_text);
  shared->resolve("TessDeleteText", library.delete_text);
  shared->resolve("TessDeleteTextArray", library.delete_text_array);
  shared->resolve("TessBaseAPICreate", library.create);
  shared->resolve("TessBaseAPIDelete", library.destroy);
  shared->resolve("TessBaseAPISetVariable", library.set_variable);
  shared->resolve("TessBaseAPIInit2", library.init);
  shared->resolve("TessBaseAPIGetAvailableLanguagesAsVector", library.available_languages);
  shared->resolve("TessBaseAPIGetDatapath", library.data_path);
  shared->resolve("TessBaseAPISetPageSegMode", library.set_page_segmentation);
  shared->resolve("TessBaseAPISetImage", library.set_image);
  shared->resolve("TessBaseAPISetSourceResolution", library.set_source_resolution);
  shared->resolve("TessBaseAPIRecognize", library.recognize);
  shared->resolve("TessBaseAPIGetUTF8Text", library.utf8_text);
  shared->resolve("TessBaseAPIMeanTextConf", library.mean_text_confidence);
  shared->resolve("TessBaseAPIClear", library.clear);
  shared->resolve("TessMonitorCreate", library.monitor_create);
  shared->resolve("TessMonitorDelete", library.monitor_delete);
  shared->resolve("TessMonitorSetCancelFunc", library.monitor_set_cancel);
  shared->resolve("TessMonitorSetCancelThis", library.monitor_set_cancel_this);
  // This calls through the table, so it must come after version_text has been resolved.
  library.version = std::string("Tesseract ") + library.version_text();
  return library;
}

}  // namespace

const TesseractLibrary& tesseract_library() { return loaded_once(&load); }

}  // namespace vellumor::formats
