#pragma once
// Reading the arguments of a page's call to a method. The bridge contract has checked their
// kinds already; what is left out (or null) reads as its default here.

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vellumor::gui {

// The argument at index, null when it is left out.
inline nlohmann::ordered_json optional_argument(const nlohmann::ordered_json& arguments, std::size_t index) {
  return arguments.is_array() && index < arguments.size() ? arguments[index] : nlohmann::ordered_json(nullptr);
}

// True only for an argument that is the boolean true.
inline bool argument_flag(const nlohmann::ordered_json& arguments, std::size_t index) {
  const auto argument = optional_argument(arguments, index);
  return argument.is_boolean() && argument.get<bool>();
}

inline std::optional<std::string> optional_text(const nlohmann::ordered_json& arguments, std::size_t index) {
  const auto argument = optional_argument(arguments, index);
  if (!argument.is_string()) return std::nullopt;
  return argument.get<std::string>();
}

}  // namespace vellumor::gui
