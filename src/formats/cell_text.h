#pragma once
// How spreadsheet values become CSV field text, for every reader alike: nothing a user can see in
// the cell is lost, and nothing is invented (a text "NA" stays "NA", never an empty field).

#include <cstdint>
#include <string>
#include <string_view>

namespace vellumor::cell_text {

// Serial day numbers count from 1899-12-31 (with Excel's fictional 1900-02-29) or from 1904-01-01.
enum class DateSystem { from_1900, from_1904 };

// What a number format shows of a serial date-time value.
enum class DateTimeKind {
  none,       // an ordinary number
  date,       // day, month or year, no clock
  time,       // a clock time of day
  date_time,  // both
  duration,   // elapsed time ([h]:mm:ss): hours keep counting past 24
};

// The shortest text that reads back as the same double; integral values without ".0";
// plain digits for ordinary magnitudes, an exponent only for the very large and very small.
std::string number_text(double value);

// The built-in number formats that show dates or times (14-22, 45-47).
DateTimeKind builtin_format_kind(int format_id);

// A custom format code's kind, judged by its d/m/y/h/s letters outside quotes, brackets and
// escapes; an elapsed-time bracket ([h], [mm], [ss]) makes it a duration.
DateTimeKind format_code_kind(std::string_view format_code);

// ISO 8601: "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" when a clock time is shown or the date carries
// one, "HH:MM:SS" for a pure time of day, "H:MM:SS" with total hours for a duration. A value no
// calendar date can show (negative, past 9999) falls back to number_text.
std::string date_time_text(double serial, DateTimeKind kind, DateSystem system);

inline std::string boolean_text(bool value) { return value ? "TRUE" : "FALSE"; }

// The text a spreadsheet shows for an error value that a binary workbook stores as its code
// (0x07 is "#DIV/0!", 0x2A "#N/A"); empty for a code no spreadsheet defines.
std::string_view error_code_text(std::uint8_t code);

}  // namespace vellumor::cell_text
