#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vellumor::cli {

struct ExtractOptions {
  std::filesystem::path folder;
  std::optional<std::filesystem::path> output;
  bool slide_images = false;
  bool verbose = false;
  // Documents extracted at once; 0: one per core.
  int jobs = 0;
};

struct ParsedArguments {
  std::optional<ExtractOptions> options;  // empty for --help and for an error
  bool help = false;
  std::string error;  // non-empty for bad usage
};

ParsedArguments parse_extract_arguments(const std::vector<std::string>& arguments);
std::string extract_usage();
std::string extract_help();

}  // namespace vellumor::cli
