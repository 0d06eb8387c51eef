#pragma once
// Collects the process-wide log lines written while it lives (DEBUG and above), then sends the
// log back to nowhere.

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/null_sink.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"

namespace vellumor::testing {

// Lines written by any thread, read by the test while they may still come: both under the sink's
// own lock.
class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& record) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(record, formatted);
    text_.append(formatted.data(), formatted.size());
  }
  void flush_() override {}

 private:
  std::string text_;
};

class LogCapture {
 public:
  LogCapture() { log::configure(sink_, spdlog::level::debug); }
  ~LogCapture() { log::configure(std::make_shared<spdlog::sinks::null_sink_mt>(), spdlog::level::info); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return sink_->text(); }
  bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }

  // "logger - LEVEL - message" of every line, the time stamp cut off.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(text());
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
  std::shared_ptr<CaptureSink> sink_ = std::make_shared<CaptureSink>();
};

}  // namespace vellumor::testing
