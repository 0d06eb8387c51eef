#include <gtest/gtest.h>

#include "core/filename.h"

namespace vellumor {
namespace {

TEST(SanitizeFilename, ExampleTable) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"Quarterly Report.final.pdf", "quarterly_reportfinal"},
      {"Q&A - Notes.pdf", "qanda_notes"},
      {"#1 Report.pdf", "num1_report"},
      {"A+B Guide.pdf", "ab_guide"},
      {"Budget [final] {old}.xlsx", "budget_final_old"},
      {"It's done, ok?.pdf", "its_done_ok"},
      {"R\u00e9sum\u00e9 (final).docx", "r\u00e9sum\u00e9_final"},
      {"Re\u0301sume\u0301 (final).docx", "resume_final"},
      {"\u041e\u0442\u0447\u0451\u0442 3.pdf", "\u043e\u0442\u0447\u0451\u0442_3"},
      {"---.pdf", "unnamed"},
      {".hidden", "hidden"},
      {"Totals Q1.2", "totals_q1"},
      {"dir/sub/Name.pdf", "name"},
      {"back\\slash.pdf", "back_slash"},
      {"\u0130stanbul.pdf", "i\u0307stanbul"},  // full lower-casing: one character becomes two
      {"Tab\there.pdf", "tabhere"},
      {"emoji \U0001F600 x.pdf", "emoji_x"},
      {"\u2168 \u00b2 \u00bd.pdf", "\u2178_\u00b2_\u00bd"},  // Nl and No numbers stay
      {"__a__b__.pdf", "a_b"},
      {"", "unnamed"},
      {"..pdf", "pdf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_filename(c.input), c.expected) << c.input;
  }
}

TEST(SanitizeFilename, LengthLimitCountsCodePointsAndCutsAfterTrimming) {
  const std::string a199(199, 'a');
  EXPECT_EQ(sanitize_filename(a199 + "_b.pdf"), a199 + "_");
  EXPECT_EQ(sanitize_filename(std::string(300, 'x')).size(), 200u);

  std::string cyrillic;
  for (int i = 0; i < 250; ++i) cyrillic += "\u0436";
  const std::string cut = sanitize_filename(cyrillic + ".pdf");
  EXPECT_EQ(cut.size(), 400u);  // 200 code points of two bytes each
  EXPECT_EQ(sanitize_filename("abcdef", 3), "abc");
}

TEST(SanitizeFilename, NeverEmptyAndUnderscoreOnlyAtACutEnd) {
  for (const char* input : {"_", "()", "!!!.docx", " . ", "_x_", "\t\n"}) {
    const std::string result = sanitize_filename(input);
    EXPECT_FALSE(result.empty()) << input;
    EXPECT_NE(result.front(), '_') << input;
    EXPECT_NE(result.back(), '_') << input;
  }
}

TEST(FitNameBytes, CutsOnlyBetweenCharacters) {
  struct Case {
    std::string name;
    std::size_t max_bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"report", 6, "report"},
      {"report", 3, "rep"},
      {"\u6f22\u5b57", 6, "\u6f22\u5b57"},
      {"\u6f22\u5b57", 5, "\u6f22"},  // never two bytes of the second character
      {"\u6f22\u5b57", 2, ""},
      {"a\U0001F600", 4, "a"},
      {"ab\xff\xfe", 3, "ab\xff"},  // a malformed byte is a character of its own
      {"ab\xe6\xbc", 3, "ab"},      // a cut-off sequence is one too, kept or left whole
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_name_bytes(c.name, c.max_bytes), c.expected) << c.name << " " << c.max_bytes;
  }
}

TEST(CaselessName, NamesAFileSystemIgnoringCaseTakesForOneMeet) {
  const std::pair<std::string, std::string> same[] = {
      {"Out/Sub", "out/SUB"},
      {"\u00c4rzte", "\u00e4RZTE"},
      {"Stra\u00dfe", "STRASSE"},                // full folding, not only one letter for one
      {"\u03a3\u03bf\u03c6\u03af\u03b1\u03c2", "\u03c3\u03bf\u03c6\u03af\u03b1\u03c3"},  // final sigma
      {"caf\u00e9", "CAFE\u0301"},              // composed or decomposed
      {"\u0130", "i\u0307"},
  };
  for (const auto& [left, right] : same) EXPECT_EQ(caseless_name(left), caseless_name(right)) << left;
  const std::pair<std::string, std::string> apart[] = {
      {"a\xff", "a\xfe"},  // malformed bytes are kept, not all made one replacement character
      {"cafe", "caf\u00e9"},
      {"a_1", "a-1"},
  };
  for (const auto& [left, right] : apart) EXPECT_NE(caseless_name(left), caseless_name(right)) << left;
  EXPECT_EQ(caseless_name("Report_1.TXT"), "report_1.txt");
}

}  // namespace
}  // namespace vellumor
