/*
 * Shows progress on a stream shared with log lines: one line redrawn in place on a terminal, a
 * plain line per started file elsewhere. The event methods, write_line and finish hold the mutex,
 * and redraw relies on its caller holding it. line_open_ tells whether a redrawn line must be
 * erased before other text.
 */
#include "cli/progress_display.h"

#include <algorithm>

#include "core/line_text.h"
#include "core/unicode_text.h"

namespace vellumor::cli {
namespace {

constexpr std::size_t BAR_WIDTH = 24;

}  // namespace

// The minimum of 20 keeps the unsigned subtractions in redraw from wrapping around.
ProgressDisplay::ProgressDisplay(std::ostream& out, bool is_terminal, std::size_t width)
    : out_(out), terminal_(is_terminal), width_(width < 20 ? 20 : width) {}

void ProgressDisplay::on_file(const std::string& name, std::int64_t position, std::int64_t total) {
  std::lock_guard lock(mutex_);
  position_ = position;
  total_ = total;
  name_ = text::line_safe(name);
  substep_.clear();
  if (terminal_) {
    in_flight_[position] = name_;
    redraw();
  } else {
    // One write for the line: standard error is unbuffered.
    std::string line;
    line.append(1, '[').append(std::to_string(position)).append(1, '/').append(std::to_string(total)).append("] ");
    line.append(name_).append(1, '\n');
    out_ << line << std::flush;
  }
}

void ProgressDisplay::on_substep(std::int64_t position, const std::string& message) {
  std::lock_guard lock(mutex_);
  // With several documents in flight, the line switches to the one that reported last.
  if (const auto found = in_flight_.find(position); found != in_flight_.end()) {
    position_ = position;
    name_ = found->second;
  }
  substep_ = text::line_safe(message);
  if (terminal_) redraw();
}

void ProgressDisplay::on_progress(std::int64_t position, std::int64_t total) {
  std::lock_guard lock(mutex_);
  done_ = position;
  total_ = total;
  // Drops each entry up to and including position: after 5, document 6 stays in flight.
  in_flight_.erase(in_flight_.begin(), in_flight_.upper_bound(position));
  if (terminal_) redraw();
}

void ProgressDisplay::write_line(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (terminal_ && line_open_) out_ << "\r\033[K";
  out_ << line;
  if (!line.ends_with('\n')) out_ << '\n';
  // Puts the progress line back below the text just written.
  if (terminal_ && line_open_) {
    redraw();
  } else {
    out_ << std::flush;
  }
}

void ProgressDisplay::finish() {
  std::lock_guard lock(mutex_);
  if (terminal_ && line_open_) out_ << "\r\033[K" << std::flush;
  line_open_ = false;
}

void ProgressDisplay::redraw() {
  // 3 done of 8 gives 3 * 24 / 8 = 9 filled cells. A total of 0 gives an empty bar instead of a
  // division by zero.
  const std::size_t filled =
      total_ > 0 ? std::min(BAR_WIDTH, static_cast<std::size_t>(done_ * static_cast<std::int64_t>(BAR_WIDTH) / total_))
                 : 0;
  std::string line;
  line.reserve(BAR_WIDTH + name_.size() + substep_.size() + 32);
  line.append(1, '[').append(filled, '#').append(BAR_WIDTH - filled, '-').append("] ");
  line.append(std::to_string(position_)).append(1, '/').append(std::to_string(total_)).append(1, ' ').append(name_);
  if (!substep_.empty()) line.append(" - ").append(substep_);
  // At width 100, a line over 99 code points is cut to 98 plus "~". A wrapped line could not be
  // erased by "\r", which returns only to the start of the current row.
  if (text::code_point_count(line) > width_ - 1) line = text::truncate_code_points(line, width_ - 2) + "~";
  out_ << "\r\033[K" << line << std::flush;
  line_open_ = true;
}

}  // namespace vellumor::cli
