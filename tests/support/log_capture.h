#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>

#include "core/log.h"

namespace vellumor::testing {

// Routes the process-wide log into memory at INFO for the lifetime of the object.
class LogCapture {
 public:
  LogCapture() { log::configure(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_), spdlog::level::info); }
  ~LogCapture() { log::configure(std::make_shared<spdlog::sinks::ostream_sink_mt>(sink_), spdlog::level::err); }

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

  bool contains(const std::string& line) const {
    for (const auto& l : lines()) {
      if (l == line) return true;
    }
    return false;
  }

 private:
  std::ostringstream stream_;
  std::ostringstream sink_;
};

}  // namespace vellumor::testing
