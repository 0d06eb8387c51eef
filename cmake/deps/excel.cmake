# Spreadsheets: expat streams .xlsx worksheets; libgsf opens the OLE2 container of legacy .xls
# workbooks (the BIFF records inside are read by our own code; glib's checksums serve the
# decryption of workbooks protected with Excel's default password).
#
# libgsf is loaded at run time, on the first .xls (formats/gsf_library.cpp), so only its headers
# are used here; the build records the shared object's name for dlopen.
pkg_check_modules(VELLUMOR_EXCEL_EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(VELLUMOR_EXCEL_GSF REQUIRED libgsf-1)
find_library(VELLUMOR_GSF_LIBRARY NAMES libgsf-1.so HINTS ${VELLUMOR_EXCEL_GSF_LIBRARY_DIRS} REQUIRED)
vellumor_loaded_at_run_time(VELLUMOR_GSF_SONAME ${VELLUMOR_GSF_LIBRARY})
target_include_directories(vellumor_core SYSTEM PUBLIC ${VELLUMOR_EXCEL_GSF_INCLUDE_DIRS})
target_link_libraries(vellumor_core PUBLIC PkgConfig::VELLUMOR_EXCEL_EXPAT)
