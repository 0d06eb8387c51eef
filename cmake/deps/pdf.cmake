# MuPDF, for PDF text, images and page rendering. Debian ships it only as static archives
# (libmupdf.a, libmupdf-third.a), so its private libraries must be linked as well; its .pc file
# leaves out harfbuzz, which the archive needs too.
pkg_check_modules(MUPDF REQUIRED mupdf)
pkg_check_modules(MUPDF_HARFBUZZ REQUIRED harfbuzz)
target_include_directories(vellumor_core SYSTEM PUBLIC ${MUPDF_STATIC_INCLUDE_DIRS})
target_link_libraries(vellumor_core PUBLIC ${MUPDF_STATIC_LDFLAGS} ${MUPDF_HARFBUZZ_LDFLAGS})
# MuPDF's error handling uses sigsetjmp on Unix, but its header falls back to setjmp (which saves
# the signal mask, a system call per guarded call) when compiled in strict ISO mode as we are.
if(UNIX)
  target_compile_definitions(vellumor_core PUBLIC HAVE_SIGSETJMP=1)
endif()
