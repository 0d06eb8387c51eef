# Text in scanned pages: Tesseract, through its C interface, loaded at run time on the first page
# read by OCR (formats/tesseract_library.cpp). Its library brings leptonica, libarchive, libcurl
# and OpenMP's runtime; a run without OCR never maps them. OCR is the user's choice (--ocr), so
# the Debian package recommends the library rather than depending on it: without it, --ocr says
# that it cannot be loaded.
pkg_check_modules(VELLUMOR_OCR_TESSERACT REQUIRED tesseract)
find_library(VELLUMOR_TESSERACT_LIBRARY NAMES libtesseract.so HINTS ${VELLUMOR_OCR_TESSERACT_LIBRARY_DIRS} REQUIRED)
vellumor_loaded_at_run_time(VELLUMOR_TESSERACT_SONAME ${VELLUMOR_TESSERACT_LIBRARY} OPTIONAL)
target_include_directories(vellumor_core SYSTEM PUBLIC ${VELLUMOR_OCR_TESSERACT_INCLUDE_DIRS})
