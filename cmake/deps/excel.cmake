# Spreadsheets: expat streams .xlsx worksheets; libgsf opens the OLE2 container of legacy .xls
# workbooks (the BIFF records inside are read by our own code; glib's checksums serve the
# decryption of workbooks protected with Excel's default password).
#
# libgsf is loaded at run time, on the first .xls (formats/gsf_library.cpp), so only its headers
# are used here; the build records the shared object's name for dlopen.
pkg_check_modules(VELLUMOR_EXCEL_EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(VELLUMOR_EXCEL_GSF REQUIRED libgsf-1)
find_library(VELLUMOR_GSF_LIBRARY NAMES libgsf-1.so HINTS ${VELLUMOR_EXCEL_GSF_LIBRARY_DIRS} REQUIRED)
if(NOT DEFINED CACHE{VELLUMOR_GSF_SONAME})
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${VELLUMOR_GSF_LIBRARY} OUTPUT_VARIABLE gsf_headers
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT gsf_headers MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "cannot read the SONAME of ${VELLUMOR_GSF_LIBRARY}")
  endif()
  set(VELLUMOR_GSF_SONAME "${CMAKE_MATCH_1}" CACHE STRING "libgsf's shared object, loaded at run time")
endif()
target_include_directories(vellumor_core SYSTEM PUBLIC ${VELLUMOR_EXCEL_GSF_INCLUDE_DIRS})
target_compile_definitions(vellumor_core PRIVATE VELLUMOR_GSF_SONAME="${VELLUMOR_GSF_SONAME}")
target_link_libraries(vellumor_core PUBLIC PkgConfig::VELLUMOR_EXCEL_EXPAT ${CMAKE_DL_LIBS})
