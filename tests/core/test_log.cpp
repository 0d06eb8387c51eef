#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ostream_sink.h>

#include <regex>
#include <sstream>

#include "core/log.h"
#include "support/forging_names.h"

namespace vellumor {
namespace {

TEST(Log, LineLayoutLevelNamesAndOneSharedOutput) {
  std::ostringstream captured;
  auto early = log::get("test.early");  // made before the output is chosen
  log::configure(std::make_shared<spdlog::sinks::ostream_sink_mt>(captured), spdlog::level::info);

  early->info("first");
  log::get("utils.file_scanner")->warn("second {}");  // braces in a message are text
  log::get("PDFExtractor")->error("third");
  log::get("x")->critical("fourth");
  log::get("x")->debug("dropped at INFO");

  const std::string out = captured.str();
  const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} - ([^ ]+) - ([A-Z]+) - (.*))");
  std::istringstream lines(out);
  std::vector<std::string> seen;
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, line)) << text;
    seen.push_back(m[1].str() + "|" + m[2].str() + "|" + m[3].str());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"test.early|INFO|first", "utils.file_scanner|WARNING|second {}",
                                            "PDFExtractor|ERROR|third", "x|CRITICAL|fourth"}));
  log::configure(std::make_shared<spdlog::sinks::ostream_sink_mt>(captured), spdlog::level::warn);
}

// A message quotes names and errors: each is one log line whatever they hold.
TEST(Log, AMessageIsOneLineWhateverItQuotes) {
  for (const auto& [what, name, shown] : testing::forging_names()) {
    SCOPED_TRACE(what);
    std::ostringstream captured;
    log::configure(std::make_shared<spdlog::sinks::ostream_sink_mt>(captured), spdlog::level::info);
    log::get("PDFExtractor")->error("Error extracting " + name + ": damaged");
    const std::string line = captured.str();
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_TRUE(line.ends_with(" - PDFExtractor - ERROR - Error extracting " + shown + ": damaged\n")) << line;
  }
  log::configure(std::make_shared<spdlog::sinks::null_sink_mt>(), spdlog::level::warn);
}

TEST(Log, LevelNames) {
  EXPECT_EQ(log::level_from_name("DEBUG"), spdlog::level::debug);
  EXPECT_EQ(log::level_from_name("WARNING"), spdlog::level::warn);
  EXPECT_EQ(log::configured_level(), spdlog::level::info);
}

}  // namespace
}  // namespace vellumor
