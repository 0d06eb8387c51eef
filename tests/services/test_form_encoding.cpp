/*
 * Pins the form encoding used for query strings and POST bodies, in both directions: exact output,
 * how a query parser treats odd input, and a round trip through the component functions.
 */
#include <gtest/gtest.h>

#include "services/form_encoding.h"

namespace vellumor::services {
namespace {

TEST(FormEncoding, EncodesNamesAndValuesInOrder) {
  // Only "-", ".", "_" and "~" pass unescaped here; "*" becomes %2A, and the two UTF-8 bytes of
  // one letter become %C3%A4.
  EXPECT_EQ(form_encode({{"redirect_uri", "http://127.0.0.1:8547/callback"},
                         {"scope", "email profile openid"},
                         {"x", "a-b.c_d~e*f&g=h+i\xC3\xA4/"}}),
            "redirect_uri=http%3A%2F%2F127.0.0.1%3A8547%2Fcallback&scope=email+profile+openid&"
            "x=a-b.c_d~e%2Af%26g%3Dh%2Bi%C3%A4%2F");
  EXPECT_EQ(form_encode({}), "");
  EXPECT_EQ(form_encode({{"empty", ""}}), "empty=");
}

TEST(FormEncoding, ParsesAQueryKeepingFirstValuesAndDroppingBlankOnes) {
  // One query holds every odd case: a repeated name, a field without "=", cut-off UTF-8, a lone
  // "%" as name and an empty name.
  const auto fields = parse_query("code=4%2F0Ab+c&code=second&state&error=&scope=a%20b&bad=%E0%A4&%=x%zz&=y");
  EXPECT_EQ(fields.at("code"), "4/0Ab c");
  EXPECT_EQ(fields.at("scope"), "a b");
  EXPECT_FALSE(fields.contains("state"));  // no "="
  EXPECT_FALSE(fields.contains("error"));  // empty value
  EXPECT_EQ(fields.at("bad"), "\xEF\xBF\xBD");  // a broken UTF-8 sequence is one replacement character
  EXPECT_EQ(fields.at("%"), "x%zz");            // a malformed escape stays as written
  EXPECT_EQ(fields.at(""), "y");
  EXPECT_TRUE(parse_query("").empty());
}

TEST(FormEncoding, RoundTripsEveryByteOfAValidText) {
  const std::string text = "a b+c%d&e=f\xE2\x82\xAC\xF0\x9F\x98\x80\x01";
  EXPECT_EQ(form_decode_component(form_encode_component(text)), text);
}

}  // namespace
}  // namespace vellumor::services
