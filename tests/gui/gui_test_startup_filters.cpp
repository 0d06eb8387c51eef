/*
 * Checks how known noise is kept out of the error output and the log. A FilteredStderr collects
 * text until a line ends, then passes the whole line to its stream or drops it, and a flush
 * settles the unfinished rest. FilteredStderrBuffer puts the same filter behind an ordinary
 * std::ostream. The log filter is a plain yes or no per message, with a list of its own.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "gui/startup_filters.h"

namespace vellumor::gui {
namespace {

TEST(FilteredStderr, HoldsPartialLinesUntilTheyEndOrAreFlushed) {
  std::ostringstream out;
  FilteredStderr filter(out);
  filter.write("partial");
  EXPECT_EQ(out.str(), "");
  filter.write(" line\nnext part");
  EXPECT_EQ(out.str(), "partial line\n");
  filter.flush();
  EXPECT_EQ(out.str(), "partial line\nnext part");
  // The first flush emptied the pending text, so a second one must not write it again.
  filter.flush();
  EXPECT_EQ(out.str(), "partial line\nnext part");
}

TEST(FilteredStderr, DropsNoiseLines) {
  struct Case {
    const char* written;
    const char* passed;
  };
  const Case cases[] = {
      {"ok 1\nSystem.InvalidCastException: QueryInterface failed\nok 2\n", "ok 1\nok 2\n"},
      {"[gui.platform] Error while processing window.native.x\n", ""},
      {"E_NOINTERFACE here\nCOM object that has been separated\n", ""},
      {"Bounds.Empty.Empty.Empty\nreal error\n", "real error\n"},
      {"\n\n", "\n\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    FilteredStderr filter(out);
    filter.write(c.written);
    // No flush is needed before reading, because each input ends in a newline and is judged by
    // then.
    EXPECT_EQ(out.str(), c.passed) << c.written;
  }
}

// An unfinished tail is judged at flush as well: the CoreWebView2 text vanishes, while the
// QueryInterface text passes.
TEST(FilteredStderr, FlushUsesTheShorterList) {
  std::ostringstream out;
  FilteredStderr filter(out);
  filter.write("QueryInterface pending");
  filter.flush();
  EXPECT_EQ(out.str(), "QueryInterface pending");

  std::ostringstream second;
  FilteredStderr noisy(second);
  noisy.write("CoreWebView2 pending");
  noisy.flush();
  EXPECT_EQ(second.str(), "");
}

TEST(FilteredStderr, WorksAsAStreamBuffer) {
  std::ostringstream out;
  FilteredStderr filter(out);
  FilteredStderrBuffer buffer(filter);
  std::ostream stream(&buffer);
  // The pieces of one line arrive separately and must be joined before judging: "kept ", 42 and
  // the newline come out as one line.
  stream << "ui thread noise\n" << "kept " << 42 << '\n' << "tail";
  EXPECT_EQ(out.str(), "kept 42\n");
  stream.flush();
  EXPECT_EQ(out.str(), "kept 42\ntail");
}

TEST(PlatformErrorFilter, DropsKnownNoiseOnly) {
  EXPECT_TRUE(platform_error_filter_drops("RecursionError: maximum recursion depth exceeded"));
  EXPECT_TRUE(platform_error_filter_drops("AccessibilityObject.Bounds"));
  EXPECT_TRUE(platform_error_filter_drops("Error while processing window.native.foo"));
  EXPECT_FALSE(platform_error_filter_drops("QueryInterface failed"));  // not on the log list
  EXPECT_FALSE(platform_error_filter_drops("Scan complete: 3 supported files found"));
}

}  // namespace
}  // namespace vellumor::gui
