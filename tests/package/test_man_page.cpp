/*
 * Checks the roff text escaping and then the whole generated manual page for the extract command.
 * The second test builds its expected strings with roff_text, so it relies on the escaping that
 * the first one pins down with literal cases.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/cli_options.h"
#include "cli/man_page.h"
#include "config.h"

namespace vellumor::cli {
namespace {

TEST(ManPage, RoffText) {
  struct Case {
    std::string text;
    std::string roff;
  };
  // Valid UTF-8 beyond ASCII becomes a code point escape: C3 AF gives 00EF. Malformed bytes become
  // FFFD. In FF C3 ( the stray FF and the unfinished C3 give one each and the bracket survives,
  // while the encoded surrogate ED A0 80 gives a single one.
  const std::vector<Case> cases{
      {"implies --ocr", "implies \\-\\-ocr"},
      {"-j", "\\-j"},
      {"(default: --jobs 1)", "(default: \\-\\-jobs 1)"},
      // Hyphens inside words and a dash between spaces stay hyphens.
      {"Word 97-2003, macro-enabled", "Word 97-2003, macro-enabled"},
      {"a - b", "a - b"},
      // roff fills the lines itself.
      {"(default:\neng; for", "(default: eng; for"},
      {"a\\b", "a\\eb"},
      // A leading dot or apostrophe would start a request.
      {".docm, .dotx", "\\&.docm, .dotx"},
      {"'+' joins", "\\&'+' joins"},
      {"x .y 'z'", "x .y 'z'"},
      {"na\xC3\xAFve", "na\\[u00EF]ve"},
      {"\xF0\x9F\x93\x84 page", "\\[u1F4C4] page"},
      {"cut \xC3", "cut \\[uFFFD]"},
      {"\xFF\xC3(", "\\[uFFFD]\\[uFFFD]("},
      {"\xED\xA0\x80", "\\[uFFFD]"},
  };
  for (const Case& c : cases) EXPECT_EQ(roff_text(c.text), c.roff) << c.text;
}

TEST(ManPage, EveryOptionOfTheTable) {
  const std::string page = extract_man_page();
  EXPECT_TRUE(page.starts_with(".TH VELLUMOR\\-EXTRACT 1 \"\" \"Vellumor " + std::string(config::APP_VERSION) + "\""))
      << page.substr(0, 80);
  for (const std::string& name : {std::string("--help"), std::string("--version")}) {
    EXPECT_NE(page.find("\\fB" + roff_text(name) + "\\fR"), std::string::npos) << name;
  }
  for (const OptionRow& row : extract_option_rows()) {
    std::string tag = "\\fB" + roff_text(row.long_name) + "\\fR";
    if (!row.short_name.empty()) tag = "\\fB" + roff_text(row.short_name) + "\\fR, " + tag;
    // The escaped space is unbreakable, which keeps an option and its value on one output line.
    if (!row.value_name.empty()) tag += "\\ \\fI" + row.value_name + "\\fR";
    EXPECT_NE(page.find(".TP\n" + tag + "\n" + roff_text(row.help) + "\n"), std::string::npos) << row.long_name;
    EXPECT_NE(page.find("[\\fB" + roff_text(row.long_name) + "\\fR"), std::string::npos)
        << row.long_name << " is in the synopsis";
  }

  // Every request line is one of the man macros the page means to use: no text became one.
  const std::set<std::string> macros{".TH", ".nh", ".ad", ".SH", ".TP", ".PP", ".B", ".I", ".BR", ".IR"};
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with('.') || line.starts_with('\'')) {
      // For a macro without arguments, such as .nh, find returns npos and substr yields the whole
      // line.
      EXPECT_TRUE(macros.contains(line.substr(0, line.find(' ')))) << line;
    }
  }
}

}  // namespace
}  // namespace vellumor::cli
