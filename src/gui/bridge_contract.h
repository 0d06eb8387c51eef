#pragma once
// The one list of what crosses the bridge between the page and the back end, read from the
// page's own copy (web/src/bridge_contract.json, built into the program): the methods the page
// may call and the page functions the back end calls, each with the kinds of its arguments.
// The script API registers its methods from it and every page call is checked against it, so
// the page and the back end cannot drift apart unnoticed.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gui/json_encoding.h"

namespace vellumor::gui {

// The kinds of a call's arguments in order: "string", "boolean", "number", "object" (a record),
// "array" (a list); a kind ending in '?' is an optional trailing argument.
struct BridgeSignature {
  std::vector<std::string> kinds;

  // Why arguments (a JSON array from the page) do not fit; nothing when they do. A missing or
  // null optional argument fits.
  std::optional<std::string> mismatch(const nlohmann::ordered_json& arguments) const;
  std::optional<std::string> mismatch(const std::vector<PageArgument>& arguments) const;
};

struct BridgeContract {
  std::map<std::string, BridgeSignature, std::less<>> methods;
  std::map<std::string, BridgeSignature, std::less<>> page_functions;
};

// Parses a contract; throws std::runtime_error when it is malformed.
BridgeContract parse_bridge_contract(const std::string& text);
// The contract this program was built with.
const BridgeContract& bridge_contract();

}  // namespace vellumor::gui
