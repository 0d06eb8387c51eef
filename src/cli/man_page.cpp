/*
 * Builds the manual page as one roff string, section by section, from literal text, the option
 * rows, the exit constants and config values. Plain text passes through roff_text, which escapes
 * it, and small helpers wrap the result in font changes and macros. Literals that already hold
 * roff are appended directly: passing them through roff_text would print their backslashes.
 */
#include "cli/man_page.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "cli/cli_options.h"
#include "cli/extract_command.h"
#include "config.h"

namespace vellumor::cli {
namespace {

// A hyphen after one of these can begin an option name; one inside a word, as in "re-read",
// cannot.
bool starts_word(char before) { return before == ' ' || before == '(' || before == '[' || before == '\n'; }

bool is_name_character(char c) {
  return c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The code point of the UTF-8 sequence at text[i] and its length; U+FFFD for a broken one.
std::pair<char32_t, std::size_t> decode_utf8(std::string_view text, std::size_t i) {
  const auto lead = static_cast<std::uint8_t>(text[i]);
  std::size_t length = 0;
  char32_t code_point = 0;
  if (lead >= 0xF0 && lead < 0xF5) {
    length = 4;
    code_point = lead & 0x07u;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
    code_point = lead & 0x0Fu;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else {
    // Reached by stray continuation bytes and by leads that no valid sequence uses (C0, C1, F5 and
    // up). A length of 1 keeps the caller's loop moving.
    return {U'\uFFFD', 1};
  }
  if (i + length > text.size()) return {U'\uFFFD', 1};
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[i + k]);
    // Only the bytes before the bad one are consumed, so the bad one is read afresh: E2 82 41
    // gives U+FFFD with length 2, and the 'A' survives.
    if ((next & 0xC0u) != 0x80u) return {U'\uFFFD', k};
    // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0xC0 | 0x29 = 0xE9.
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  // Overlong forms, surrogates and values past Unicode name no character.
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by sequence length. E0 80 80 decodes to 0, below 0x800, and is refused as
  // overlong; F4 90 80 80 gives 0x110000, past the last code point.
  if (code_point < kShortest[length] || (code_point >= 0xD800 && code_point < 0xE000) || code_point > 0x10FFFF) {
    return {U'\uFFFD', length};
  }
  return {code_point, length};
}

std::string code_point_name(char32_t code_point) {
  char name[16];
  // Pads to at least four digits: 0xE9 becomes \[u00E9], 0x1F600 becomes \[u1F600]. The longest
  // name, for 10FFFF, fits the buffer with its terminator.
  std::snprintf(name, sizeof name, "\\[u%04X]", static_cast<unsigned>(code_point));
  return name;
}

// The text is escaped before the font changes are added; the other way round, roff_text would turn
// "\fB" into printed characters.
std::string bold(std::string_view text) { return "\\fB" + roff_text(text) + "\\fR"; }
std::string italic(std::string_view text) { return "\\fI" + roff_text(text) + "\\fR"; }

// "-o, --output DIR", its value name kept on the same line as the option's name.
std::string option_names(const OptionRow& row) {
  std::string names = row.short_name.empty() ? bold(row.long_name) : bold(row.short_name) + ", " + bold(row.long_name);
  if (!row.value_name.empty()) names += "\\ " + italic(row.value_name);
  return names;
}

std::string synopsis_entry(const std::string& name, const std::string& value_name) {
  return "[" + bold(name) + (value_name.empty() ? "" : "\\ " + italic(value_name)) + "]\n";
}

// .TP takes the next input line as the tag and what follows as the indented body, so the names
// must stay on one line.
std::string option_entry(const OptionRow& row) { return ".TP\n" + option_names(row) + "\n" + roff_text(row.help) + "\n"; }

std::string exit_status_entry(int status, std::string_view meaning) {
  return ".TP\n.B " + std::to_string(status) + "\n" + roff_text(meaning) + "\n";
}


}  // namespace

std::string roff_text(std::string_view text) {
  std::string out;
  bool in_option_name = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '-') {
      const char before = i == 0 ? ' ' : text[i - 1];
      // Looks at the input, not at the output, so a hyphen after a line break still counts as
      // starting a word. In "--all-formats" the first two hyphens become "\-" and the inner one
      // stays "-"; a lone " - " also stays as it is.
      const bool starts_name = starts_word(before) && i + 1 < text.size() && is_name_character(text[i + 1]);
      in_option_name = (in_option_name && before == '-') || starts_name;
      out += in_option_name ? "\\-" : "-";
      ++i;
      continue;
    }
    // Any other character ends the run of leading hyphens.
    in_option_name = false;
    if (static_cast<std::uint8_t>(c) >= 0x80) {
      const auto [code_point, length] = decode_utf8(text, i);
      out += code_point_name(code_point);
      i += length;
      continue;
    }
    if (c == '\\') {
      out += "\\e";
    } else if (c == '\n') {
      out += ' ';
    } else {
      // Line breaks become spaces, so only the first character of the result can land at the start
      // of a roff line. "\&" prints nothing but stops roff from seeing a request there.
      if ((c == '.' || c == '\'') && out.empty()) out += "\\&";
      out += c;
    }
    ++i;
  }
  return out;
}

std::string extract_man_page() {
  std::string page;
  page += ".TH VELLUMOR\\-EXTRACT 1 \"\" \"" + std::string(config::APP_NAME) + " " + std::string(config::APP_VERSION) +
          "\" \"User Commands\"\n";
  // Option names are copied from the page whole: no word is broken at a line's end, and the lines
  // are not stretched to the margin around them.
  page += ".nh\n.ad l\n";
  page += ".SH NAME\n";
  page += "vellumor\\-extract \\- extract the text, tables and images of a folder's office documents\n";

  page += ".SH SYNOPSIS\n";
  page += ".B vellumor\\-extract\n";
  page += synopsis_entry(help_row().short_name, "") + synopsis_entry(version_row().long_name, "");
  for (const OptionRow& row : extract_option_rows()) page += synopsis_entry(row.long_name, row.value_name);
  page += italic("FOLDER") + "\n";

  page += ".SH DESCRIPTION\n";
  // .IR alternates italic and roman without a space between its arguments, so the full stop
  // follows the file name directly in roman type.
  page += ".B vellumor\\-extract\n"
          "walks\n.I FOLDER\n"
          "and finds the PDF, Word (.docx), Excel (.xlsx, .xls) and PowerPoint (.pptx) documents in it.\n"
          "Into an output folder that mirrors the folder's tree it writes a text file for each PDF, Word\n"
          "and PowerPoint document, with the pictures they hold, a CSV file for each sheet of a workbook\n"
          "that is not empty, and a report of the run,\n"
          ".IR EXTRACTION_REPORT.txt .\n"
          ".PP\n";
  // The limit comes from the config constant, so the page follows a change to it.
  page += roff_text("Documents are read in worker processes; a reader that crashes on a document, or makes no "
                    "progress on it for " +
                    std::to_string(config::DOCUMENT_NO_PROGRESS_SECONDS) +
                    " seconds, fails that document only. Progress and log lines go to standard error; the "
                    "summary and the report's path go to standard output. Ctrl-C once skips the remaining "
                    "documents and still writes the report; a second Ctrl-C, or SIGTERM, cancels without a "
                    "report.") +
          "\n";

  page += ".SH OPTIONS\n";
  page += ".TP\n" + italic("FOLDER") + "\n" +
          roff_text("the folder to read; the output folder is beside it unless --output names another") + "\n";
  page += option_entry(help_row()) + option_entry(version_row());
  for (const OptionRow& row : extract_option_rows()) page += option_entry(row);

  page += ".SH EXIT STATUS\n";
  // The numbers are the constants run_extract_command returns, but the meanings are written by
  // hand and need updating when a status gains a new use.
  page += exit_status_entry(EXIT_ALL_EXTRACTED, "every document was extracted");
  page += exit_status_entry(EXIT_SOME_FAILED, "a document failed, the run was skipped or could not finish");
  page += exit_status_entry(EXIT_USAGE, "bad usage or a missing folder");
  page += exit_status_entry(EXIT_CANCELLED, "cancelled");

  page += ".SH SEE ALSO\n";
  page += ".BR vellumor (1)\n";
  return page;
}

}  // namespace vellumor::cli
