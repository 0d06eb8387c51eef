/*
 * Pins the exact text that values take on their way to the page: string literals, numbers, nested
 * records and whole function calls. A page call is the function name followed by its encoded
 * arguments, so the last test relies on the rules the earlier ones check one by one.
 */
#include <gtest/gtest.h>

#include <limits>

#include "gui/json_encoding.h"

namespace vellumor::gui {
namespace {

using Json = nlohmann::ordered_json;

TEST(JsonEncoding, TextLiterals) {
  struct Case {
    std::string text;
    std::string literal;
  };
  const Case cases[] = {
      {"plain /path/with slashes", R"("plain /path/with slashes")"},
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x1f\x7f", R"("\u001f\u007f")"},
      {"caf\xc3\xa9 \xe2\x82\xac", R"("caf\u00e9 \u20ac")"},
      {"\xf0\x9f\x98\x80", R"("\ud83d\ude00")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"bad \xff byte", R"("bad \ufffd byte")"},
      {"cut \xe2\x82", R"("cut \ufffd\ufffd")"},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_text_literal(c.text), c.literal) << c.literal;
}

TEST(JsonEncoding, MapsAndListsInInsertionOrderWithBlanks) {
  // The empty containers are spelled out because a bare {} would be null in this library.
  const Json map = {{"zeta", 1},
                    {"alpha", Json::array({"x", nullptr, true, false, -5})},
                    {"nested", {{"inner", nullptr}, {"empty", Json::object()}, {"list", Json::array()}}},
                    {"fraction", 0.5}};
  EXPECT_EQ(encode_json(map),
            R"({"zeta": 1, "alpha": ["x", null, true, false, -5], "nested": {"inner": null, "empty": {}, "list": []}, "fraction": 0.5})");
}

TEST(JsonEncoding, Numbers) {
  EXPECT_EQ(json_number(0.1), "0.1");
  // A whole double keeps its fraction, so it stays distinct from an integer.
  EXPECT_EQ(json_number(2.0), "2.0");
  EXPECT_EQ(json_number(-1.5e300), "-1.5e+300");
  // Infinity and NaN are not JSON, but they are valid names in JavaScript, which is what a page
  // call is.
  EXPECT_EQ(json_number(std::numeric_limits<double>::infinity()), "Infinity");
  EXPECT_EQ(json_number(std::numeric_limits<double>::quiet_NaN()), "NaN");
}

TEST(JsonEncoding, PageCalls) {
  EXPECT_EQ(page_call("updateProgress", {std::int64_t{3}, std::int64_t{10}}), "updateProgress(3, 10)");
  EXPECT_EQ(page_call("showCancelled", {}), "showCancelled()");
  EXPECT_EQ(page_call("window.handleFolderDrop", {Json{{"path", "/a \"b\""}, {"file_count", 2}}}),
            R"(window.handleFolderDrop({"path": "/a \"b\"", "file_count": 2}))");
  // A boolean is never written as a number.
  EXPECT_EQ(page_call("f", {true, std::string("x"), 2.5, std::int64_t{-7}}), R"(f(true, "x", 2.5, -7))");
}

}  // namespace
}  // namespace vellumor::gui
