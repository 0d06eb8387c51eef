#pragma once
// The command's options: one table gives the parser, the usage line and the help.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "run/run_request.h"

namespace vellumor::cli {

struct ExtractOptions {
  // The run's choices go straight into the request the command hands to the run.
  RunRequest request;
  bool verbose = false;
  // --shard as given ("2/3" or "auto") and --shards; read into request.shard once all are parsed.
  std::string shard;
  std::optional<int> shards;
  // --merge-reports: the output folder whose report parts are merged; no run is made.
  std::optional<std::filesystem::path> merge_reports;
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
// The two rows the parser answers before any other, outside the table (no take).
const OptionRow& help_row();
const OptionRow& version_row();

struct ParsedArguments {
  std::optional<ExtractOptions> options;  // empty for --help, --version and for an error
  bool help = false;
  bool version = false;
  std::string error;  // non-empty for bad usage
};

ParsedArguments parse_extract_arguments(const std::vector<std::string>& arguments);
std::string extract_usage();
std::string extract_help();
// "vellumor-extract 1.0.0"
std::string extract_version();

}  // namespace vellumor::cli
