#pragma once
// Collects the process-wide log lines written while it lives (DEBUG and above), then sends the
// log back to nowhere.

#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

  // "logger - LEVEL - message" of every line, the time stamp cut off.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(stream_.str());
    for (std::string line; std::getline(in, line);) {
      const auto cut = line.find(" - ");
      out.push_back(cut == std::string::npos ? line : line.substr(cut + 3));
    }
    return out;
  }

  bool has_line(const std::string& line) const {
    for (const auto& l : lines()) {
      if (l == line) return true;
    }
    return false;
  }

 private:
  std::ostringstream stream_;
};

}  // namespace vellumor::testing
