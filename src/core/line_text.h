#pragma once
// Names and messages put on a line of their own kind: a report line, a log line, the progress on
// standard error, the command's own lines. A name may hold any byte but '/' and NUL, so without
// this a document called "x\n✓ fine.pdf" writes a line the run never wrote, and one holding
// ESC[2J clears the terminal that shows it.
//
// Both escape the same characters: line feed, carriage return and tab as \n, \r and \t, every
// other C0 control and DEL as \xNN, the C1 controls (U+0080 to U+009F, which a terminal obeys as
// it does ESC sequences) and the line and paragraph separators (U+2028, U+2029) as \uNNNN. A
// backslash stays as it is: the lines are read by people, and Windows paths are full of them.
// A text with none of these comes back unchanged.

#include <string>
#include <string_view>

namespace vellumor::text {

// For text from outside the machine (a server's answer, a manifest's fields): every byte that is
// not part of well-formed UTF-8 is escaped too, as \xNN.
std::string log_safe(std::string_view text);

// For a name or a message of this machine. Bytes that are not well-formed UTF-8 stay as they are,
// as the run always wrote them (a name from a file system in a legacy encoding reads right in
// that encoding), except a stray byte from 0x80 to 0x9F, which a terminal that reads bytes as
// Latin-1 obeys as a C1 control: that one is escaped as \xNN.
std::string line_safe(std::string_view text);

}  // namespace vellumor::text
