# Office Open XML packages: libzip for the zip container (libdeflate inflates the parts read
# whole), pugixml for parts read as a tree, expat for parts streamed event by event.
#
# libzip is loaded at run time, on the first package (formats/zip_library.cpp), so only its
# headers are used here; the build records the shared object's name for dlopen. The tests and
# the fuzz targets, which build packages of their own with libzip, link it themselves.
pkg_check_modules(VELLUMOR_LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
pkg_check_modules(VELLUMOR_PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(VELLUMOR_EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(VELLUMOR_LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
find_library(VELLUMOR_ZIP_LIBRARY NAMES libzip.so HINTS ${VELLUMOR_LIBZIP_LIBRARY_DIRS} REQUIRED)
vellumor_loaded_at_run_time(VELLUMOR_ZIP_SONAME ${VELLUMOR_ZIP_LIBRARY})
target_include_directories(vellumor_core SYSTEM PUBLIC ${VELLUMOR_LIBZIP_INCLUDE_DIRS})
target_link_libraries(vellumor_core PUBLIC PkgConfig::VELLUMOR_PUGIXML PkgConfig::VELLUMOR_EXPAT
                      PkgConfig::VELLUMOR_LIBDEFLATE)
