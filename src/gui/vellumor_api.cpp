/*
 * Connects the page with the back end in both directions. Calls from the page arrive through
 * script_api, which checks them against the bridge contract before a method runs; calls to the
 * page pass the same contract and end in _evaluate_script. A folder that is picked, dropped or
 * given at start-up goes through _get_folder_info, which scans it and then publishes it in the
 * shared state. The state's mutex guards that data and is released before scans and script calls.
 * shutdown first stops scripts from going out, then closes the jobs.
 */
#include "gui/vellumor_api.h"

#include <sys/stat.h>

#include <array>
#include <mutex>

#include "config.h"
#include "core/log.h"
#include "core/pause.h"
#include "core/unicode_text.h"
#include "gui/bridge_contract.h"
#include "gui/call_arguments.h"
#include "gui/folder_paths.h"
#include "gui/run_options.h"
#include "gui/vellumor_api_state.h"
#include "platform/os_name.h"

namespace vellumor::gui {
namespace {

log::Logger logger() { return log::get("gui.vellumor_api"); }

// Interop noise that some platforms raise for page calls that in fact ran; logging it would
// only bury real failures.
bool is_platform_noise(std::string_view message) {
  static constexpr std::array<std::string_view, 7> KEYWORDS = {
      "maximum recursion depth", "corewebview2", "com object",     "no such interface",
      "ui thread",               "accessibilityobject", "recursion"};
  // The message is lowered to match the keywords, which are written in lower case.
  const std::string lower = text::to_lower(message);
  for (std::string_view keyword : KEYWORDS) {
    if (lower.find(keyword) != std::string::npos) return true;
  }
  return false;
}

enum class PathKind { missing, folder, file, other };

// stat follows symbolic links, so a link to a folder counts as a folder. Any failure of stat, such
// as a denied path, is reported as missing.
PathKind kind_of(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return PathKind::missing;
  if (S_ISDIR(info.st_mode)) return PathKind::folder;
  if (S_ISREG(info.st_mode)) return PathKind::file;
  return PathKind::other;
}

Record file_type_counts(const FileTypeCounts& counts) {
  Record types = Record::object();
  for (const auto& [extension, count] : counts) types[extension] = count;
  return types;
}

// The scan's files of the formats read only on request, by extension, counted whichever list
// the scan's choice put them in.
Record formats_on_request(const ScanResults& results) {
  Record counts = Record::object();
  for (const auto& [family, extensions] : config::MORE_EXTENSIONS()) {
    for (const std::string& extension : extensions) {
      std::int64_t found = 0;
      // Both lists are added up: 3 files in file_types and 2 in other_files under the same
      // extension give 5.
      for (const FileTypeCounts* list : {&results.file_types, &results.other_files}) {
        for (const auto& [listed, count] : *list) {
          if (listed == extension) found += count;
        }
      }
      // Extensions without files are left out, so the record is empty when the folder holds none
      // of these formats.
      if (found > 0) counts[extension] = found;
    }
  }
  return counts;
}

// An absent record reaches the page as JSON null.
Record record_or_null(const std::optional<Record>& record) { return record ? *record : Record(nullptr); }

Record names_list(const std::vector<std::string>& names) {
  Record list = Record::array();
  for (const auto& name : names) list.push_back(name);
  return list;
}

}  // namespace


VellumorAPI::VellumorAPI(std::string os_name, WindowList window_list, std::string full_path_property)
    : state_(std::make_shared<State>()), os_name_(std::move(os_name)), full_path_property_(std::move(full_path_property)) {
  // The member is copied here because the os_name parameter has already been moved from.
  state_->os_name = os_name_;
  state_->window_list = std::move(window_list);
}

VellumorAPI::VellumorAPI() : VellumorAPI(platform::os_name()) {}

// Leaves the state with either a window or a position in the window list, not both: on Windows the
// position if the window is found in the list, and the window itself in the other cases.
void VellumorAPI::set_window(WindowPtr window) {
  if (os_name_ == "Windows") {
    // Holding a position instead of the window keeps the window out of what the platform
    // serialises when it exposes this object to the page.
    std::optional<int> position;
    try {
      WindowList list;
      {
        std::lock_guard lock(state_->mutex);
        // The list function is copied under the lock but called after it is released, so the state
        // stays free for other threads while it runs.
        list = state_->window_list;
      }
      if (list) {
        const std::vector<WindowPtr> windows = list();
        for (std::size_t i = 0; i < windows.size(); ++i) {
          if (windows[i] == window) {
            position = static_cast<int>(i);
            break;
          }
        }
      }
    } catch (const std::exception& error) {
      // Without a position the window itself is held, as on the other platforms.
      logger()->warn(std::string("Cannot read the list of windows: ") + error.what());
      position.reset();
    }
    std::lock_guard lock(state_->mutex);
    state_->window_id = position;
    // The position and the window change under one lock, so a reader does not see the new one
    // beside the old other.
    state_->window = position ? nullptr : std::move(window);
    return;
  }
  std::lock_guard lock(state_->mutex);
  state_->window = std::move(window);
  state_->window_id.reset();
}

WindowPtr VellumorAPI::_get_window() const { return state_->find_window(); }

// Returns the reason for refusing a call, or nothing when the call fits the contract.
std::optional<std::string> VellumorAPI::outside_contract(std::string_view function_name,
                                                         const std::vector<PageArgument>& arguments) {
  const auto& page_functions = bridge_contract().page_functions;
  const auto known = page_functions.find(function_name);
  if (known == page_functions.end()) return "the page has no such function";
  return known->second.mismatch(arguments);
}

void VellumorAPI::_call_js_with(std::string_view function_name, const std::vector<PageArgument>& arguments) {
  // A call the page does not know would fail there without a word; refuse it here, loudly.
  if (const auto refused = outside_contract(function_name, arguments)) {
    logger()->error("Not calling " + std::string(function_name) + ": " + *refused);
    return;
  }
  _evaluate_page_call(function_name, arguments);
}

void VellumorAPI::_call_js_batch(const std::vector<PageCall>& calls) {
  std::vector<PageCall> fitting;
  fitting.reserve(calls.size());
  for (const auto& call : calls) {
    // Each call is checked by itself, so a refused one is logged and left out while the others
    // keep their order.
    if (const auto refused = outside_contract(call.function_name, call.arguments)) {
      logger()->error("Not calling " + call.function_name + ": " + *refused);
    } else {
      fitting.push_back(call);
    }
  }
  // A lone call is sent plain, as it needs no script that gathers failures. If no call fits,
  // nothing is evaluated.
  if (fitting.size() == 1) {
    _evaluate_page_call(fitting.front().function_name, fitting.front().arguments);
  } else if (!fitting.empty()) {
    _evaluate_script(page_calls(fitting));
  }
}

void VellumorAPI::_evaluate_page_call(std::string_view function_name, const std::vector<PageArgument>& arguments) {
  _evaluate_script(page_call(function_name, arguments));
}

void VellumorAPI::_evaluate_script(const std::string& script) {
  {
    std::lock_guard lock(state_->mutex);
    // Once shutdown has set closing, scripts are dropped without a log line. The lock ends with
    // this block, so it is not held while the page works on a script.
    if (state_->closing) return;
  }
  const WindowPtr window = _get_window();
  if (!window) return;
  // Failures of the evaluation stop here, so a script that fails does not end the job or call that
  // sent it.
  try {
    window->evaluate_js(script);
  } catch (const ScriptError& error) {
    // The noise check applies to script errors alone; other exceptions are logged whatever their
    // text.
    if (!is_platform_noise(error.what())) logger()->warn(std::string("Failed to call JS: ") + error.what());
  } catch (const std::exception& error) {
    logger()->warn(std::string("Failed to call JS: ") + error.what());
  } catch (...) {
    logger()->warn("Failed to call JS: unknown error");
  }
}

void VellumorAPI::minimize_window() {
  if (const WindowPtr window = _get_window()) window->minimize();
}

void VellumorAPI::toggle_fullscreen() {
  if (const WindowPtr window = _get_window()) window->toggle_fullscreen();
}

void VellumorAPI::close_window() {
  // Without a window there is nothing to close, so no job is started.
  if (!_get_window()) return;
  // The page's call must be answered before the window (and the page with it) goes away.
  jobs_.start("Closing the window", [this](std::stop_token stop) {
    pause_for(close_delay, stop);
    try {
      // The window is looked up again after the pause, since it may have gone in the meantime.
      if (const WindowPtr window = _get_window()) window->destroy();
    } catch (const std::exception& error) {
      logger()->warn(std::string("Failed to close the window: ") + error.what());
    }
  });
}

// closing is set before the jobs are closed, so a job that is winding down sends no new scripts to
// the page. The lock must be released before the wait: jobs take the same mutex in
// _evaluate_script and could not finish otherwise. The result is false when jobs are still running
// at the limit.
bool VellumorAPI::shutdown(std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(state_->mutex);
    state_->closing = true;
  }
  return jobs_.close(limit);
}

std::string VellumorAPI::get_platform() const { return os_name_; }

void VellumorAPI::take_choices(const Record& options) {
  // Null means that no options were passed, and the earlier choices stay. They live in the state,
  // so a later call without options, such as a drop, uses the choices made before it.
  if (options.is_null()) return;
  std::lock_guard lock(state_->mutex);
  take_run_options(options, state_->choices);
}

std::optional<Record> VellumorAPI::select_folder(const Record& options) {
  // The choices are taken before the dialog opens, so they hold even if the user cancels it.
  take_choices(options);
  const WindowPtr window = _get_window();
  if (!window) return std::nullopt;
  const std::vector<std::string> chosen = window->create_folder_dialog("");
  // An empty list means that no folder was picked; the page then gets null and the current folder
  // stays.
  if (chosen.empty()) return std::nullopt;
  return _get_folder_info(chosen.front());
}

std::optional<Record> VellumorAPI::validate_folder(const std::string& path, const Record& options) {
  take_choices(options);
  // Declared outside the try so that the warning below can name the path in its decoded form.
  std::string decoded = path;
  try {
    if (decoded.starts_with("file://")) decoded = decode_file_url(decoded);
    switch (kind_of(decoded)) {
      case PathKind::folder:
        return _get_folder_info(normal_form(decoded, os_name_));
      case PathKind::file: {
        // A file stands for the folder that holds it: /home/a/x.pdf opens /home/a. If the parent
        // comes back empty, the current folder is used.
        std::string holder = parent_folder(normal_form(decoded, os_name_), os_name_);
        return _get_folder_info(holder.empty() ? "." : holder);
      }
      // Missing paths, and kinds such as sockets and devices, give no record and no warning here.
      default:
        return std::nullopt;
    }
  } catch (const std::exception& error) {
    logger()->warn("Failed to validate folder path '" + decoded + "': " + error.what());
    return std::nullopt;
  }
}

// Makes a folder the current one and returns the record that describes it to the page. The format
// choice is copied under the lock, the scan runs without it, and the lock is then taken again to
// publish the result.
Record VellumorAPI::_get_folder_info(const std::string& folder_path) {
  const std::string folder = normal_form(folder_path, os_name_);
  config::FormatChoice formats;
  {
    std::lock_guard lock(state_->mutex);
    formats = state_->choices.formats;
  }
  // Scanned before it is published: a run or another call never sees a half-filled scanner.
  auto scanner = std::make_shared<FileScanner>(folder, formats);
  // If the scan throws, nothing has been published yet, so the earlier folder, scanner and output
  // folder remain in force.
  const ScanResults results = scanner->scan();
  {
    std::lock_guard lock(state_->mutex);
    // These three belong together and change under one lock; set one by one, a run could pair the
    // new input folder with the old output folder.
    state_->input_folder = folder;
    state_->scanner = std::move(scanner);
    // The suffix is appended to the path text with no separator put in between.
    state_->output_folder = folder + std::string(config::DEFAULT_OUTPUT_SUFFIX);
  }
  // The parent may come back empty; the record keeps it so, while the sibling names are then read
  // from the current folder.
  const std::string parent = parent_folder(folder, os_name_);
  return Record{{"path", folder},
                {"name", final_name(folder, os_name_)},
                {"parent_path", parent},
                {"sibling_names", names_list(list_entry_names(parent.empty() ? "." : parent))},
                {"file_count", results.supported_count},
                // Not in the folder record the page was first built against: the per-type counts
                // the folder screen shows. Pages that do not know it ignore it.
                {"file_types", file_type_counts(results.file_types)},
                // Later still: the files this choice of formats does not read, and the files of
                // the formats read on request whether read or not, for the page's "Read these too".
                {"other_files", file_type_counts(results.other_files)},
                {"formats_on_request", formats_on_request(results)}};
}

std::optional<Record> VellumorAPI::browse_output_folder() {
  const WindowPtr window = _get_window();
  if (!window) return std::nullopt;
  std::string start_directory;
  // The dialog opens in the parent of the input folder, or gets an empty start when no input has
  // been chosen.
  if (const auto input = input_folder()) start_directory = parent_folder(*input, os_name_);
  const std::vector<std::string> chosen = window->create_folder_dialog(start_directory);
  if (chosen.empty()) return std::nullopt;
  // This only reports the pick and the names inside it; the output folder held in the state is not
  // changed.
  return Record{{"parent_path", chosen.front()}, {"children_names", names_list(list_entry_names(chosen.front()))}};
}

// The drop handler captures this, so the object has to live for as long as the window may deliver
// events. A window that is missing or has no document events costs only drag-and-drop: the method
// logs a warning and returns.
void VellumorAPI::setup_drag_drop_handlers() {
  const WindowPtr window = _get_window();
  if (!window) {
    logger()->warn("Cannot set up drag-and-drop: window not available");
    return;
  }
  try {
    if (!window->has_document_events()) {
      logger()->warn("DOM API not available - drag-and-drop will not work");
      return;
    }
    // Only a drop carries anything the back end needs; the page itself shows the drag.
    window->on_document_event("drop", [this](const DocumentEvent& event) { on_drop(event); }, 0);
    logger()->info("Drag-and-drop handlers registered successfully");
  } catch (const std::exception& error) {
    logger()->warn(std::string("Failed to set up drag-and-drop handlers: ") + error.what());
  }
}

void VellumorAPI::on_drop(const DocumentEvent& event) {
  const Record* files = nullptr;
  // Each level is checked before it is indexed, because reading a missing key of a const JSON
  // object with [] is undefined behaviour. The pointer taken below refers into event and is used
  // only within this call.
  if (event.is_object() && event.contains("dataTransfer") && event["dataTransfer"].is_object() &&
      event["dataTransfer"].contains("files") && event["dataTransfer"]["files"].is_array()) {
    files = &event["dataTransfer"]["files"];
  }
  if (files == nullptr || files->empty()) {
    logger()->warn("Drop event with no files");
    return;
  }
  // Only the first dropped item counts; the others are ignored.
  const Record& first = files->front();
  std::string full_path;
  // The key that holds the path is set at construction. Without a usable path under it, the drop
  // is logged and given up, as a bare name does not tell where the file lies.
  if (first.is_object() && first.contains(full_path_property_) && first[full_path_property_].is_string()) {
    full_path = first[full_path_property_].get<std::string>();
  }
  if (full_path.empty()) {
    logger()->warn("Could not get " + full_path_property_ + " from dropped file");
    const bool named = first.is_object() && first.contains("name") && first["name"].is_string();
    logger()->info("Dropped file name: " + (named ? first["name"].get<std::string>() : std::string("unknown")));
    return;
  }
  logger()->info("File dropped: " + full_path);
  // No options are passed, so the format choices made earlier apply. A dropped file opens the
  // folder around it.
  if (const std::optional<Record> record = validate_folder(full_path)) {
    _call_js("handleFolderDrop", *record);
  } else {
    logger()->warn("Invalid folder path from drop: " + full_path);
  }
}

void VellumorAPI::open_given_folder(const std::string& path) {
  // A relative path is the shell's, taken from the folder the program was started in; the page
  // shows and passes on whole paths only.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // With /home/a as the current folder, ../b becomes /home/a/../b and then /home/b. If the
  // absolute path cannot be formed, the text is used as it was given.
  const std::string given = error ? path : absolute.lexically_normal().string();
  logger()->info("Folder given: " + given);
  if (const std::optional<Record> record = validate_folder(given)) {
    _call_js("handleFolderDrop", *record);
  } else {
    logger()->warn("Invalid folder path given: " + given);
  }
}

// Gathers the methods the page may call under their names. Each wrapper unpacks the argument list
// and turns the result into a record, with null for methods that return nothing. The wrappers
// capture this, so the returned ScriptApi must not be used after the object is gone.
ScriptApi VellumorAPI::script_api() {
  auto methods = std::make_shared<Methods>();
  (*methods)["select_folder"] = [this](const Record& arguments) {
    return record_or_null(select_folder(optional_argument(arguments, 0)));
  };
  (*methods)["validate_folder"] = [this](const Record& arguments) {
    // Reading the first argument as text relies on the contract check that runs before the method
    // does.
    return record_or_null(validate_folder(arguments.at(0).get<std::string>(), optional_argument(arguments, 1)));
  };
  (*methods)["browse_output_folder"] = [this](const Record&) { return record_or_null(browse_output_folder()); };
  (*methods)["minimize_window"] = [this](const Record&) { return minimize_window(), Record(nullptr); };
  (*methods)["toggle_fullscreen"] = [this](const Record&) { return toggle_fullscreen(), Record(nullptr); };
  (*methods)["close_window"] = [this](const Record&) { return close_window(), Record(nullptr); };
  (*methods)["get_platform"] = [this](const Record&) { return Record(get_platform()); };
  // The run and service methods have to be added before script_api_from compares the whole set
  // with the contract.
  add_run_methods(*methods);
  add_service_methods(*methods);
  return script_api_from(bridge_contract(), std::move(*methods));
}

ScriptApi VellumorAPI::script_api_from(const BridgeContract& contract, Methods methods) {
  // Both lists must name the same methods: a method the page may call and the back end lacks
  // fails on its first use, one the back end has and the contract lacks is never offered.
  for (const auto& [name, signature] : contract.methods) {
    // A mismatch throws while the interface is being built, so it shows at start-up and not when
    // the page first uses the method.
    if (!methods.contains(name)) throw std::logic_error("The bridge contract names a method the back end lacks: " + name);
  }
  for (const auto& [name, method] : methods) {
    if (!contract.methods.contains(name)) {
      throw std::logic_error("The back end has a method the bridge contract does not name: " + name);
    }
  }
  // The call function keeps shared ownership of both maps, so they outlive this function and the
  // contract passed in. They are const, so calls can look things up without a lock.
  auto checked = std::make_shared<const Methods>(std::move(methods));
  auto signatures = std::make_shared<const std::map<std::string, BridgeSignature, std::less<>>>(contract.methods);
  ScriptApi api;
  for (const auto& [name, signature] : contract.methods) api.method_names.push_back(name);
  api.call = [checked, signatures](const std::string& name, const Record& arguments) {
    const auto method = checked->find(name);
    // Once a name has passed this test, signatures->at(name) below cannot fail, because the loops
    // above made sure that both maps hold the same names.
    if (method == checked->end()) throw std::invalid_argument("no such method: " + name);
    // Checked here once, so that no method reads an argument of the wrong kind.
    if (const auto mismatch = signatures->at(name).mismatch(arguments)) {
      throw std::invalid_argument(name + ": " + *mismatch);
    }
    return method->second(arguments);
  };
  return api;
}

// Returns a copy made under the lock, so the caller's value stays valid when another folder is
// chosen. Two separate getter calls may still fall on either side of such a change.
std::optional<std::string> VellumorAPI::input_folder() const {
  std::lock_guard lock(state_->mutex);
  return state_->input_folder;
}

std::optional<std::string> VellumorAPI::output_folder() const {
  std::lock_guard lock(state_->mutex);
  return state_->output_folder;
}

// The shared pointer keeps the scanner alive for its user, even after a new folder has replaced it
// in the state.
std::shared_ptr<FileScanner> VellumorAPI::scanner() const {
  std::lock_guard lock(state_->mutex);
  return state_->scanner;
}

// Empty unless set_window found the window's position in the list, which it looks for on Windows
// only.
std::optional<int> VellumorAPI::window_id() const {
  std::lock_guard lock(state_->mutex);
  return state_->window_id;
}

}  // namespace vellumor::gui
