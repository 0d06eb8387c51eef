#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "extractors/registry.h"

namespace vellumor::cli {

inline constexpr int EXIT_ALL_EXTRACTED = 0;
inline constexpr int EXIT_SOME_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_CANCELLED = 130;

struct Terminal {
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;
  std::size_t width = 100;
};


// The whole headless command: arguments in, exit status out. Installs the Ctrl-C handling.
// Tests may hand in their own extractors; the program uses the product's list, and extracts in
// worker processes of its own (in_workers), which can only build the product's list.
int run_extract_command(const std::vector<std::string>& arguments, Terminal terminal,
                        const ExtractorFactory& extractors = make_extractors, bool in_workers = false);

}  // namespace vellumor::cli
