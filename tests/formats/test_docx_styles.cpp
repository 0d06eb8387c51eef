/*
 * Runs a table of stored style names through style_display_name and compares each result with its
 * expected display form, including names that must come back unchanged.
 */
#include <gtest/gtest.h>

#include "formats/docx_styles.h"

namespace vellumor::formats {
namespace {

TEST(DocxStyles, BuiltInNamesAreShownAsWordShowsThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"heading 1", "Heading 1"},         {"heading 9", "Heading 9"},     {"title", "Title"},
      {"toc 2", "TOC 2"},                 {"toc heading", "TOC Heading"}, {"table of figures", "Table of Figures"},
      {"normal (web)", "Normal (Web)"},   {"list bullet 3", "List Bullet 3"},
      // Not built in, or already as shown: unchanged.
      {"heading 10", "heading 10"},       {"heading custom", "heading custom"}, {"Heading Custom", "Heading Custom"},
      {"Normal", "Normal"},               {"", ""},
  };
  // The stored name is streamed to identify a failing row, since EXPECT_EQ carries on with the
  // rest of the table.
  for (const auto& [stored, shown] : cases) EXPECT_EQ(style_display_name(stored), shown) << stored;
}

}  // namespace
}  // namespace vellumor::formats
