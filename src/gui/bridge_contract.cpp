/*
 * Turns the contract's JSON text into argument signatures and checks calls against them.
 * parse_bridge_contract() runs both sections through signatures(), which refuses unknown kinds and
 * misplaced optional ones, so mismatch() can compare arguments by position alone. Calls from the
 * page arrive as JSON, and calls described by PageArgument values are converted to JSON first, so
 * both directions obey the same rules. bridge_contract() keeps the parsed built-in text for the
 * rest of the process.
 */
#include "gui/bridge_contract.h"

#include <stdexcept>

namespace vellumor::gui {

// Generated at build time from web/src/bridge_contract.json.
extern const char* const kBridgeContractText;

namespace {

using Json = nlohmann::ordered_json;

bool is_optional(const std::string& kind) { return kind.ends_with('?'); }

std::string base_kind(const std::string& kind) { return is_optional(kind) ? kind.substr(0, kind.size() - 1) : kind; }

enum class Kind { string, boolean, number, object, array };

// The kind a contract names, with or without its '?'; nothing for a name the contract may not use.
std::optional<Kind> kind_named(const std::string& kind) {
  const std::string name = base_kind(kind);
  if (name == "string") return Kind::string;
  if (name == "boolean") return Kind::boolean;
  if (name == "number") return Kind::number;
  if (name == "object") return Kind::object;
  if (name == "array") return Kind::array;
  return std::nullopt;
}

// The match is strict, with no conversion: the text "5" does not fit a number, and 1 does not fit
// a boolean.
bool fits(Kind kind, const Json& value) {
  switch (kind) {
    case Kind::string: return value.is_string();
    case Kind::boolean: return value.is_boolean();
    case Kind::number: return value.is_number();
    // A record; a list has its own kind, so that a method taking one is never handed the other.
    case Kind::object: return value.is_object();
    case Kind::array: return value.is_array();
  }
  return false;
}

Json as_json(const PageArgument& argument) {
  return std::visit([](const auto& value) { return Json(value); }, argument);
}

// Builds one section's table. A section that is absent arrives here as null and fails the object
// test, which gives the error its name in the message.
std::map<std::string, BridgeSignature, std::less<>> signatures(const Json& list, const char* section) {
  if (!list.is_object()) throw std::runtime_error(std::string("the bridge contract has no ") + section);
  std::map<std::string, BridgeSignature, std::less<>> out;
  for (const auto& [name, kinds] : list.items()) {
    BridgeSignature signature;
    bool optional_seen = false;
    for (const auto& kind : kinds) {
      // Throws a Json::exception when the element is not a string; parse_bridge_contract() rewords
      // that as a malformed contract.
      const std::string text = kind.get<std::string>();
      if (!kind_named(text)) {
        throw std::runtime_error("the bridge contract names an unknown kind for " + name + ": " + text);
      }
      // Arguments are matched by position, so a gap can only be at the end: "string", "number?"
      // passes, while "number?", "string" is refused.
      if (optional_seen && !is_optional(text)) {
        throw std::runtime_error("the bridge contract has a required argument after an optional one: " + name);
      }
      optional_seen = optional_seen || is_optional(text);
      signature.kinds.push_back(text);
    }
    out.emplace(name, std::move(signature));
  }
  return out;
}

}  // namespace

std::optional<std::string> BridgeSignature::mismatch(const Json& arguments) const {
  // A call without arguments may come as null and counts as an empty list.
  const Json list = arguments.is_null() ? Json::array() : arguments;
  if (!list.is_array()) return "the arguments are not a list";
  if (list.size() > kinds.size()) {
    return "takes at most " + std::to_string(kinds.size()) + " arguments, not " + std::to_string(list.size());
  }
  // Walks the declared kinds rather than the arguments, so that missing ones are noticed. For
  // "string", "number?" the list ["a"] fits, because position 1 is optional, while [] gives
  // "argument 1 is missing (string)".
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const bool given = i < list.size() && !list[i].is_null();
    if (!given) {
      if (is_optional(kinds[i])) continue;
      return "argument " + std::to_string(i + 1) + " is missing (" + kinds[i] + ")";
    }
    // kinds is a public field that can be filled without the parser, so an unknown kind counts as
    // a mismatch here.
    const auto kind = kind_named(kinds[i]);
    if (!kind || !fits(*kind, list[i])) {
      return "argument " + std::to_string(i + 1) + " should be a " + base_kind(kinds[i]) + ", not " +
             list[i].type_name();
    }
  }
  return std::nullopt;
}

std::optional<std::string> BridgeSignature::mismatch(const std::vector<PageArgument>& arguments) const {
  Json list = Json::array();
  for (const auto& argument : arguments) list.push_back(as_json(argument));
  return mismatch(list);
}

BridgeContract parse_bridge_contract(const std::string& text) {
  // The last argument turns off parse exceptions; bad text gives a discarded value instead.
  const Json contract = Json::parse(text, nullptr, false);
  if (contract.is_discarded()) throw std::runtime_error("the bridge contract is not JSON");
  BridgeContract parsed;
  try {
    // value() supplies null for a missing key but throws when the contract itself is not an
    // object, which the handler below catches.
    parsed.methods = signatures(contract.value("methods", Json()), "methods");
    parsed.page_functions = signatures(contract.value("page_functions", Json()), "page functions");
  } catch (const Json::exception& error) {
    throw std::runtime_error(std::string("the bridge contract is malformed: ") + error.what());
  }
  return parsed;
}

const BridgeContract& bridge_contract() {
  // Parsed on the first call, and safely so when several threads make it. If parsing throws, the
  // static stays unset and the next call tries again.
  static const BridgeContract contract = parse_bridge_contract(kBridgeContractText);
  return contract;
}

}  // namespace vellumor::gui
