# io_uring batches the folder scan's size requests on Linux; without it the scan stats one by one.
pkg_check_modules(LIBURING IMPORTED_TARGET liburing)
if(LIBURING_FOUND)
  target_link_libraries(vellumor_core PUBLIC PkgConfig::LIBURING)
endif()
