# MuPDF, for PDF text, images and page rendering. Debian ships it only as static archives
# (libmupdf.a, libmupdf-third.a), so its private libraries must be linked as well; its .pc file
# leaves out harfbuzz, which the archive needs too.
pkg_check_modules(MUPDF REQUIRED mupdf)
pkg_check_modules(MUPDF_HARFBUZZ REQUIRED harfbuzz)
target_include_directories(vellumor_core SYSTEM PUBLIC ${MUPDF_STATIC_INCLUDE_DIRS})
set(VELLUMOR_MUPDF_LIBRARIES ${MUPDF_STATIC_LDFLAGS})
if(VELLUMOR_STATIC_DEPENDENCIES)
  # The private libraries come as -l flags, which the linker would meet with their shared objects;
  # found here, they are the archives where Debian has them (libm stays with the C library).
  set(VELLUMOR_MUPDF_LIBRARIES "")
  foreach(flag IN LISTS MUPDF_STATIC_LDFLAGS)
    if(flag MATCHES "^-l(.+)$" AND NOT CMAKE_MATCH_1 STREQUAL "m")
      set(name ${CMAKE_MATCH_1})
      find_library(VELLUMOR_MUPDF_LIBRARY_${name} NAMES ${name} HINTS ${MUPDF_STATIC_LIBRARY_DIRS} REQUIRED)
      list(APPEND VELLUMOR_MUPDF_LIBRARIES ${VELLUMOR_MUPDF_LIBRARY_${name}})
    else()
      list(APPEND VELLUMOR_MUPDF_LIBRARIES ${flag})
    endif()
  endforeach()
endif()
target_link_libraries(vellumor_core PUBLIC ${VELLUMOR_MUPDF_LIBRARIES} ${MUPDF_HARFBUZZ_LDFLAGS})
# MuPDF's error handling uses sigsetjmp on Unix, but its header falls back to setjmp (which saves
# the signal mask, a system call per guarded call) when compiled in strict ISO mode as we are.
if(UNIX)
  target_compile_definitions(vellumor_core PUBLIC HAVE_SIGSETJMP=1)
endif()
