/*
 * Takes the window application from its command line to an exit status. run_entry() parses the
 * arguments, answers help, version and usage errors directly on the given streams, and only then
 * starts logging, builds the WebviewApp on the platform from the factory and runs it.
 * run_window_only() skips the arguments and the banner. Both install the start-up filters before
 * the platform is made, and both turn a std::exception from the application into status 1,
 * described by failure_trace().
 */
#include "gui/entry.h"

#include <cxxabi.h>
#include <spdlog/sinks/ostream_sink.h>

#include <typeinfo>

#include "config.h"
#include "core/log.h"
#include "gui/startup_filters.h"
#include "gui/webview_app.h"

namespace vellumor::gui {
namespace {

std::string dev_server_text() { return std::string(WebviewApp::DEV_SERVER_URL); }

// Turns a compiler's type name into the C++ spelling, such as "St13runtime_error" into
// "std::runtime_error". A name that cannot be converted is returned unchanged.
std::string demangled(const char* name) {
  int status = 0;
  // The result is allocated with malloc, so it must be released with std::free and not delete.
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

}  // namespace

std::string entry_usage() { return "usage: vellumor [-h] [--version] [--dev] [FOLDER]\n"; }

std::string entry_help() {
  return entry_usage() + "\n" + std::string(config::APP_NAME) + " - Document extraction tool\n" +
         "\n"
         "positional arguments:\n"
         "  FOLDER      open the window on this folder\n"
         "\n"
         "options:\n"
         "  -h, --help  show this help message and exit\n"
         "  --version   show the version and exit\n"
         "  --dev       Run in development mode (connects to Vite dev server at " +
         dev_server_text() + ")\n";
}

std::string entry_version() { return "vellumor " + std::string(config::APP_VERSION) + "\n"; }

// Reads from left to right, and the first help or version option ends the reading. Refused words
// are gathered and reported together at the end, so "--bogus --help" shows the help, while
// "--bogus -x" gives "unrecognized arguments: --bogus -x".
EntryArguments parse_entry_arguments(const std::vector<std::string>& arguments) {
  EntryArguments parsed;
  std::vector<std::string> refused;
  for (const auto& argument : arguments) {
    if (argument == "-h" || argument == "--help") {
      parsed.help = true;
      return parsed;
    }
    if (argument == "--version") {
      parsed.version = true;
      return parsed;
    }
    if (argument == "--dev") {
      parsed.dev = true;
    } else if (!argument.empty() && !argument.starts_with('-')) {
      // Only the shape of the word is tested here, not whether such a folder exists. An empty
      // argument falls through to the refused ones.
      parsed.folders.push_back(argument);
    } else {
      refused.push_back(argument);
    }
  }
  if (!refused.empty()) {
    // The fixed text keeps error non-empty even when the only refused argument is an empty string,
    // and run_entry() relies on that test.
    parsed.error = "unrecognized arguments:";
    for (const auto& argument : refused) parsed.error += " " + argument;
  }
  return parsed;
}

std::string failure_trace(const std::exception& error) {
  // typeid on a reference to a polymorphic type gives the type actually thrown, not
  // std::exception.
  return "  thrown as " + demangled(typeid(error).name()) + ": " + error.what();
}

int run_entry(const std::vector<std::string>& arguments, const PlatformFactory& make_platform, std::ostream& out,
              std::ostream& err) {
  const EntryArguments parsed = parse_entry_arguments(arguments);
  if (parsed.help || parsed.version) {
    out << (parsed.help ? entry_help() : entry_version());
    out.flush();
    return 0;
  }
  if (!parsed.error.empty()) {
    err << entry_usage() << "vellumor: error: " << parsed.error << "\n";
    err.flush();
    return 2;
  }

  // Comes after the early returns above, so that help and version output holds no log lines.
  log::to_stdout(log::configured_level());
  const auto logger = log::get("main");
  const std::string rule(60, '=');
  logger->info(rule);
  logger->info(std::string(config::APP_NAME) + " v" + std::string(config::APP_VERSION));
  logger->info(rule);

  try {
    install_windows_startup_filters();
    // Declared inside the try block, so the application is already destroyed when a handler below
    // logs its failure.
    WebviewApp app(make_platform());
    if (parsed.dev) {
      app.DEV_MODE = true;
      logger->info("Development mode enabled - make sure 'npm run dev' is running in src/gui/web/");
    }
    if (!parsed.folders.empty()) {
      // Set before run(), as is DEV_MODE, so that both are in place when the application starts.
      app.start_folder = parsed.folders.front();
      for (std::size_t i = 1; i < parsed.folders.size(); ++i) {
        logger->warn("The window shows one folder at a time; " + parsed.folders[i] + " is passed over");
      }
    }
    app.run();
  } catch (const std::exception& error) {
    // Two calls: the log writes each message on one line of its own.
    logger->error(std::string("Application error: ") + error.what());
    logger->error(failure_trace(error));
    logger->flush();
    return 1;
  } catch (...) {
    logger->error("Application error: unknown failure");
    logger->error("  thrown as an object that is no std::exception");
    logger->flush();
    return 1;
  }
  // The handlers above return after a flush of their own, so this one serves the normal close.
  logger->flush();
  return 0;
}

int run_window_only(const PlatformFactory& make_platform, std::ostream& err) {
  install_windows_startup_filters();
  // Through the stream rather than the C file, so that a standard-error filter in place on the
  // stream sees the log lines too.
  log::configure(std::make_shared<spdlog::sinks::ostream_sink_mt>(err, true), spdlog::level::info);
  try {
    WebviewApp app(make_platform());
    app.run();
  } catch (const std::exception& error) {
    err << failure_trace(error) << "\n";
    err.flush();
    return 1;
  }
  return 0;
}

}  // namespace vellumor::gui
