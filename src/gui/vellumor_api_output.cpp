// What the page can do with the output folder: show it in the file manager, open it in an
// editor, and ask whether slide images can be rendered.
#include <array>
#include <cctype>
#include <filesystem>

#include "core/log.h"
#include "formats/office_converter.h"
#include "gui/call_arguments.h"
#include "gui/vellumor_api.h"
#include "gui/vellumor_api_state.h"

namespace vellumor::gui {
namespace {

// Each folder action takes its own copy of the output folder path through output_folder(), checks
// on disk that it is still a directory, and only then hands a command to another program. Opening
// the folder reports nothing back: a missing folder is passed over and a failure is only logged.
// Opening an editor answers with an error record, or with nothing once the editor was started. The
// method table at the end turns the page's JSON argument lists into typed calls and empty answers
// into JSON null.
log::Logger logger() { return log::get("gui.vellumor_api"); }

struct Editor {
  std::string_view key;
  std::string_view bundle;  // under the applications folder, macOS
  std::string_view tool;    // the command-line tool, macOS and Windows
};

constexpr std::array<Editor, 3> kEditors{{
    {"cursor", "Cursor.app", "cursor"},
    {"windsurf", "Windsurf.app", "windsurf"},
    {"antigravity", "Antigravity.app", "antigravity"},
}};

// Any system name other than these two gets xdg-open, so an unknown platform is still tried.
std::string folder_opener(std::string_view os_name) {
  if (os_name == "Darwin") return "open";
  if (os_name == "Windows") return "explorer";
  return "xdg-open";
}

std::string capitalised(std::string text) {
  // The cast matters: toupper is undefined for a negative char, which a non-ASCII byte can be.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

Record error_record(const std::string& message) { return Record{{"error", message}}; }

// An unset path counts as no folder, and so does one that cannot be examined: the error_code
// overload keeps is_directory from throwing, which matters because callers test the folder outside
// their try blocks.
bool is_folder(const std::optional<std::string>& path) {
  std::error_code error;
  return path && std::filesystem::is_directory(*path, error);
}

}  // namespace

void VellumorAPI::open_output_folder() {
  const std::optional<std::string> folder = output_folder();
  if (!is_folder(folder)) return;
  try {
    const std::vector<std::string> command{folder_opener(os_name_), *folder};
    if (run_program) {
      run_program(command);
    } else {
      platform::run_process(command);
    }
  } catch (const std::exception& error) {
    logger()->warn(std::string("Failed to open folder: ") + error.what());
  }
}

std::optional<Record> VellumorAPI::open_in_editor(const std::string& editor) {
  const std::optional<std::string> folder = output_folder();
  if (!is_folder(folder)) return error_record("Output folder does not exist");
  const Editor* entry = nullptr;
  // Keys match exactly and case counts: "cursor" is found, "Cursor" is unknown.
  for (const auto& candidate : kEditors) {
    if (candidate.key == editor) entry = &candidate;
  }
  if (entry == nullptr) return error_record("Unknown editor: " + editor);
  const std::string system = get_platform();
  // Refused before any lookup, so a tool present in PATH makes no difference on other systems.
  if (system != "Darwin" && system != "Windows") return error_record(editor + " is not supported on " + system);

  const auto find = [this](std::string_view name) {
    return find_program ? find_program(name) : platform::find_executable(name);
  };
  const auto start = [this](const std::vector<std::string>& command) {
    start_program ? start_program(command) : platform::start_detached(command);
  };
  // An exception from the lookup or the start becomes the error record, so the page hears of it.
  try {
    const auto tool = find(entry->tool);
    if (system == "Darwin") {
      if (tool) {
        start({tool->string(), "--new-window", *folder});
        logger()->info("Opened '" + *folder + "' in " + editor + " via CLI (new window)");
        return std::nullopt;
      }
      const std::filesystem::path bundle = applications_folder / std::string(entry->bundle);
      std::error_code missing;
      // Without the command-line tool, the application bundle is the second chance, for example
      // /Applications/Cursor.app.
      if (std::filesystem::exists(bundle, missing)) {
        // With -n, open starts a new instance even if the editor is already running.
        start({"open", "-n", "-a", bundle.string(), *folder});
        logger()->info("Opened '" + *folder + "' in " + editor + " via open -a (new instance)");
        return std::nullopt;
      }
      return error_record(capitalised(editor) + " is not installed");
    }
    // Only Windows gets here: every macOS path has returned and other systems were refused.
    if (!tool) return error_record(capitalised(editor) + " is not installed or not in PATH");
    start({tool->string(), "--new-window", *folder});
    logger()->info("Opened '" + *folder + "' in " + editor + " (new window)");
    return std::nullopt;
  } catch (const std::exception& error) {
    logger()->warn("Failed to open in " + editor + ": " + error.what());
    return error_record(error.what());
  }
}

bool VellumorAPI::check_libreoffice_available() const { return OfficeConverter().soffice_path.has_value(); }

// The lambdas capture this, so the table must not be called after the object is gone.
void VellumorAPI::add_run_methods(Methods& methods) {
  methods["start_extraction"] = [this](const Record& arguments) {
    start_extraction(argument_flag(arguments, 0), optional_text(arguments, 1), optional_argument(arguments, 2));
    return Record(nullptr);
  };
  methods["run_again_with_ocr"] = [this](const Record& arguments) {
    // A list of paths; anything in it that is not text names no document.
    std::vector<std::string> paths;
    // A null list has no elements, so it chooses no document; a call with no argument makes at()
    // throw.
    for (const auto& path : arguments.at(0)) {
      if (path.is_string()) paths.push_back(path.get<std::string>());
    }
    run_again_with_ocr(paths);
    return Record(nullptr);
  };
  methods["cancel_extraction"] = [this](const Record&) { return cancel_extraction(), Record(nullptr); };
  methods["skip_extraction"] = [this](const Record&) { return skip_extraction(), Record(nullptr); };
  methods["open_output_folder"] = [this](const Record&) { return open_output_folder(), Record(nullptr); };
  methods["open_in_editor"] = [this](const Record& arguments) {
    const std::optional<std::string> key = optional_text(arguments, 0);
    // A missing key becomes empty text, which matches no editor and is refused like any unknown
    // one.
    const auto answer = open_in_editor(key.value_or(""));
    return answer ? *answer : Record(nullptr);
  };
  methods["check_libreoffice_available"] = [this](const Record&) { return Record(check_libreoffice_available()); };
}

}  // namespace vellumor::gui
