# Re-runs that skip what is done: xxHash fingerprints a document's bytes when its size or time
# changed, to tell a touched file from an edited one.
pkg_check_modules(VELLUMOR_XXHASH REQUIRED IMPORTED_TARGET libxxhash)
target_link_libraries(vellumor_core PUBLIC PkgConfig::VELLUMOR_XXHASH)
