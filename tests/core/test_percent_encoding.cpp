#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "core/pause.h"
#include "core/percent_encoding.h"

namespace vellumor {
namespace {

TEST(PercentDecode, EscapesBecomeBytesAndBrokenOnesStay) {
  struct Case {
    const char* text;
    bool plus_as_blank;
    std::string decoded;
  };
  const Case cases[] = {
      {"my%20picture.png", false, "my picture.png"},
      {"caf%C3%a9", false, "caf\xC3\xA9"},
      {"%00", false, std::string(1, '\0')},
      {"100%", false, "100%"},
      {"%4", false, "%4"},
      {"%zz%4g", false, "%zz%4g"},
      {"a+b", false, "a+b"},
      {"a+b%2B", true, "a b+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(percent_decode(c.text, c.plus_as_blank), c.decoded);
  }
  EXPECT_EQ(percent_decode(percent_encode("a b/\xff")), "a b/\xff");
}

TEST(PauseFor, AStopEndsThePauseAtOnce) {
  using namespace std::chrono_literals;
  EXPECT_TRUE(pause_for(1ms, {}));
  std::stop_source source;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(20ms);
    source.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(pause_for(60s, source.get_token()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

}  // namespace
}  // namespace vellumor
