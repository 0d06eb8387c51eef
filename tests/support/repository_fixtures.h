#pragma once
// Files the tests keep in the repository (tests/formats/fixtures), so that each behaviour keeps a
// test on a bare clone, without the shared corpus.

#include <filesystem>
#include <string>

namespace vellumor::testing {

// "doc/layout.doc" -> the file under tests/formats/fixtures.
inline std::filesystem::path repository_fixture(const std::string& relative) {
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "formats" / "fixtures" / relative;
}

}  // namespace vellumor::testing
