/*
 * Turns version text into a vector of up to three numbers and orders two versions by comparing
 * their vectors. Outer white space and leading "v" letters go first, then the text is cut at its
 * dots and each field is read as an integer. Unreadable versions become 0.0.0 on either side, so a
 * comparison gives an order and not an error.
 */
#include "services/version.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "core/unicode_text.h"

namespace vellumor::services {
namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A decimal integer, optionally signed, with white space allowed around it.
std::optional<long long> field_value(std::string_view field) {
  while (!field.empty() && is_ascii_space(field.front())) field.remove_prefix(1);
  while (!field.empty() && is_ascii_space(field.back())) field.remove_suffix(1);
  bool negative = false;
  if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
    negative = field.front() == '-';
    field.remove_prefix(1);
  }
  // One sign is already gone here, so "+-5" fails on its second sign, which from_chars alone would
  // accept as a minus.
  if (field.empty() || !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  long long value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // A number too large for long long ends here, and parse_version then gives 0.0.0.
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return negative ? -value : value;
}

int compare_parsed(const std::vector<long long>& current, const std::vector<long long>& remote) {
  // Vectors compare number by number, so {1, 10} is newer than {1, 9}, which a comparison of the
  // texts would turn round.
  if (current < remote) return -1;
  if (remote < current) return 1;
  return 0;
}

}  // namespace

std::vector<long long> parse_version(std::string_view version_str) {
  const std::vector<long long> zero{0, 0, 0};
  const std::string trimmed = text::trim(version_str);
  std::string_view rest = trimmed;
  while (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);

  std::vector<long long> parts;
  std::size_t start = 0;
  // The loop ends after three fields, so in "1.2.3.beta" the last field is not looked at.
  while (parts.size() < 3) {
    const std::size_t dot = rest.find('.', start);
    const std::string_view field = rest.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    const auto value = field_value(field);
    // An empty field counts as unreadable too: "1." gives 0.0.0, not {1}.
    if (!value) return zero;
    parts.push_back(*value);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

std::vector<long long> parse_version_value(const nlohmann::ordered_json& version) {
  if (!version.is_string()) return {0, 0, 0};
  return parse_version(std::string_view(version.get_ref<const std::string&>()));
}

int compare_versions(std::string_view current, std::string_view remote) {
  return compare_parsed(parse_version(current), parse_version(remote));
}

int compare_version_value(std::string_view current, const nlohmann::ordered_json& remote) {
  return compare_parsed(parse_version(current), parse_version_value(remote));
}

}  // namespace vellumor::services
