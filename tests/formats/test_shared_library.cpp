// Libraries opened on first use: a missing one gives the loader's reason, once and for every use.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "formats/shared_library.h"

namespace vellumor::formats {
namespace {

struct Missing {};

// Counted at namespace scope because the loader is passed as a plain function and can carry no
// state.
int attempts = 0;

// Counts before the constructor throws, so a failed attempt is counted too.
Missing load_missing() {
  ++attempts;
  SharedLibrary("libvellumor-absent.so.0");
  return {};
}

TEST(SharedLibrary, AMissingLibraryGivesTheSameReasonOnEveryUseAndIsTriedOnce) {
  std::string first;
  try {
    loaded_once(&load_missing);
    FAIL() << "a missing library loaded";
  } catch (const std::runtime_error& error) {
    first = error.what();
  }
  // Only the prefix is fixed; what follows is the system loader's own wording.
  EXPECT_TRUE(first.starts_with("cannot load libvellumor-absent.so.0: ")) << first;
  try {
    loaded_once(&load_missing);
    FAIL() << "a missing library loaded";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), first);
  }
  // A function-local static whose initialiser throws is tried again on the next call, which would
  // give 2 here; the failure itself has to be remembered.
  EXPECT_EQ(attempts, 1);
}

TEST(SharedLibrary, ALibraryWithoutANeededSymbolIsRefused) {
  try {
    SharedLibrary("libc.so.6").symbol("vellumor_no_such_symbol");
    FAIL() << "a missing symbol was found";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "libc.so.6 has no vellumor_no_such_symbol");
  }
}

}  // namespace
}  // namespace vellumor::formats
