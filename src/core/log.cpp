/*
 * Gives the process named loggers that share one output. Each logger holds the same distributing
 * sink, so replacing the sink behind it redirects loggers handed out long before. The registry's
 * mutex covers the logger map and the current level, which keeps a logger created during a
 * reconfiguration at the right level. A message passes its logger's level check, then the shared
 * output, then the target sink, whose formatter lays out the line. Until configure is first called
 * the output has no target and messages go nowhere.
 */
#include "core/log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <map>
#include <mutex>

#include "core/line_text.h"

namespace vellumor::log {
namespace {

// spdlog's own level names are lower case and say "warning"/"critical" in a different form.
class LevelNameFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    const std::string_view name = level_name(msg.level);
    dest.append(name.data(), name.data() + name.size());
  }
  // spdlog clones the flags whenever it clones the formatter holding them; this one has no state,
  // so a new object is a full copy.
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelNameFlag>();
  }

 private:
  static std::string_view level_name(spdlog::level::level_enum level) {
    switch (level) {
      // The product has no trace level, so trace lines are shown as DEBUG; a value outside the
      // listed levels falls to NOTSET.
      case spdlog::level::trace:
      case spdlog::level::debug: return "DEBUG";
      case spdlog::level::info: return "INFO";
      case spdlog::level::warn: return "WARNING";
      case spdlog::level::err: return "ERROR";
      case spdlog::level::critical: return "CRITICAL";
      default: return "NOTSET";
    }
  }
};

// The message with every control character escaped (line_safe): a message quotes names and errors,
// and one holding a line feed would otherwise write a log line of its own. Escaped here, where
// every line of every sink is laid out, rather than by each caller, so that no message forgets.
class MessageFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    // The payload is a view without a closing NUL, so its size has to go with it.
    const std::string shown = text::line_safe(std::string_view(msg.payload.data(), msg.payload.size()));
    dest.append(shown.data(), shown.data() + shown.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<MessageFlag>(); }
};

struct Registry {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> output = std::make_shared<spdlog::sinks::dist_sink_mt>();
  spdlog::level::level_enum level = spdlog::level::info;
  std::map<std::string, Logger, std::less<>> loggers;
};

Registry& registry() {
  // Built on first use, and by one thread only, so a logger may be requested even while other
  // static objects are being initialised.
  static Registry instance;
  return instance;
}

std::unique_ptr<spdlog::formatter> make_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  // The flags have to be added before set_pattern, which compiles the pattern at once and looks up
  // '*' and '&' then.
  formatter->add_flag<LevelNameFlag>('*').add_flag<MessageFlag>('&').set_pattern(
      "%Y-%m-%d %H:%M:%S,%e - %n - %* - %&");
  return formatter;
}

}  // namespace

Logger get(const std::string& name) {
  Registry& r = registry();
  // Held from the search to the insertion, so two threads asking for the same new name get one
  // logger. The logger is not entered in spdlog's own registry: spdlog::get and spdlog::set_level
  // do not reach it.
  std::lock_guard lock(r.mutex);
  if (auto found = r.loggers.find(name); found != r.loggers.end()) return found->second;
  auto logger = std::make_shared<spdlog::logger>(name, r.output);
  logger->set_level(r.level);
  r.loggers.emplace(name, logger);
  return logger;
}

void configure(spdlog::sink_ptr sink, spdlog::level::level_enum level) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // The sink, which must not be null, gets its layout and level before it joins the output, so no
  // line reaches it in spdlog's default format.
  sink->set_formatter(make_formatter());
  // The sink lets everything through, which leaves the loggers' level as the one filter.
  sink->set_level(spdlog::level::trace);
  r.output->set_sinks({std::move(sink)});
  // Kept for loggers created later; the loop below brings the existing ones to the same level.
  r.level = level;
  for (auto& [name, logger] : r.loggers) logger->set_level(level);
}

spdlog::level::level_enum current_level() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.level;
}

void to_stdout(spdlog::level::level_enum level) {
  configure(std::make_shared<spdlog::sinks::stdout_sink_mt>(), level);
}

void to_stderr(spdlog::level::level_enum level) {
  configure(std::make_shared<spdlog::sinks::stderr_sink_mt>(), level);
}

// Names match exactly, capitals included: "debug" gives info, just as "INFO" and unknown names do.
spdlog::level::level_enum level_from_name(std::string_view name) {
  if (name == "DEBUG") return spdlog::level::debug;
  if (name == "WARNING") return spdlog::level::warn;
  if (name == "ERROR") return spdlog::level::err;
  if (name == "CRITICAL") return spdlog::level::critical;
  return spdlog::level::info;
}

spdlog::level::level_enum configured_level() { return level_from_name(LOG_LEVEL); }

}  // namespace vellumor::log
