#pragma once

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include "cli/progress_display.h"

namespace vellumor::cli {

// Log output that shares standard error with the progress line instead of writing through it.
class ProgressLogSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  explicit ProgressLogSink(ProgressDisplay& display) : display_(display) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(message, formatted);
    display_.write_line(std::string_view(formatted.data(), formatted.size()));
  }
  void flush_() override {}

 private:
  ProgressDisplay& display_;
};

}  // namespace vellumor::cli
