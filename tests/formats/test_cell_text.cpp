/*
 * Pins the text that spreadsheet cell values turn into, by running tables of inputs through four
 * functions of cell_text. Two tests classify a number format, by built-in id or by format code,
 * into a DateTimeKind. The last test hands such a kind, a serial number and a date system to
 * date_time_text, and another covers plain numbers. The tests share no state, and each loop uses
 * EXPECT_EQ, so one failing row does not hide the rows after it.
 */
#include "formats/cell_text.h"

#include <gtest/gtest.h>

namespace vellumor::cell_text {
namespace {

TEST(CellText, NumbersInShortestRoundTripForm) {
  const std::vector<std::pair<double, std::string>> cases = {
      {42.0, "42"},
      {-7.0, "-7"},
      {0.0, "0"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1234567.891, "1234567.891"},
      {123456789012345.0, "123456789012345"},
      {0.000015, "0.000015"},
      {1e20, "1e+20"},
      {1.5e-9, "1.5e-09"},
      {-2.5, "-2.5"},
  };
  for (const auto& [value, expected] : cases) {
    const std::string text = number_text(value);
    EXPECT_EQ(text, expected);
    // Parsing the text back must give exactly the same double, which is why 0.1 + 0.2 needs all 17
    // digits. The -0.0 row passes with "0" because the two zeros compare equal.
    EXPECT_EQ(std::stod(text), value) << text;
  }
}

TEST(CellText, BuiltInFormatKinds) {
  // The rows sit on the edges where the kind changes: 13 to 14, 17 to 18, 21 to 22 to 23, and 44
  // through 47.
  const std::vector<std::pair<int, DateTimeKind>> cases = {
      {0, DateTimeKind::none},       {2, DateTimeKind::none},     {13, DateTimeKind::none},
      {14, DateTimeKind::date},      {17, DateTimeKind::date},    {18, DateTimeKind::time},
      {21, DateTimeKind::time},      {22, DateTimeKind::date_time}, {23, DateTimeKind::none},
      {44, DateTimeKind::none},      {45, DateTimeKind::time},    {46, DateTimeKind::duration},
      {47, DateTimeKind::time},      {49, DateTimeKind::none},
  };
  for (const auto& [id, kind] : cases) EXPECT_EQ(builtin_format_kind(id), kind) << id;
}

TEST(CellText, CustomFormatCodeKinds) {
  // The letter m is a month in "mmm-yy" but minutes in "mm:ss", and "m/d/yy h:mm" has both.
  // Brackets around h or mm make a duration, while [Red] and [$-409] leave the kind to the rest of
  // the code.
  const std::vector<std::pair<std::string, DateTimeKind>> cases = {
      {"General", DateTimeKind::none},
      {"0.00", DateTimeKind::none},
      {"#,##0.00 \"days\"", DateTimeKind::none},  // letters inside quotes are literal text
      {"0.00E+00", DateTimeKind::none},
      {"[Red]0.00;[Blue]-0.00", DateTimeKind::none},  // colours in brackets are not dates
      {"\\d0", DateTimeKind::none},                   // an escaped letter is literal
      {"yyyy-mm-dd", DateTimeKind::date},
      {"dd/mm/yyyy", DateTimeKind::date},
      {"mmm-yy", DateTimeKind::date},
      {"[$-409]dddd, mmmm dd, yyyy", DateTimeKind::date},
      {"DD.MM.YYYY", DateTimeKind::date},
      {"h:mm", DateTimeKind::time},
      {"mm:ss", DateTimeKind::time},
      {"h:mm AM/PM", DateTimeKind::time},
      {"yyyy-mm-dd hh:mm:ss", DateTimeKind::date_time},
      {"m/d/yy h:mm", DateTimeKind::date_time},
      {"[h]:mm:ss", DateTimeKind::duration},
      {"[mm]:ss", DateTimeKind::duration},
  };
  for (const auto& [code, kind] : cases) EXPECT_EQ(format_code_kind(code), kind) << code;
}

TEST(CellText, SerialDatesInBothDateSystems) {
  struct Case {
    double serial;
    DateTimeKind kind;
    DateSystem system;
    std::string expected;
  };
  // The whole part counts days and the fraction is the clock: 0.75 of 24 hours is 18:00:00. The
  // two systems lie 1462 days apart, so 45292 and 43830 are the same day. A duration folds days
  // into hours, 5000 * 24 = 120000. Serials of -1 and 3e6 come back as plain numbers whatever the
  // kind.
  const std::vector<Case> cases = {
      {1, DateTimeKind::date, DateSystem::from_1900, "1900-01-01"},
      {59, DateTimeKind::date, DateSystem::from_1900, "1900-02-28"},
      {60, DateTimeKind::date, DateSystem::from_1900, "1900-02-29"},  // Excel's fictional leap day
      {61, DateTimeKind::date, DateSystem::from_1900, "1900-03-01"},
      {45292, DateTimeKind::date, DateSystem::from_1900, "2024-01-01"},
      {0, DateTimeKind::date, DateSystem::from_1904, "1904-01-01"},
      {43830, DateTimeKind::date, DateSystem::from_1904, "2024-01-01"},
      {45292.75, DateTimeKind::date, DateSystem::from_1900, "2024-01-01 18:00:00"},  // keep the clock
      {45292.5, DateTimeKind::date_time, DateSystem::from_1900, "2024-01-01 12:00:00"},
      {45292, DateTimeKind::date_time, DateSystem::from_1900, "2024-01-01 00:00:00"},
      {0.5, DateTimeKind::time, DateSystem::from_1900, "12:00:00"},
      {0.999999999, DateTimeKind::time, DateSystem::from_1900, "1900-01-01 00:00:00"},  // rounds up to midnight
      {0.25 + 1.0 / 86400, DateTimeKind::time, DateSystem::from_1900, "06:00:01"},
      {45292.25, DateTimeKind::time, DateSystem::from_1900, "2024-01-01 06:00:00"},
      {1.5, DateTimeKind::duration, DateSystem::from_1900, "36:00:00"},
      {5000.0 + 61.0 / 86400, DateTimeKind::duration, DateSystem::from_1900, "120000:01:01"},
      {0.0, DateTimeKind::duration, DateSystem::from_1900, "00:00:00"},
      {2958465, DateTimeKind::date, DateSystem::from_1900, "9999-12-31"},
      {2958465, DateTimeKind::date, DateSystem::from_1904, "10004-01-01"},
      {3.5 / 24, DateTimeKind::time, DateSystem::from_1900, "03:30:00"},
      {-1, DateTimeKind::date, DateSystem::from_1900, "-1"},
      {3e6, DateTimeKind::date, DateSystem::from_1900, "3000000"},
      {45292, DateTimeKind::none, DateSystem::from_1900, "45292"},
  };
  for (const auto& c : cases) {
    // Serial 45292 occurs with three kinds, so the expected text tells those rows apart in a
    // failure message.
    EXPECT_EQ(date_time_text(c.serial, c.kind, c.system), c.expected) << c.serial;
  }
}

}  // namespace
}  // namespace vellumor::cell_text
