/*
 * Keeps known platform noise out of the log and out of standard error. The two paths work apart: a
 * sink wrapper checks whole log records, while FilteredStderrBuffer passes stream output to
 * FilteredStderr, which puts the pieces together into lines before judging them. Both match by
 * keyword, without regard to case. install_windows_startup_filters puts both in place, and on
 * other systems it changes nothing.
 */
#include "gui/startup_filters.h"

#include <spdlog/sinks/base_sink.h>

#include <array>
#include <iostream>

#include "core/log.h"
#include "core/unicode_text.h"
#include "platform/os_name.h"

namespace vellumor::gui {
namespace {

// Only the text is lowered here, so the keywords have to be in lower case already or they would
// not match.
template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& keywords) {
  const std::string lower = text::to_lower(text);
  for (std::string_view keyword : keywords) {
    if (lower.find(keyword) != std::string::npos) return true;
  }
  return false;
}

constexpr std::array<std::string_view, 7> LOG_KEYWORDS = {
    "maximum recursion depth", "corewebview2", "com object", "no such interface", "ui thread",
    "accessibilityobject", "error while processing window.native"};

constexpr std::array<std::string_view, 12> WRITE_KEYWORDS = {
    "error while processing window.native", "maximum recursion depth", "corewebview2", "com object",
    "no such interface", "ui thread", "accessibilityobject", "bounds.empty", "empty.empty.empty",
    "invalidcastexception", "queryinterface", "e_nointerface"};

// Shorter than the write list: a pending partial line that only mentions the COM interop
// failures is still written when standard error is flushed.
constexpr std::array<std::string_view, 6> FLUSH_KEYWORDS = {
    "error while processing window.native", "maximum recursion depth", "corewebview2",
    "accessibilityobject", "bounds.empty", "empty.empty.empty"};

bool is_write_noise(std::string_view line) {
  // The tag is lowered first because contains_any expects lower-case keywords.
  return contains_any(line, std::array<std::string_view, 1>{text::to_lower(platform_message_tag())}) ||
         contains_any(line, WRITE_KEYWORDS);
}

bool is_flush_noise(std::string_view line) {
  return contains_any(line, std::array<std::string_view, 1>{text::to_lower(platform_message_tag())}) ||
         contains_any(line, FLUSH_KEYWORDS);
}

// PlatformErrorFilter as a sink in front of the root logger's output.
class PlatformErrorFilterSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit PlatformErrorFilterSink(spdlog::sink_ptr next) : next_(std::move(next)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    // The payload is a view without a terminating zero, so its size has to be passed along. A
    // dropped record ends here; others go to the wrapped sink, which does its own formatting.
    if (!platform_error_filter_drops(std::string_view(message.payload.data(), message.payload.size()))) {
      next_->log(message);
    }
  }
  void flush_() override { next_->flush(); }

 private:
  spdlog::sink_ptr next_;
};

}  // namespace

std::string platform_message_tag() { return "[" + std::string(PLATFORM_LOGGER_NAME) + "]"; }

bool platform_error_filter_drops(std::string_view message) { return contains_any(message, LOG_KEYWORDS); }

FilteredStderr::FilteredStderr(std::ostream& wrapped) : wrapped_(wrapped) {}

void FilteredStderr::write(std::string_view text) {
  std::lock_guard lock(mutex_);
  // The held-back tail goes in front of the new text, so a keyword split over two writes is still
  // found. After "ab\ncd", "ab" is written and "cd" kept; a following "ef\n" then completes the
  // line "cdef".
  std::string joined = std::move(pending_) + std::string(text);
  pending_.clear();
  std::size_t start = 0;
  for (std::size_t end = joined.find('\n'); end != std::string::npos; end = joined.find('\n', start)) {
    // The view points into joined, which stays unchanged until the loop is done.
    const std::string_view line = std::string_view(joined).substr(start, end - start);
    if (!is_write_noise(line)) wrapped_ << line << '\n';
    start = end + 1;
  }
  pending_ = joined.substr(start);
}

void FilteredStderr::flush() {
  std::lock_guard lock(mutex_);
  if (!pending_.empty()) {
    // The partial line is written without a newline. Whatever follows it starts a fresh pending_
    // and is judged by itself.
    if (!is_flush_noise(pending_)) wrapped_ << pending_;
    pending_.clear();
  }
  wrapped_.flush();
}

FilteredStderrBuffer::int_type FilteredStderrBuffer::overflow(int_type character) {
  // An end-of-file argument carries no character to write, and not_eof reports success for it.
  if (traits_type::eq_int_type(character, traits_type::eof())) return traits_type::not_eof(character);
  const char single = traits_type::to_char_type(character);
  filter_.write(std::string_view(&single, 1));
  return character;
}

std::streamsize FilteredStderrBuffer::xsputn(const char* text, std::streamsize count) {
  filter_.write(std::string_view(text, static_cast<std::size_t>(count)));
  // The full count is reported even if the text was held back or dropped, since a smaller one
  // would make the stream report a failure.
  return count;
}

int FilteredStderrBuffer::sync() {
  filter_.flush();
  return 0;
}

void install_windows_startup_filters() {
  if (platform::os_name() != "Windows") return;
  log::get(std::string(PLATFORM_LOGGER_NAME))->set_level(spdlog::level::critical);
  // Named loggers write straight to the shared output; only the root logger, which carries the
  // runtime's forwarded records, passes the filter.
  for (spdlog::sink_ptr& sink : log::get("root")->sinks()) sink = std::make_shared<PlatformErrorFilterSink>(sink);
  // This stream takes the real buffer before std::cerr is redirected below. In the other order the
  // filter would write into itself. The three objects are static because std::cerr goes on using
  // them after this function has returned.
  static std::ostream original(std::cerr.rdbuf());
  static FilteredStderr filter(original);
  static FilteredStderrBuffer buffer(filter);
  std::cerr.rdbuf(&buffer);
}

}  // namespace vellumor::gui
