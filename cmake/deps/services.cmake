# Online services (update check, self-update, Google sign-in): their sources join the core
# library, with libcurl for HTTP(S) and OpenSSL's libcrypto for the PKCE random bytes and digest.
file(GLOB VELLUMOR_SERVICES_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/services/*.cpp)
target_sources(vellumor_core PRIVATE ${VELLUMOR_SERVICES_SOURCES})
# Always the shared objects: libcurl's TLS library uses the system's libcrypto, and a process
# should hold one copy of it.
set(VELLUMOR_FIND_SUFFIXES ${CMAKE_FIND_LIBRARY_SUFFIXES})
if(VELLUMOR_STATIC_DEPENDENCIES)
  set(CMAKE_FIND_LIBRARY_SUFFIXES ${VELLUMOR_SHARED_LIBRARY_SUFFIXES})
endif()
pkg_check_modules(VELLUMOR_CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
set(CMAKE_FIND_LIBRARY_SUFFIXES ${VELLUMOR_FIND_SUFFIXES})
target_link_libraries(vellumor_core PUBLIC PkgConfig::VELLUMOR_CURL OpenSSL::Crypto)
