#pragma once
// Text that arrives from the network (a manifest's fields, a server's answer, an error that
// quotes either) goes into the log through this, so that it can never start a log line of its
// own or send the terminal a control sequence.

#include <string>
#include <string_view>

namespace vellumor::services {

// The text with line feed, carriage return and tab as \n, \r and \t, every other control
// character (C0, DEL) and every byte that is not part of well-formed UTF-8 as \xNN, C1 controls
// as \u0080 to \u009F, and the Unicode line and paragraph separators as \u2028 and \u2029. A
// backslash stays as it is: the log is read by people, and local paths may hold one.
std::string log_safe(std::string_view text);

}  // namespace vellumor::services
