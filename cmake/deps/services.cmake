# Online services (update check, self-update, Google sign-in): their sources join the core
# library, with libcurl for HTTP(S) and OpenSSL's libcrypto for the PKCE random bytes and digest.
file(GLOB VELLUMOR_SERVICES_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/services/*.cpp)
target_sources(vellumor_core PRIVATE ${VELLUMOR_SERVICES_SOURCES})
pkg_check_modules(VELLUMOR_CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(vellumor_core PUBLIC PkgConfig::VELLUMOR_CURL OpenSSL::Crypto)
