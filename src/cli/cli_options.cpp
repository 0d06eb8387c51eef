/*
 * Turns the arguments of vellumor-extract into an ExtractOptions, or into a help, version or error
 * result, and builds the usage and help texts from the same table of options.
 * parse_extract_arguments looks each option up in extract_option_rows and calls the row's take
 * function, which stores the value and returns an empty string, or returns the reason for refusing
 * it. Whatever depends on several options, such as the shard or whether a FOLDER is needed, is
 * settled after the loop, so options may come in any order. One new row is enough to have an
 * option parsed, listed and explained.
 */
#include "cli/cli_options.h"

#include <cstdlib>
#include <stdexcept>

namespace vellumor::cli {
namespace {

// Width of the names column, indent included. Names of up to 18 characters share a line with their
// help: 2 for the indent, 18, and at least 2 spaces between.
constexpr std::size_t kHelpColumn = 22;

// A switch that turns one of the request's choices on.
template <bool RunRequest::*choice>
std::string switch_on(ExtractOptions& options, const std::string&) {
  // The member is a template argument, so each instantiation is a plain function that fits a row's
  // take field. The value is ignored, because a switch has none.
  options.request.*choice = true;
  return {};
}

std::string take_output(ExtractOptions& options, const std::string& value) {
  if (value.empty()) return "the output folder must not be empty";
  options.request.output_folder = value;
  return {};
}

// The checks run in this order because std::stoi throws on text that is no number and on overflow:
// at most four digits reach it, so 9999 is the largest count. Signs are refused as non-digits, "0"
// by the last test, and "08" is read as 8.
std::string take_jobs(ExtractOptions& options, const std::string& value) {
  if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(value) < 1) {
    return "expected a whole number of at least 1";
  }
  options.request.jobs = std::stoi(value);
  return {};
}

// Checked for its form here; whether the languages are installed is checked as the run starts.
std::string take_ocr_languages(ExtractOptions& options, const std::string& value) {
  if (value.empty()) return "expected Tesseract language names, such as eng or eng+deu";
  // Set here so that naming languages is enough, with or without --ocr and in either order.
  options.request.ocr = true;
  options.request.ocr_languages = value;
  return {};
}

// Read once every option is known (resolve_shard): "auto" needs --shards, which may come later.
std::string take_shard(ExtractOptions& options, const std::string& value) {
  if (value.empty()) return "expected I/N (shard I of N, from 1), or auto";
  options.shard = value;
  return {};
}

std::string take_shards(ExtractOptions& options, const std::string& value) {
  try {
    // Shard 1 stands in so that parse_shard can read the count: "4" is parsed as "1/4". Both
    // options thus share one set of limits.
    options.shards = parse_shard("1/" + value).count;
  } catch (const std::invalid_argument&) {
    return "expected a whole number from 1 to " + std::to_string(kMostShards);
  }
  return {};
}

std::string take_merge_reports(ExtractOptions& options, const std::string& value) {
  if (value.empty()) return "the output folder must not be empty";
  options.merge_reports = value;
  return {};
}

// --shard and --shards together; "auto" reads the scheduler's environment.
std::string resolve_shard(ExtractOptions& options) {
  // Without --shard the request's shard stays unset, and a lone --shards is an error rather than
  // being ignored.
  if (options.shard.empty()) return options.shards ? "argument --shards: only with --shard auto" : "";
  try {
    if (options.shard == "auto") {
      options.request.shard = shard_from_environment([](const char* name) { return std::getenv(name); }, options.shards);
    } else {
      options.request.shard = parse_shard(options.shard);
      // With an explicit shard, --shards may only confirm the count: 2/4 goes with --shards 4 and
      // is refused with --shards 8.
      if (options.shards && *options.shards != options.request.shard->count) {
        return "argument --shards: differs from --shard " + options.shard;
      }
    }
  } catch (const std::invalid_argument& error) {
    return std::string("argument --shard: ") + error.what();
  }
  return {};
}


// Gives "-o, --output DIR" for a row with all three names, and just "--ocr" for one with a long
// name only.
std::string names_of(const OptionRow& row) {
  std::string names = row.short_name.empty() ? row.long_name : row.short_name + ", " + row.long_name;
  if (!row.value_name.empty()) names += " " + row.value_name;
  return names;
}

// "  NAMES   help", the help's further lines under its first.
std::string help_entry(const std::string& names, const std::string& help) {
  std::string entry = "  " + names;
  // "  -o, --output DIR" has 18 characters and is padded to 22. "  --merge-reports OUTPUT" has 24,
  // so its help starts on the next line, indented to the same column.
  if (entry.size() + 2 > kHelpColumn) {
    entry += "\n" + std::string(kHelpColumn, ' ');
  } else {
    entry.resize(kHelpColumn, ' ');
  }
  for (const char c : help) {
    entry += c;
    if (c == '\n') entry += std::string(kHelpColumn, ' ');
  }
  return entry + "\n";
}

// The pointer leads into the static table and stays valid for the rest of the program. The help
// and version rows are not in that table, so the parser has to test for them itself.
const OptionRow* row_named(const std::string& name) {
  for (const OptionRow& row : extract_option_rows()) {
    if (name == row.long_name || (!row.short_name.empty() && name == row.short_name)) return &row;
  }
  return nullptr;
}

}  // namespace

// The take function is null here and in version_row: the parser answers both before it would call
// one, and they must stay out of extract_option_rows.
const OptionRow& help_row() {
  static const OptionRow row{"-h", "--help", "", "show this help message and exit", nullptr};
  return row;
}

const OptionRow& version_row() {
  static const OptionRow row{"", "--version", "", "show the version and exit", nullptr};
  return row;
}

// A row holds the short name, long name, value name, help and take function. An empty value name
// makes the option a switch, which takes no following argument and refuses "=value". The order of
// the rows is the order in the usage and help texts. A newline inside a help text is enough to
// break it, as help_entry adds the indent.
const std::vector<OptionRow>& extract_option_rows() {
  static const std::vector<OptionRow> rows{
      {"-o", "--output", "DIR",
       "output folder (default: FOLDER followed by \"" + std::string(config::DEFAULT_OUTPUT_SUFFIX) + "\")",
       take_output},
      {"", "--slide-images", "", "render one PNG per PowerPoint slide (needs LibreOffice)",
       switch_on<&RunRequest::slide_images>},
      {"", "--all-formats", "",
       "also read Word and PowerPoint 97-2003 files (.doc, .ppt) and the\n"
       "Open XML twins: macro-enabled files, templates and shows (.docm,\n"
       ".dotx, .dotm, .xlsm, .xltx, .xltm, .pptm, .potx, .ppsx)",
       [](ExtractOptions& options, const std::string&) {
         // Sets an enum value, which switch_on cannot do as it handles only bool members.
         options.request.formats = config::FormatChoice::all;
         return std::string();
       }},
      {"", "--ocr", "",
       "read the text of scanned pages (PDF pages with no text layer, and\n"
       "scans of text in Word and PowerPoint pictures) by OCR",
       switch_on<&RunRequest::ocr>},
      {"", "--ocr-lang", "LANGS",
       "the languages OCR reads, Tesseract's names joined by '+' (default:\n"
       "eng; for example eng+deu); implies --ocr",
       take_ocr_languages},
      {"", "--markdown", "",
       "also write each document as Markdown ({name}.md beside {name}.txt,\n"
       "one {workbook}.md per workbook): headings, lists, tables, emphasis,\n"
       "links and pictures kept",
       switch_on<&RunRequest::markdown>},
      {"", "--incremental", "",
       "skip the documents an earlier run into the same output folder\n"
       "extracted, unchanged since and with the same options (it keeps\n"
       "what it needs in OUTPUT/.vellumor/manifest.json); the outputs of\n"
       "documents gone from FOLDER are removed while still as written, unless\n"
       "more than half of them seem gone",
       switch_on<&RunRequest::incremental>},
      {"", "--shard", "I/N",
       "read only shard I of N of the folder's documents (split by a hash of\n"
       "their paths) and write the report's part I instead of the report;\n"
       "auto: from a Kubernetes Indexed Job (JOB_COMPLETION_INDEX, with\n"
       "--shards N) or a Slurm job array (SLURM_ARRAY_TASK_ID)",
       take_shard},
      {"", "--shards", "N", "the number of shards, for --shard auto in a Kubernetes Indexed Job", take_shards},
      {"", "--merge-reports", "OUTPUT",
       "write OUTPUT/EXTRACTION_REPORT.txt from the report parts of every\n"
       "shard, instead of extracting (no FOLDER)",
       take_merge_reports},
      {"-j", "--jobs", "N", "extract N documents at once (default: one per core)", take_jobs},
      {"-v", "--verbose", "", "log INFO lines too (default: warnings and errors only)",
       [](ExtractOptions& options, const std::string&) {
         // This flag belongs to ExtractOptions and not to its request, so switch_on, which takes a
         // RunRequest member, cannot reach it.
         options.verbose = true;
         return std::string();
       }},
  };
  return rows;
}

// Options appear by their long names, such as "[--output DIR]", except help, which is shown as
// "-h".
std::string extract_usage() {
  std::string usage = "usage: vellumor-extract [" + help_row().short_name + "] [" + version_row().long_name + "]";
  for (const OptionRow& row : extract_option_rows()) {
    usage += " [" + row.long_name + (row.value_name.empty() ? "" : " " + row.value_name) + "]";
  }
  return usage + " FOLDER\n";
}

std::string extract_help() {
  std::string help = extract_usage() + "\n" + std::string(config::APP_NAME) +
                     " - extract text, tables and images from the office documents of a folder\n"
                     "\n"
                     "positional arguments:\n" +
                     help_entry("FOLDER", "folder to scan for .pdf, .docx, .xlsx, .xls and .pptx documents") +
                     "\n"
                     "options:\n" +
                     help_entry(names_of(help_row()), help_row().help) + help_entry(names_of(version_row()), version_row().help);
  for (const OptionRow& row : extract_option_rows()) help += help_entry(names_of(row), row.help);
  return help +
         "\n"
         "Ctrl-C once skips the remaining documents and still writes the report;\n"
         "Ctrl-C twice cancels without a report.\n"
         "\n"
         "exit status: 0 every document extracted, 1 a document failed, the run was skipped or\n"
         "could not finish, 2 bad usage or missing folder, 130 cancelled.\n";
}

std::string extract_version() { return "vellumor-extract " + std::string(config::APP_VERSION) + "\n"; }

// Expects the arguments without the program name, since the first one without a dash counts as the
// FOLDER. Exactly one of help, version, error and options is set in the result. Reading goes left
// to right and stops at the first help, version or error: "--help --jobs 0" gives help, while
// "--jobs 0 --help" gives the error.
ParsedArguments parse_extract_arguments(const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  ExtractOptions options;
  std::vector<std::string> positional;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" counts as positional, and after "--" everything does, so a folder called "-old"
    // can be given as "-- -old".
    if (options_ended || argument == "-" || !argument.starts_with('-')) {
      positional.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // Returning at once means that help needs no FOLDER. The whole argument is compared, so
    // "--help=x" falls through and is refused as unrecognized.
    if (argument == help_row().short_name || argument == help_row().long_name) {
      parsed.help = true;
      return parsed;
    }
    if (argument == version_row().long_name) {
      parsed.version = true;
      return parsed;
    }
    // "--name=value" for an option that takes a value.
    const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
    // With no '=' the position is npos and the name is the whole argument. Only long options are
    // split, and at the first '=': "--output=a=b" gives the value "a=b", while "-j=4" matches no
    // row.
    const std::string name = argument.substr(0, equals);
    const OptionRow* row = row_named(name);
    if (row == nullptr || (equals != std::string::npos && row->value_name.empty())) {
      parsed.error = "unrecognized arguments: " + argument;
      return parsed;
    }
    std::string value;
    if (equals != std::string::npos) {
      // "--output=" yields an empty value here, which take_output then refuses.
      value = argument.substr(equals + 1);
    } else if (!row->value_name.empty()) {
      if (i + 1 >= arguments.size()) {
        parsed.error = "argument " + argument + ": expected one argument";
        return parsed;
      }
      // Advancing i keeps the loop from reading the value again as an argument of its own.
      value = arguments[++i];
    }
    // A repeated option calls take again, so the last value wins. The message uses the long name
    // even if the short one was typed: "-j 0" reports "argument --jobs".
    if (const std::string refused = row->take(options, value); !refused.empty()) {
      parsed.error = "argument " + row->long_name + ": " + refused;
      return parsed;
    }
  }
  // Has to wait until the loop is done, because --shards may follow --shard. A bad shard is
  // reported before a missing FOLDER.
  if (const std::string refused = resolve_shard(options); !refused.empty()) {
    parsed.error = refused;
  } else if (options.merge_reports) {
    // Merging gets its folder from the option's own value, so a positional argument is refused
    // rather than ignored.
    if (!positional.empty()) {
      parsed.error = "unrecognized arguments: " + positional.front() + " (--merge-reports takes no FOLDER)";
    } else {
      parsed.options = std::move(options);
    }
  } else if (positional.empty()) {
    parsed.error = "the following arguments are required: FOLDER";
  } else if (positional.size() > 1) {
    // Names the second one, as the first would have been accepted as the FOLDER.
    parsed.error = "unrecognized arguments: " + positional[1];
  } else {
    options.request.folder = positional.front();
    parsed.options = std::move(options);
  }
  return parsed;
}

}  // namespace vellumor::cli
