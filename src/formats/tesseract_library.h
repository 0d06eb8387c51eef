#pragma once
// Tesseract, loaded on the first page read by OCR rather than when the program starts: the library
// brings leptonica, libarchive, libcurl and OpenMP's runtime, which a run without OCR never needs.
// Its C interface is used, since C++ classes cannot be reached through dlopen; the table's types
// follow Tesseract's own header.

#include <tesseract/capi.h>

#include <string>

namespace vellumor::formats {

struct TesseractLibrary {
  decltype(&::TessVersion) version_text;
  decltype(&::TessDeleteText) delete_text;
  decltype(&::TessDeleteTextArray) delete_text_array;
  decltype(&::TessBaseAPICreate) create;
  decltype(&::TessBaseAPIDelete) destroy;
  decltype(&::TessBaseAPISetVariable) set_variable;
  decltype(&::TessBaseAPIInit2) init;
  decltype(&::TessBaseAPIGetAvailableLanguagesAsVector) available_languages;
  decltype(&::TessBaseAPIGetDatapath) data_path;
  decltype(&::TessBaseAPISetPageSegMode) set_page_segmentation;
  decltype(&::TessBaseAPISetImage) set_image;
  decltype(&::TessBaseAPISetSourceResolution) set_source_resolution;
  decltype(&::TessBaseAPIRecognize) recognize;
  decltype(&::TessBaseAPIGetUTF8Text) utf8_text;
  decltype(&::TessBaseAPIMeanTextConf) mean_text_confidence;
  decltype(&::TessBaseAPIClear) clear;
  decltype(&::TessMonitorCreate) monitor_create;
  decltype(&::TessMonitorDelete) monitor_delete;
  decltype(&::TessMonitorSetCancelFunc) monitor_set_cancel;
  decltype(&::TessMonitorSetCancelThis) monitor_set_cancel_this;
  std::string version;  // "Tesseract 5.3.0"
};

// The loaded library, for the rest of the process. Throws std::runtime_error that says Tesseract
// is not installed when it cannot be loaded.
const TesseractLibrary& tesseract_library();

}  // namespace vellumor::formats
