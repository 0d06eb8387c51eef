#include "formats/cell_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace vellumor::cell_text {

std::string number_text(double value) {
  if (value == 0.0) return "0";  // also turns -0 into 0, as a spreadsheet shows it
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "INF" : "-INF");
  const double magnitude = std::fabs(value);
  // Fixed notation from a millionth up to 10^15 (spreadsheets keep 15 significant digits, so that
  // covers every ordinary amount); outside it the digits would be mostly padding zeros.
  const bool ordinary = magnitude >= 1e-6 && magnitude < 1e15;
  std::array<char, 400> buffer{};
  const auto format = ordinary ? std::chars_format::fixed : std::chars_format::scientific;
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
  if (error != std::errc{}) return "NaN";
  return std::string(buffer.data(), end);
}

DateTimeKind builtin_format_kind(int format_id) {
  if (format_id >= 14 && format_id <= 17) return DateTimeKind::date;
  if (format_id >= 18 && format_id <= 21) return DateTimeKind::time;
  if (format_id == 22) return DateTimeKind::date_time;
  if (format_id == 45 || format_id == 47) return DateTimeKind::time;
  if (format_id == 46) return DateTimeKind::duration;
  return DateTimeKind::none;
}

static char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

static bool is_elapsed_bracket(std::string_view inside) {
  if (inside.empty()) return false;
  const char first = lower_ascii(inside.front());
  if (first != 'h' && first != 'm' && first != 's') return false;
  for (char c : inside) {
    if (lower_ascii(c) != first) return false;
  }
  return true;
}

DateTimeKind format_code_kind(std::string_view code) {
  bool has_year_or_day = false;
  bool has_month_or_minute = false;
  bool has_clock = false;
  bool elapsed = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = lower_ascii(code[i]);
    if (c == '"') {
      const auto close = code.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '[') {
      const auto close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      if (is_elapsed_bracket(code.substr(i + 1, close - i - 1))) elapsed = true;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is literal text, a spacer width or a fill character
    } else if (c == 'y' || c == 'd') {
      has_year_or_day = true;
    } else if (c == 'h' || c == 's') {
      has_clock = true;
    } else if (c == 'm') {
      has_month_or_minute = true;
    }
  }
  if (elapsed) return DateTimeKind::duration;
  // "m" is a minute beside an hour or a second ("h:mm", "mm:ss") and a month otherwise ("mmm-yy").
  const bool has_date = has_year_or_day || (has_month_or_minute && !has_clock);
  if (has_date && has_clock) return DateTimeKind::date_time;
  if (has_clock) return DateTimeKind::time;
  if (has_date) return DateTimeKind::date;
  return DateTimeKind::none;
}

namespace {

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned mp = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2), month, day};
}

// Digits zero-padded to a width, written by hand: through the C library's formatter a date cell
// costs more than all the rest of reading it.
char* put_padded(char* out, std::uint64_t value, std::size_t width) {
  char digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (; width > count; --width) *out++ = '0';
  while (count > 0) *out++ = digits[--count];
  return out;
}

constexpr std::int64_t kDays1899_12_30 = -25569;  // relative to 1970-01-01
constexpr std::int64_t kDays1904_01_01 = -24107;
constexpr double kLastSerial = 2958465.0;  // 9999-12-31 in the 1900 system

std::string date_text(std::int64_t serial_day, DateSystem system) {
  CivilDate date{};
  if (system == DateSystem::from_1904) {
    date = civil_from_days(kDays1904_01_01 + serial_day);
  } else if (serial_day == 60) {
    // Excel keeps Lotus 1-2-3's 29 February 1900, a day no calendar has; show it as Excel does.
    return "1900-02-29";
  } else {
    // Serials before the fictional day count from 1899-12-31, later ones from 1899-12-30.
    date = civil_from_days(kDays1899_12_30 + serial_day + (serial_day < 60 ? 1 : 0));
  }
  char text[48];
  char* end = put_padded(text, static_cast<std::uint64_t>(date.year), 4);
  *end++ = '-';
  end = put_padded(end, date.month, 2);
  *end++ = '-';
  end = put_padded(end, date.day, 2);
  return std::string(text, end);
}

std::string clock_text(std::int64_t hours, std::int64_t seconds_in_hour) {
  char text[64];
  char* end = put_padded(text, static_cast<std::uint64_t>(hours), 2);
  *end++ = ':';
  end = put_padded(end, static_cast<std::uint64_t>(seconds_in_hour / 60), 2);
  *end++ = ':';
  end = put_padded(end, static_cast<std::uint64_t>(seconds_in_hour % 60), 2);
  return std::string(text, end);
}

}  // namespace

std::string date_time_text(double serial, DateTimeKind kind, DateSystem system) {
  if (kind == DateTimeKind::none || !std::isfinite(serial) || serial < 0.0 || serial >= kLastSerial + 1.0) {
    return number_text(serial);
  }
  const auto total_seconds = static_cast<std::int64_t>(std::llround(serial * 86400.0));
  if (kind == DateTimeKind::duration) {
    return clock_text(total_seconds / 3600, total_seconds % 3600);
  }
  const std::int64_t day = total_seconds / 86400;
  const std::int64_t second_of_day = total_seconds % 86400;
  const std::string clock = clock_text(second_of_day / 3600, second_of_day % 3600);
  if (kind == DateTimeKind::time && day == 0) return clock;
  if (kind == DateTimeKind::date && second_of_day == 0) return date_text(day, system);
  return date_text(day, system) + " " + clock;
}

std::string_view error_code_text(std::uint8_t code) {
  switch (code) {
    case 0x00:
      return "#NULL!";
    case 0x07:
      return "#DIV/0!";
    case 0x0F:
      return "#VALUE!";
    case 0x17:
      return "#REF!";
    case 0x1D:
      return "#NAME?";
    case 0x24:
      return "#NUM!";
    case 0x2A:
      return "#N/A";
    case 0x2B:
      return "#GETTING_DATA";
    default:
      return {};
  }
}

}  // namespace vellumor::cell_text
