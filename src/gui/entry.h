#pragma once
// The program entry of the window application: command line, logging, banner, the window.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gui/web_window.h"

namespace vellumor::gui {

struct EntryArguments {
  bool dev = false;
  bool help = false;
  bool version = false;
  // As given; the window opens on the first. A desktop launcher hands over every folder the
  // user chose, and one window shows one folder.
  std::vector<std::string> folders;
  std::string error;  // non-empty for a refused argument
};

EntryArguments parse_entry_arguments(const std::vector<std::string>& arguments);
std::string entry_usage();
std::string entry_help();
// "vellumor 1.0.0"
std::string entry_version();

using PlatformFactory = std::function<std::shared_ptr<WebviewPlatform>()>;

// Returns the exit status: 0 after the window has closed, 1 after a failure from start-up on,
// 2 for a refused argument (0 for help and the version). Help, the version and usage errors go to
// out / err before any logging; from then on every line is a log record on standard output.
int run_entry(const std::vector<std::string>& arguments, const PlatformFactory& make_platform, std::ostream& out,
              std::ostream& err);

// The second, plain entry: log to standard error, run the window, no banner or options. A
// failure is written to standard error (not logged) and gives status 1.
int run_window_only(const PlatformFactory& make_platform, std::ostream& err);

// A description of the failure's kind for the line under "Application error: ...".
std::string failure_trace(const std::exception& error);

}  // namespace vellumor::gui
