#pragma once
// The JSON text of page calls. The page sees exactly this text, so the layout is fixed here
// rather than left to a library: ", " and ": " separators, insertion order, ASCII-only output.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace vellumor::gui {

// A string literal: quote and backslash escaped, \n \r \t \b \f, every other character outside
// the blank..tilde range as \uXXXX (lower-case hex, surrogate pairs above U+FFFF). Bytes that do
// not form UTF-8 count as U+FFFD.
std::string json_text_literal(std::string_view utf8);

// The shortest decimal text that reads back as the same value; NaN and the infinities, which
// JSON lacks, as the script literals NaN, Infinity and -Infinity.
std::string json_number(double value);

// Maps in insertion order joined by ", ", entries "key: value", lists "[a, b]", no line breaks.
std::string encode_json(const nlohmann::ordered_json& value);

// One argument of a page call: text, boolean, integer, fraction or map.
using PageArgument = std::variant<std::string, bool, std::int64_t, double, nlohmann::ordered_json>;

std::string encode_page_argument(const PageArgument& argument);

// "name(arg1, arg2)"; the name is used unchanged.
std::string page_call(std::string_view function_name, const std::vector<PageArgument>& arguments);

// One page call of a batch.
struct PageCall {
  std::string function_name;
  std::vector<PageArgument> arguments;
};

// One script that makes the calls in order; a call that throws does not keep the later ones
// from being made, and the script then throws with every failure's message.
std::string page_calls(const std::vector<PageCall>& calls);

}  // namespace vellumor::gui
