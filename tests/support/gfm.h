#pragma once
// Markdown read back the way GitHub reads it: rendered to HTML by Debian's cmark-gfm (tables on,
// raw HTML kept, so a <br> in a table cell stays one), and the HTML's elements picked out.

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/process_runner.h"
#include "services/oauth_pages.h"

namespace vellumor::testing {

// nullopt when cmark-gfm is not installed (scripts/packages/markdown.txt installs it).
inline std::optional<std::string> render_gfm(const std::string& markdown, const std::filesystem::path& scratch) {
  const auto program = platform::find_executable("cmark-gfm");
  if (!program) return std::nullopt;
  const auto file = scratch / "rendered.md";
  std::ofstream(file, std::ios::binary) << markdown;
  const auto result = platform::run_process({program->string(), "--unsafe", "-e", "table", "-e", "strikethrough",
                                             "-e", "autolink", file.string()});
  if (!result.succeeded()) return std::string("cmark-gfm failed: ") + result.standard_error;
  return result.standard_output;
}

// The inner HTML of each element of this tag ("td", "h2", "li"), in order; elements of the same
// tag nested in them are not told apart.
inline std::vector<std::string> html_elements(const std::string& html, const std::string& tag) {
  std::vector<std::string> found;
  const std::regex element("<" + tag + "(?: [^>]*)?>([\\s\\S]*?)</" + tag + ">");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), element); it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

// Text as cmark-gfm writes it in HTML: as the sign-in pages escape it, apostrophes left alone.
inline std::string html_escaped(const std::string& text) {
  return std::regex_replace(services::html_escape(text), std::regex("&#x27;"), "'");
}

}  // namespace vellumor::testing
