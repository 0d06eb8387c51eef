#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

namespace vellumor::cli {

// Shows a run's progress on standard error: on a terminal one line redrawn in place with a bar,
// position/total, the current document and its sub-step; elsewhere one plain line per document.
// Names and sub-steps are shown with their control characters escaped (text::line_safe): a line
// feed in a name would break the redraw, an ESC sequence would reach the terminal.
class ProgressDisplay {
 public:
  ProgressDisplay(std::ostream& out, bool is_terminal, std::size_t width = 100);

  void on_file(const std::string& name, std::int64_t position, std::int64_t total);
  // A sub-step of the document at position: the line shows it under that document's name.
  void on_substep(std::int64_t position, const std::string& message);
  // Documents 1..position have ended.
  void on_progress(std::int64_t position, std::int64_t total);
  // Writes a finished line (a log line, whose layout has escaped its message already) without
  // tearing the progress line: the progress line is cleared first and drawn again below it. Safe
  // from any thread.
  void write_line(std::string_view line);
  // Clears the redrawn line so that what follows starts on a clean line.
  void finish();

 private:
  void redraw();

  std::mutex mutex_;
  std::ostream& out_;
  bool terminal_;
  std::size_t width_;
  std::int64_t done_ = 0;
  std::int64_t position_ = 0;
  std::int64_t total_ = 0;
  std::string name_;  // as shown: escaped
  std::string substep_;
  // The names of the documents in flight, by position: documents are read several at once.
  std::map<std::int64_t, std::string> in_flight_;
  bool line_open_ = false;
};

}  // namespace vellumor::cli
