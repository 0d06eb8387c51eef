#pragma once
// Windows start-up filters: the web-view runtime there reports known, harmless introspection
// failures through the log and straight to standard error. These keep that noise out while
// letting everything else through. Portable so that their line handling is tested everywhere.

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace vellumor::gui {

// The web-view platform's own logger name; its message tag is the name in square brackets.
inline constexpr std::string_view PLATFORM_LOGGER_NAME = "gui.platform";
std::string platform_message_tag();

// PlatformErrorFilter: true when a log record's message is known platform noise to drop.
bool platform_error_filter_drops(std::string_view message);

// Standard error with known noise lines dropped. Text is held back until its line is complete,
// since the noise may arrive in pieces.
class FilteredStderr {
 public:
  explicit FilteredStderr(std::ostream& wrapped);

  void write(std::string_view text);
  void flush();
  std::ostream& wrapped() { return wrapped_; }

 private:
  std::mutex mutex_;
  std::ostream& wrapped_;
  std::string pending_;
};

// A stream buffer over a FilteredStderr, so that std::cerr can be pointed at it.
class FilteredStderrBuffer : public std::streambuf {
 public:
  explicit FilteredStderrBuffer(FilteredStderr& filter) : filter_(filter) {}

 protected:
  int_type overflow(int_type character) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  FilteredStderr& filter_;
};

// Raises the platform logger to CRITICAL, filters the root log and puts a FilteredStderr in
// place of std::cerr. Does something on Windows only; call once, after logging is set up.
void install_windows_startup_filters();

}  // namespace vellumor::gui
