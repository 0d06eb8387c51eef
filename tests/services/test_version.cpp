/*
 * Checks how version texts become lists of numbers, and how two such lists, or a JSON value from a
 * manifest, are compared.
 */
#include <gtest/gtest.h>

#include "services/version.h"

namespace vellumor::services {
namespace {

using Parts = std::vector<long long>;

// At most three parts are read, so a fourth may be anything, and missing ones are not filled up:
// "1.2" stays {1, 2}. One bad part among the first three, or a number too large for long long,
// turns the whole version into {0, 0, 0}.
TEST(Version, ParsesDottedNumbersAndFallsBackToZero) {
  const std::vector<std::pair<std::string, Parts>> cases = {
      {"1.2.3", {1, 2, 3}},
      {"v1.2.3", {1, 2, 3}},
      {"vv1.2.3", {1, 2, 3}},
      {"  1.2.3 \t", {1, 2, 3}},
      {"\xC2\xA0" "1.2.3\xC2\xA0", {1, 2, 3}},  // no-break spaces count as white space
      {"1.02", {1, 2}},
      {"1.2", {1, 2}},
      {"7", {7}},
      {"1.2.3.4", {1, 2, 3}},
      {"1.2.3.x", {1, 2, 3}},
      {"1. 2 .+3", {1, 2, 3}},
      {"1.-2", {1, -2}},
      {"V1.2.3", {0, 0, 0}},  // only a lower-case v is dropped
      {"1.2.x", {0, 0, 0}},
      {"1..2", {0, 0, 0}},
      {"1.2.3-beta", {0, 0, 0}},
      {"", {0, 0, 0}},
      {"1.2.", {0, 0, 0}},
      {"99999999999999999999.1", {0, 0, 0}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_version(text), expected) << text;
  EXPECT_EQ(parse_version_value(nlohmann::ordered_json(nullptr)), (Parts{0, 0, 0}));
  // A number is not read as a version: 2 gives zeros, whereas the text "7" gives {7}.
  EXPECT_EQ(parse_version_value(nlohmann::ordered_json(2)), (Parts{0, 0, 0}));
}

TEST(Version, ComparesElementByElementWithTheShorterOneOlder) {
  struct Case {
    const char* current;
    const char* remote;
    int expected;
  };
  // Parts compare as numbers, so 1.10.0 is above 1.9.9. "1.2" is older than "1.2.0" because it
  // runs out first. Unreadable text equals 0.0.0.
  const Case cases[] = {
      {"1.0.0", "1.0.1", -1}, {"1.0.0", "1.0.0", 0},  {"1.0.1", "1.0.0", 1},  {"1.2", "1.2.0", -1},
      {"1.2.0", "1.2", 1},    {"1.10.0", "1.9.9", 1}, {"v2.0.0", "2.0.0", 0}, {"junk", "0.0.1", -1},
      {"1.0.0", "", 1},       {"0.0.0", "junk", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.current, c.remote), c.expected) << c.current << " vs " << c.remote;
  EXPECT_EQ(compare_version_value("0.0.0", nlohmann::ordered_json(nullptr)), 0);
  EXPECT_EQ(compare_version_value("1.0.0", nlohmann::ordered_json("v1.0.1")), -1);
}

}  // namespace
}  // namespace vellumor::services
