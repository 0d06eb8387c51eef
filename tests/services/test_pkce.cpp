/*
 * Checks the pieces of a PKCE pair from the bottom up: the base64url encoding, the SHA-256
 * challenge made with it, and then whole pairs from make_pkce_pair.
 */
#include <gtest/gtest.h>

#include <set>

#include "services/pkce.h"

namespace vellumor::services {
namespace {

// One, two and three bytes give 2, 3 and 4 characters, with no "=" to fill up. The last row splits
// into the values 62, 63, 62, 63, the two places where this alphabet differs from plain base64.
TEST(Pkce, Base64urlWithoutPadding) {
  EXPECT_EQ(base64url(""), "");
  EXPECT_EQ(base64url("f"), "Zg");
  EXPECT_EQ(base64url("fo"), "Zm8");
  EXPECT_EQ(base64url("foo"), "Zm9v");
  EXPECT_EQ(base64url("\xFB\xFF\xBF"), "-_-_");
}

TEST(Pkce, ChallengeIsTheSha256OfTheVerifier) {
  // The worked example of RFC 7636, appendix B.
  EXPECT_EQ(base64url(sha256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// A 32-byte digest always takes 43 characters here. The set drops duplicates, so a size of 20
// means that no verifier came twice.
TEST(Pkce, PairsAreFreshAndOfTheirLengths) {
  const auto alphabet = [](const std::string& text) {
    return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos;
  };
  std::set<std::string> verifiers;
  for (int i = 0; i < 20; ++i) {
    const PkcePair pair = make_pkce_pair();
    EXPECT_EQ(pair.verifier.size(), 58u);
    EXPECT_EQ(pair.challenge.size(), 43u);
    EXPECT_TRUE(alphabet(pair.verifier) && alphabet(pair.challenge));
    EXPECT_EQ(pair.challenge, base64url(sha256(pair.verifier)));
    verifiers.insert(pair.verifier);
  }
  EXPECT_EQ(verifiers.size(), 20u);
}

}  // namespace
}  // namespace vellumor::services
