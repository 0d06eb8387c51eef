#pragma once
// The one object through which the page and the back end meet: the page calls its methods (on
// platform threads, possibly overlapping); the back end reaches the page through _call_js.

#include <chrono>
#include <concepts>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "extractors/registry.h"
#include "gui/bridge_contract.h"
#include "gui/job_runner.h"
#include "gui/json_encoding.h"
#include "gui/web_window.h"
#include "platform/process_runner.h"
#include "run/extraction_run.h"
#include "run/file_scanner.h"

namespace vellumor::services {
struct ServiceSettings;
}

namespace vellumor::gui {

using Record = nlohmann::ordered_json;

class VellumorAPI {
 public:
  using WindowList = std::function<std::vector<WindowPtr>()>;

  // os_name picks the OS rules (window lookup, path form, get_platform); window_list is the
  // platform's list of open windows, read on Windows only.
  explicit VellumorAPI(std::string os_name, WindowList window_list = {}, std::string full_path_property = "fullPath");
  VellumorAPI();

  // Holding and finding the window.
  void set_window(WindowPtr window);
  WindowPtr _get_window() const;

  // Invokes the page function with the arguments; returns once the page has run it. Never
  // fails towards the caller.
  template <typename... Arguments>
  void _call_js(std::string_view function_name, Arguments&&... arguments) {
    _call_js_with(function_name, {page_argument(std::forward<Arguments>(arguments))...});
  }
  // A call outside the bridge contract, or with arguments that do not fit it, is logged and not
  // made.
  void _call_js_with(std::string_view function_name, const std::vector<PageArgument>& arguments);
  // Several page calls in one evaluation, each checked as _call_js_with checks it.
  void _call_js_batch(const std::vector<PageCall>& calls);
  // The page call itself, unchecked: for the window's own test harness, whose page has functions
  // of its own.
  void _evaluate_page_call(std::string_view function_name, const std::vector<PageArgument>& arguments);

  // Window controls.
  void minimize_window();
  void toggle_fullscreen();
  void close_window();  // returns at once; the window goes about close_delay later
  std::string get_platform() const;

  // Folder selection and drag-and-drop.
  // options: the page's run choices (run_options.h); null keeps the last ones given.
  std::optional<Record> select_folder(const Record& options = nullptr);
  std::optional<Record> validate_folder(const std::string& path, const Record& options = nullptr);
  std::optional<Record> browse_output_folder();
  Record _get_folder_info(const std::string& folder_path);
  // Keeps the page's run choices from an options record (run_options.h); null keeps the last.
  void take_choices(const Record& options);
  void setup_drag_drop_handlers();
  void on_drop(const DocumentEvent& event);
  // A folder (or a file, standing for its folder) named on the command line reaches the page as
  // a dropped one does. Call once the page has loaded.
  void open_given_folder(const std::string& path);

  // The extraction run, on a job of its own.
  void start_extraction(bool extract_pptx_images = false, const std::optional<std::string>& output_folder_path = {},
                        const Record& options = nullptr);
  // The documents of the last finished run whose pages looked scanned (paths as its results
  // give them; others are passed over) read again with OCR into its output folder; the rest keep
  // their results, so the new report covers the whole folder. Reported as start_extraction is.
  void run_again_with_ocr(const std::vector<std::string>& paths);
  void cancel_extraction();
  void skip_extraction();
  bool extraction_running() const;

  // Actions on the output folder.
  void open_output_folder();
  std::optional<Record> open_in_editor(const std::string& editor);
  bool check_libreoffice_available() const;

  // Online services: the update check, the self-update and Google sign-in.
  std::optional<Record> check_for_updates();
  void open_download_url(const std::string& url);
  void download_and_install_update();
  void start_google_signin();
  // Ends the waiting sign-in at once; the page hears of it through googleSignInError.
  void cancel_google_signin();
  // False when the build has no OAuth client to sign in with.
  bool google_signin_available() const;
  // The services' addresses, programs and folders, with an update-check cache of their own
  // (tests point them at stand-ins). The build's settings until then.
  void set_service_settings(const services::ServiceSettings& settings);

  // The methods the page may call, by name: those of the bridge contract, each call's arguments
  // checked against it. Throws std::logic_error when the contract and the methods differ.
  ScriptApi script_api();

  // Asks every background job (a run, a sign-in, a download, a delayed close) to stop and waits
  // up to limit for them. True when none is left. Called once the window is gone.
  bool shutdown(std::chrono::milliseconds limit);

  // Copies of the state fields, each read under the lock.
  std::optional<std::string> input_folder() const;
  std::optional<std::string> output_folder() const;
  std::shared_ptr<FileScanner> scanner() const;
  std::optional<int> window_id() const;

  std::chrono::milliseconds close_delay{50};

  // The machine's own by default; tests put stand-ins here.
  std::function<platform::ProcessResult(const std::vector<std::string>&)> run_program;
  std::function<void(const std::vector<std::string>&)> start_program;
  std::function<std::optional<std::filesystem::path>(std::string_view)> find_program;
  std::filesystem::path applications_folder = "/Applications";
  ExtractorFactory make_run_extractors;

 private:
  struct State;

  template <typename Argument>
  static PageArgument page_argument(Argument&& argument) {
    using Plain = std::remove_cvref_t<Argument>;
    if constexpr (std::same_as<Plain, bool>) {
      return PageArgument(static_cast<bool>(argument));
    } else if constexpr (std::integral<Plain>) {
      return PageArgument(static_cast<std::int64_t>(argument));
    } else if constexpr (std::floating_point<Plain>) {
      return PageArgument(static_cast<double>(argument));
    } else if constexpr (std::same_as<Plain, Record>) {
      return PageArgument(Record(std::forward<Argument>(argument)));
    } else {
      return PageArgument(std::string(std::forward<Argument>(argument)));
    }
  }

  // Why the call does not fit the bridge contract; nothing when it does.
  static std::optional<std::string> outside_contract(std::string_view function_name,
                                                     const std::vector<PageArgument>& arguments);
  void _evaluate_script(const std::string& script);

  // A run about to start: what it is asked, the folder's scan, and the results of the earlier
  // run that it carries for the documents it leaves out.
  struct RunPlan {
    RunRequest request;
    std::shared_ptr<FileScanner> scanner;
    std::vector<ExtractionResult> carried;
  };
  // The plan, or why there is no run to start (shown to the user as it is). Called under the
  // state's lock, once no run is active, so that it may read and set the state's fields.
  using RunPlanner = std::function<std::variant<RunPlan, std::string>()>;
  // The one way a run starts: refused while another is active (two runs must never write into
  // one output folder at once), otherwise published for cancel and skip and run on a job.
  void _start_run(const RunPlanner& plan);
  // Reports the run to the page; the outcome's results when the report was written.
  std::optional<std::vector<ExtractionResult>> _run_extraction(ExtractionRun& run,
                                                                const std::shared_ptr<FileScanner>& scanner,
                                                                std::stop_token stop);

  using Method = std::function<Record(const Record&)>;
  using Methods = std::map<std::string, Method, std::less<>>;

 public:
  // The script API of these methods under contract (script_api with the program's contract).
  static ScriptApi script_api_from(const BridgeContract& contract, Methods methods);

 private:
  void add_service_methods(Methods& methods);
  void add_run_methods(Methods& methods);

  std::shared_ptr<State> state_;
  std::string os_name_;
  std::string full_path_property_;
  // The online services' settings and the sign-in or installation under way.
  struct ServiceState;
  static std::shared_ptr<ServiceState> make_service_state(const std::string& os_name);
  std::shared_ptr<ServiceState> services_ = make_service_state(os_name_);
  // Last, so that its jobs are stopped and joined before anything they use goes.
  JobRunner jobs_;
};

}  // namespace vellumor::gui
