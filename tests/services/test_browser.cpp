/*
 * Pins the command that opens a page on each of three operating systems, and what passes as a web
 * address: http or https in any letter case, with something after the two slashes.
 */
#include <gtest/gtest.h>

#include "services/browser.h"

namespace vellumor::services {
namespace {

TEST(Browser, OpenerFollowsTheOs) {
  EXPECT_EQ(browser_opener("Darwin"), "open");
  EXPECT_EQ(browser_opener("Windows"), "explorer");
  EXPECT_EQ(browser_opener("Linux"), "xdg-open");
}

TEST(Browser, OnlyWebAddressesCount) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/a.dmg", true}, {"http://127.0.0.1:8000/", true}, {"HtTpS://x", true},
      {"https://", false},                 {"https:x", false},              {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},      {"ftp://x/y", false},            {"/Applications/X.app", false},
      {"", false},                         {"httpx://y", false},
  };
  // The address is streamed so a failure names its row.
  for (const auto& [url, expected] : cases) EXPECT_EQ(is_web_address(url), expected) << url;
}

}  // namespace
}  // namespace vellumor::services
