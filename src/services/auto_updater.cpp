/*
 * Downloads a release image, checks it, installs the application from it and starts the new copy.
 * download_update yields a path that install_update then takes, and relaunch_app comes after a
 * successful install. Installing goes in a fixed order: learn the required signer, attach the
 * image, check signature and then version, copy with administrator rights, detach, delete the
 * download. System tools run through run_tool, and failures are logged and turned into an empty or
 * false result instead of leaving these three methods as exceptions.
 */
#include "services/auto_updater.h"

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <thread>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

#include "core/log.h"
#include "core/unicode_text.h"
#include "services/code_requirement.h"
#include "services/fresh_download.h"
#include "services/hdiutil_info.h"
#include "services/http_client.h"
#include "services/log_text.h"
#include "services/privileged_copy.h"
#include "services/version.h"

namespace vellumor::services {
namespace {

namespace fs = std::filesystem;

log::Logger logger() { return log::get("utils.auto_updater"); }

constexpr std::size_t kDownloadBlock = 8192;

fs::path temporary_folder() {
  std::error_code error;
  fs::path folder = fs::temp_directory_path(error);
  return error ? fs::path("/tmp") : folder;
}

fs::path running_program() {
#ifdef __APPLE__
  // The first call has no buffer and only reports the size needed, including the closing zero; the
  // string is cut at that zero below.
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
  return fs::path(buffer.c_str());
#else
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error);
#endif
}

// The nearest folder named *.app above the running program.
fs::path running_bundle_path() {
  const fs::path program = running_program();
  // From Vellumor.app/Contents/MacOS/vellumor the walk passes MacOS and Contents and stops at
  // Vellumor.app. The root has no relative path, so the loop ends there, and a program outside a
  // bundle gives an empty path.
  for (fs::path folder = program.parent_path(); folder.has_relative_path(); folder = folder.parent_path()) {
    if (folder.extension() == ".app") return folder;
  }
  return {};
}

[[noreturn]] void exit_after_flushing(int status) {
  // The GUI's event loop and other threads are still running: leave without running static
  // destructors under them, but not without the log lines written so far.
  logger()->flush();
  // _Exit does not promise to write out buffered stdio output, so it is done by hand.
  std::fflush(nullptr);
  std::_Exit(status);
}

bool mentions_cancel(const std::string& error_output) {
  // Both spellings are looked for, the second in any case. The answer only chooses how the failure
  // is logged.
  return error_output.find("User canceled") != std::string::npos ||
         text::to_lower(error_output).find("cancelled") != std::string::npos;
}

}  // namespace

InstallerSettings default_installer_settings(std::string os_name) {
  InstallerSettings settings;
  settings.os_name = std::move(os_name);
  settings.download_folder = temporary_folder();
  settings.running_bundle = running_bundle_path();
  settings.exit_process = exit_after_flushing;
  return settings;
}

std::string image_file_name(std::string_view url) {
  const std::size_t slash = url.rfind('/');
  const std::string_view segment = slash == std::string_view::npos ? url : url.substr(slash + 1);
  // "releases/App-2.1.dmg" gives "App-2.1.dmg". With a query, as in "App-2.1.dmg?x=1", the ending
  // does not match and the fixed name is used. The segment holds no slash, so the name cannot lead
  // into another folder.
  if (segment.ends_with(".dmg")) return std::string(segment);
  return "Vellumor-update.dmg";
}

AutoUpdater::AutoUpdater(InstallerSettings settings) : settings_(std::move(settings)) {
  // Calling an empty std::function throws, so relaunch_app can rely on there being one.
  if (!settings_.exit_process) settings_.exit_process = exit_after_flushing;
}

std::string AutoUpdater::tool(std::string_view name) const {
  const auto found = settings_.tool_search_path ? platform::find_executable(name, *settings_.tool_search_path)
                                                : platform::find_executable(name);
  // Callers run tools inside their try blocks, so a missing program ends up in the log as a failed
  // step.
  if (!found) throw platform::ProcessError("Program not found: " + std::string(name));
  return found->string();
}

std::string AutoUpdater::signer_requirement(const platform::ProcessOptions& options) const {
  // A configured team identifier takes precedence, and then the running bundle is not looked at.
  // Otherwise the update is held to the running application's own designated requirement. There is
  // no default: when neither can be had, this throws and the install ends.
  if (!settings_.team_identifier.empty()) return team_requirement(settings_.team_identifier);
  if (settings_.running_bundle.empty()) {
    throw std::runtime_error("cannot tell who signed this application: it does not run from an application bundle");
  }
  // "-r-" prints the requirement to standard output, while codesign's complaints go to standard
  // error.
  const auto shown = run_tool({"codesign", "-d", "-r-", settings_.running_bundle.string()}, options);
  if (!shown.succeeded()) {
    throw std::runtime_error("cannot read the designated requirement of " + settings_.running_bundle.string() + ": " +
                             text::trim(shown.standard_error));
  }
  std::optional<std::string> requirement = designated_requirement(shown.standard_output);
  if (!requirement) throw std::runtime_error(settings_.running_bundle.string() + " has no designated requirement");
  return *requirement;
}

platform::ProcessResult AutoUpdater::run_tool(std::vector<std::string> arguments,
                                              const platform::ProcessOptions& options) const {
  // The list must not be empty: its first item is a bare program name, replaced here by the full
  // path found for it.
  arguments.front() = tool(arguments.front());
  return platform::run_process(arguments, options);
}

std::optional<fs::path> AutoUpdater::download_update(const std::string& url, const ProgressCallback& progress_callback,
                                                     std::stop_token stop) {
  logger()->info("Downloading update from: " + log_safe(url));
  try {
    // A signature tells who built a bundle, not which release it is: over plain http anyone on
    // the way could hand over an older build of ours.
    if (!settings_.loopback_http_allowed && !is_https_address(url)) {
      throw std::runtime_error("the update is downloaded over https only");
    }
    HttpRequest request;
    request.url = url;
    request.user_agent = "Vellumor-AutoUpdater";
    request.connect_timeout = settings_.download_timeout;
    request.read_timeout = settings_.download_timeout;
    request.deadline = settings_.download_deadline;
    request.body_limit = settings_.download_limit;
    request.block_size = kDownloadBlock;
    // A stop makes the request fail with HttpFailure::stopped, which is logged below as
    // information and not as an error.
    request.stop = stop;
    request.loopback_http_allowed = settings_.loopback_http_allowed;

    FreshDownload image(settings_.download_folder, image_file_name(url));
    std::int64_t received = 0;
    http_request(request, [&](std::string_view block, std::int64_t total) {
      image.write(block);
      received += static_cast<std::int64_t>(block.size());
      // Called only with a total above zero, so a callback may divide by it; without a known total
      // there is no progress report.
      if (progress_callback && total > 0) progress_callback(received, total);
    });
    // Reached only when the request returned without throwing, so a transfer cut short is never
    // kept as a finished image.
    const fs::path path = image.keep();
    logger()->info("Download complete: " + log_safe(path.string()));
    return path;
  } catch (const HttpError& error) {
    switch (error.kind()) {
      case HttpFailure::cannot_send:
        logger()->error("Failed to download update (network error): " + log_safe(error.what()));
        break;
      case HttpFailure::stopped:
        logger()->info("Download stopped");
        break;
      case HttpFailure::transfer:
        logger()->error("Failed to download update: " + log_safe(error.what()));
        break;
    }
  } catch (const std::exception& error) {
    logger()->error("Failed to download update: " + log_safe(error.what()));
  }
  return std::nullopt;
}

// An empty text means the bundle is the expected release; anything else is the reason to refuse
// it.
std::string AutoUpdater::release_mismatch(const fs::path& bundle, const ExpectedRelease& release,
                                          const platform::ProcessOptions& options) const {
  const fs::path info = bundle / "Contents" / "Info.plist";
  const auto read =
      run_tool({"plutil", "-extract", "CFBundleShortVersionString", "raw", "-o", "-", info.string()}, options);
  if (!read.succeeded()) return "cannot read its version: " + text::trim(read.standard_error);
  // plutil ends the bare value with a line break, which must go before versions are compared.
  const std::string version = text::trim(read.standard_output);
  // The bundle must be newer than the running version and equal to the announced one. Running
  // 2.3.0 with 2.4.0 announced: 2.2.0 and 2.3.0 fail here, 2.5.0 passes here but fails the next
  // test, and 2.4.0 passes both.
  if (compare_versions(release.running_version, version) != -1) {
    return "it is version " + version + ", not newer than the running version " + release.running_version;
  }
  if (compare_versions(version, release.announced_version) != 0) {
    return "it is version " + version + ", not the announced " + release.announced_version;
  }
  return {};
}

bool AutoUpdater::install_update(const fs::path& dmg_path, const ExpectedRelease& release, const std::string& app_name,
                                 std::stop_token stop) {
  logger()->info("Installing update from: " + log_safe(dmg_path.string()));
  // Declared outside the try block so that the handler knows whether there is an image to detach.
  // Once it is set, every way out has to go through _unmount_dmg.
  std::optional<std::string> mount_point;
  try {
    if (settings_.os_name != "Darwin") {
      throw std::runtime_error("updates install on macOS only, not on " + settings_.os_name);
    }
    platform::ProcessOptions stoppable;
    stoppable.stop = stop;
    // Known before the image is touched: without it there is nothing to hold the update to.
    const std::string requirement = signer_requirement(stoppable);
    logger()->info("The update must satisfy: " + log_safe(requirement));

    const auto attach = run_tool({"hdiutil", "attach", dmg_path.string(), "-nobrowse", "-quiet"}, stoppable);
    if (!attach.succeeded()) {
      logger()->error("Failed to mount DMG: " + log_safe(text::trim(attach.standard_error)));
      return false;
    }
    // Attaching with -quiet prints no mount point, so it is looked up in the list of attached
    // images by the path of the image file.
    const auto info = run_tool({"hdiutil", "info"}, stoppable);
    mount_point = find_mount_point(info.standard_output, dmg_path.string());
    if (!mount_point) {
      // When the list does not show the image, a volume named after the application is tried: for
      // Vellumor, the folder Vellumor under volumes_folder. An error while looking counts as not
      // there.
      const fs::path fallback = settings_.volumes_folder / app_name;
      std::error_code missing;
      if (!fs::exists(fallback, missing)) {
        // Left attached: without a mount point there is nothing to detach.
        logger()->error("Could not find DMG mount point");
        return false;
      }
      mount_point = fallback.string();
    }
    logger()->info("DMG mounted at: " + log_safe(*mount_point));

    // This application's bundle and nothing else the image holds; a link could point anywhere.
    const std::string bundle_name = app_name + ".app";
    const fs::path bundle = fs::path(*mount_point) / bundle_name;
    std::error_code unreadable;
    // symlink_status describes a link itself, so a link with the bundle's name is refused even
    // when it leads to a folder.
    if (!fs::is_directory(fs::symlink_status(bundle, unreadable))) {
      logger()->error("No " + bundle_name + " bundle found in DMG");
      _unmount_dmg(*mount_point);
      return false;
    }
    logger()->info("Installing " + bundle_name + " to " + settings_.applications_folder.string());

    // Nothing under the applications folder is touched before the signer is known to be ours.
    const auto verify =
        run_tool({"codesign", "--verify", "--deep", "--strict", "-R=" + requirement, bundle.string()}, stoppable);
    // The "=" after -R passes the requirement as text instead of a file name. codesign then fails
    // both for a broken seal and for an intact bundle that does not meet the requirement, and
    // --deep extends the check to nested code.
    if (!verify.succeeded()) {
      logger()->error("Code signature verification failed for " + bundle_name + ": " +
                      log_safe(text::trim(verify.standard_error)));
      _unmount_dmg(*mount_point);
      return false;
    }
    // Read once the signature holds, which seals the Info.plist it comes from.
    if (const std::string mismatch = release_mismatch(bundle, release, stoppable); !mismatch.empty()) {
      logger()->error("Not installing " + bundle_name + ": " + log_safe(mismatch));
      _unmount_dmg(*mount_point);
      return false;
    }

    // Not stoppable: cutting the privileged copy short would leave half a bundle installed.
    const fs::path destination = settings_.applications_folder / bundle_name;
    const std::string script =
        privileged_script(replace_bundle_command(bundle, destination, settings_.applications_folder));
    // The empty options carry no stop token, unlike the calls above.
    const auto copy = run_tool({"osascript", "-e", script}, {});
    if (!copy.succeeded()) {
      // Dismissing the password prompt is the user's choice, so it is not logged as an error. The
      // caller gets false in both cases.
      if (mentions_cancel(copy.standard_error)) {
        logger()->info("User cancelled admin authentication");
      } else {
        logger()->error("Failed to install: " + log_safe(text::trim(copy.standard_error)));
      }
      _unmount_dmg(*mount_point);
      return false;
    }

    logger()->info("Installation complete");
    // Detached before the download is removed, because the mounted volume reads from that file. A
    // download that cannot be removed does not change the result: the application is already
    // installed.
    _unmount_dmg(*mount_point);
    if (remove_download(dmg_path)) logger()->info("Cleaned up downloaded DMG");
    return true;
  } catch (const std::exception& error) {
    logger()->error("Installation failed: " + log_safe(error.what()));
    if (mount_point) _unmount_dmg(*mount_point);
    return false;
  }
}

// Also called from install_update's exception handler, where a second exception would escape to
// the caller, so nothing is thrown from here.
void AutoUpdater::_unmount_dmg(const std::string& mount_point) {
  try {
    // Built without the install's stop token: a stopped install must still detach its image. The
    // time limit keeps a volume that is in use from holding up the caller for good.
    platform::ProcessOptions options;
    options.time_limit = settings_.detach_limit;
    const auto detach = run_tool({"hdiutil", "detach", mount_point, "-quiet"}, options);
    if (detach.timed_out) {
      logger()->warn("Failed to unmount DMG: hdiutil detach did not finish within " +
                     std::to_string(settings_.detach_limit.count()) + " ms");
      return;
    }
    logger()->info("Unmounted: " + log_safe(mount_point));
  } catch (const std::exception& error) {
    logger()->warn("Failed to unmount DMG: " + log_safe(error.what()));
  }
}

void AutoUpdater::relaunch_app(const std::string& app_name) {
  const fs::path app_path = settings_.applications_folder / (app_name + ".app");
  logger()->info("Relaunching app from: " + app_path.string());
  try {
    // Without -n, open would bring the instance that is still running to the front instead of
    // starting the installed one.
    platform::start_detached({tool("open"), "-n", app_path.string()});
  } catch (const std::exception& error) {
    logger()->error(std::string("Failed to relaunch app: ") + error.what());
    // The current process stays alive when the new one could not be started, so the user is not
    // left without the application.
    return;
  }
  // Blocks the calling thread, giving the new instance time to start before this one goes.
  std::this_thread::sleep_for(settings_.relaunch_pause);
  logger()->info("Exiting current process");
  settings_.exit_process(0);
}

}  // namespace vellumor::services
