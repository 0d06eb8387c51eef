#pragma once
// Text that arrives from the network (a manifest's fields, a server's answer, an error that
// quotes either) goes into the log through log_safe, so that it can never start a log line of its
// own or send the terminal a control sequence. It lives in core, beside the escaping of the
// extraction's own names and messages.

#include "core/line_text.h"

namespace vellumor::services {

using text::log_safe;

}  // namespace vellumor::services
