#pragma once
// The command's options: one table gives the parser, the usage line and the help.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config.h"

namespace vellumor::cli {

struct ExtractOptions {
  std::filesystem::path folder;
  std::optional<std::filesystem::path> output;
  bool slide_images = false;
  bool verbose = false;
  // Documents extracted at once; 0: one per core.
  int jobs = 0;
  config::FormatChoice formats = config::FormatChoice::standard;
};

// One option of the command. A switch has no value_name.
struct OptionRow {
  std::string short_name;  // "-o", or empty
  std::string long_name;   // "--output"
  std::string value_name;  // "DIR", or empty for a switch
  std::string help;        // lines joined by '\n'
  // Takes the option's value (empty for a switch) into the options; returns why the value is
  // refused, or empty when it is taken.
  std::string (*take)(ExtractOptions& options, const std::string& value);
};

// In the order the help lists them; --help itself is handled before any other.
const std::vector<OptionRow>& extract_option_rows();

struct ParsedArguments {
  std::optional<ExtractOptions> options;  // empty for --help and for an error
  bool help = false;
  std::string error;  // non-empty for bad usage
};

ParsedArguments parse_extract_arguments(const std::vector<std::string>& arguments);
std::string extract_usage();
std::string extract_help();

}  // namespace vellumor::cli
