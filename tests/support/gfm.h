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
// tag nested in them are not told apart. Found by plain search: std::regex takes minutes over a
// long document's HTML in the sanitized builds.
inline std::vector<std::string> html_elements(const std::string& html, const std::string& tag) {
  std::vector<std::string> found;
  const std::string opening = "<" + tag;
  const std::string closing = "</" + tag + ">";
  for (std::size_t at = html.find(opening); at != std::string::npos; at = html.find(opening, at)) {
    at += opening.size();
    if (at < html.size() && html[at] != '>' && html[at] != ' ') continue;  // another tag ("<th" in "<thead")
    const std::size_t content = html.find('>', at);
    if (content == std::string::npos) break;
    const std::size_t end = html.find(closing, content + 1);
    if (end == std::string::npos) break;
    found.push_back(html.substr(content + 1, end - content - 1));
    at = end + closing.size();
  }
  return found;
}

// Text as cmark-gfm writes it in HTML: as the sign-in pages escape it, apostrophes left alone.
inline std::string html_escaped(const std::string& text) {
  return std::regex_replace(services::html_escape(text), std::regex("&#x27;"), "'");
}

}  // namespace vellumor::testing
