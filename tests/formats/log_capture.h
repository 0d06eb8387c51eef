#pragma once
// Collects the process-wide log lines written while it lives (at DEBUG and above), then sends
// the log back to nowhere.

#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>
#include <string>

#include "core/log.h"

namespace vellumor::testing {

class LogCapture {
 public:
  LogCapture() { log::configure(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_), spdlog::level::debug); }
  ~LogCapture() { log::configure(std::make_shared<spdlog::sinks::null_sink_mt>(), spdlog::level::info); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return stream_.str(); }
  bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }

 private:
  std::ostringstream stream_;
};

}  // namespace vellumor::testing
