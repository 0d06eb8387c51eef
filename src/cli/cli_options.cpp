#include "cli/cli_options.h"

#include "config.h"

namespace vellumor::cli {

std::string extract_usage() {
  return "usage: vellumor-extract [-h] [--output DIR] [--slide-images] [--jobs N] [--verbose] FOLDER\n";
}

std::string extract_help() {
  return extract_usage() + "\n" + std::string(config::APP_NAME) +
         " - extract text, tables and images from the office documents of a folder\n"
         "\n"
         "positional arguments:\n"
         "  FOLDER              folder to scan for .pdf, .docx, .xlsx, .xls and .pptx documents\n"
         "\n"
         "options:\n"
         "  -h, --help          show this help message and exit\n"
         "  -o, --output DIR    output folder (default: FOLDER followed by \"" +
         std::string(config::DEFAULT_OUTPUT_SUFFIX) + "\")\n" +
         "  --slide-images      render one PNG per PowerPoint slide (needs LibreOffice)\n"
         "  -j, --jobs N        extract N documents at once (default: one per core)\n"
         "  -v, --verbose       log INFO lines too (default: warnings and errors only)\n"
         "\n"
         "Ctrl-C once skips the remaining documents and still writes the report;\n"
         "Ctrl-C twice cancels without a report.\n"
         "\n"
         "exit status: 0 every document extracted, 1 a document failed, the run was skipped or\n"
         "could not finish, 2 bad usage or missing folder, 130 cancelled.\n";
}

ParsedArguments parse_extract_arguments(const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  ExtractOptions options;
  std::vector<std::string> positional;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || argument == "-" || !argument.starts_with('-')) {
      positional.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "-h" || argument == "--help") {
      parsed.help = true;
      return parsed;
    } else if (argument == "--slide-images") {
      options.slide_images = true;
    } else if (argument == "-v" || argument == "--verbose") {
      options.verbose = true;
    } else if (argument == "-o" || argument == "--output") {
      if (i + 1 >= arguments.size()) {
        parsed.error = "argument " + argument + ": expected one argument";
        return parsed;
      }
      options.output = arguments[++i];
    } else if (argument == "-j" || argument == "--jobs" || argument.starts_with("--jobs=")) {
      std::string value;
      if (argument.starts_with("--jobs=")) {
        value = argument.substr(7);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      }
      if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(value) < 1) {
        parsed.error = "argument --jobs: expected a whole number of at least 1";
        return parsed;
      }
      options.jobs = std::stoi(value);
    } else if (argument.starts_with("--output=")) {
      options.output = argument.substr(9);
    } else {
      parsed.error = "unrecognized arguments: " + argument;
      return parsed;
    }
  }
  if (positional.empty()) {
    parsed.error = "the following arguments are required: FOLDER";
  } else if (positional.size() > 1) {
    parsed.error = "unrecognized arguments: " + positional[1];
  } else if (options.output && options.output->empty()) {
    parsed.error = "argument --output: the output folder must not be empty";
  } else {
    options.folder = positional.front();
    parsed.options = std::move(options);
  }
  return parsed;
}

}  // namespace vellumor::cli
