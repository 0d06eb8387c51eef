#pragma once
// Document names that would write a line of their own, or send a terminal a sequence, wherever a
// line shows a name; and what every such line shows instead. Each is a name a Linux folder can
// hold. The last ones forge nothing and are shown as they are.

#include <string>
#include <vector>

namespace vellumor::testing {

struct ForgingName {
  const char* what;
  std::string name;
  std::string shown;
};

inline const std::vector<ForgingName>& forging_names() {
  static const std::vector<ForgingName> names = {
      {"a line feed starting a fake entry", "a\n\u2713 totally_fine.pdf\n  Files extracted: 9.pdf",
       "a\\n\u2713 totally_fine.pdf\\n  Files extracted: 9.pdf"},
      {"a carriage return", "a\rEND OF REPORT.pdf", "a\\rEND OF REPORT.pdf"},
      {"a fake log line", "b\n2025-01-01 00:00:00,000 - x - ERROR - fake.pdf",
       "b\\n2025-01-01 00:00:00,000 - x - ERROR - fake.pdf"},
      {"erase the screen", "c\x1b[2J.pdf", "c\\x1b[2J.pdf"},
      {"a terminal title", "d\x1b]0;owned\x07.pdf", "d\\x1b]0;owned\\x07.pdf"},
      {"a tab and DEL", "e\tf\x7f.pdf", "e\\tf\\x7f.pdf"},
      {"C1 controls: CSI, NEL", "g\xC2\x9B" "2J\xC2\x85.pdf", "g\\u009b2J\\u0085.pdf"},
      {"the line and paragraph separators", "h\xE2\x80\xA8i\xE2\x80\xA9.pdf", "h\\u2028i\\u2029.pdf"},
      {"a stray C1 byte", "j\x9b" "2J.pdf", "j\\x9b2J.pdf"},
      {"Latin-1, not UTF-8", "caf\xE9 \xFF.pdf", "caf\xE9 \xFF.pdf"},
      {"UTF-8, a backslash, a no-break space", "r\xC3\xA9sum\xC3\xA9 a\\nb\xC2\xA0\xF0\x9F\x93\x84.pdf",
       "r\xC3\xA9sum\xC3\xA9 a\\nb\xC2\xA0\xF0\x9F\x93\x84.pdf"},
  };
  return names;
}

}  // namespace vellumor::testing
