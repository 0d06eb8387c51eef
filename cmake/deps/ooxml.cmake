# Office Open XML packages: libzip for the zip container (libdeflate inflates the parts read
# whole), pugixml for parts read as a tree, expat for parts streamed event by event.
pkg_check_modules(VELLUMOR_LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(VELLUMOR_PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(VELLUMOR_EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(VELLUMOR_LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
target_link_libraries(vellumor_core PUBLIC PkgConfig::VELLUMOR_LIBZIP PkgConfig::VELLUMOR_PUGIXML
                      PkgConfig::VELLUMOR_EXPAT PkgConfig::VELLUMOR_LIBDEFLATE)
