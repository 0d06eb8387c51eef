/*
 * Gets the text of a code requirement in one of two ways: by scanning codesign's output line by
 * line for the marked one, or by putting a checked team identifier into a fixed expression.
 */
#include "services/code_requirement.h"

#include <algorithm>
#include <stdexcept>

#include "core/unicode_text.h"

namespace vellumor::services {

std::optional<std::string> designated_requirement(std::string_view codesign_output) {
  constexpr std::string_view kMark = "designated => ";
  std::size_t start = 0;
  while (start < codesign_output.size()) {
    std::size_t end = codesign_output.find('\n', start);
    if (end == std::string_view::npos) end = codesign_output.size();
    std::string_view line = codesign_output.substr(start, end - start);
    // Moved on before the checks, so that each continue goes to the next line; after an
    // unterminated last line it lies past the end and stops the loop.
    start = end + 1;
    if (line.starts_with("# ")) line.remove_prefix(2);
    if (!line.starts_with(kMark)) continue;
    std::string requirement = text::trim(line.substr(kMark.size()));
    if (!requirement.empty()) return requirement;
  }
  return std::nullopt;
}

std::string team_requirement(std::string_view team_identifier) {
  const auto letter_or_digit = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  };
  // all_of is true for an empty range, hence the separate test for an empty identifier.
  const bool plain =
      !team_identifier.empty() && std::all_of(team_identifier.begin(), team_identifier.end(), letter_or_digit);
  if (!plain) throw std::invalid_argument("\"" + std::string(team_identifier) + "\" is not a team identifier");
  return "anchor apple generic and certificate leaf[subject.OU] = \"" + std::string(team_identifier) + "\"";
}

}  // namespace vellumor::services
