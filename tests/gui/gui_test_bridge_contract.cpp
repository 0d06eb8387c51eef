// The page's side of the contract is checked by the page's own tests against the same file.
#include <gtest/gtest.h>

#include <set>

#include "gui/bridge_contract.h"
#include "gui/vellumor_api.h"
#include "gui_fakes.h"

namespace vellumor::gui {
namespace {

using testing::FakeWindow;
using testing::LogCapture;

// A set makes the comparison independent of the order in which the script API lists its names.
std::set<std::string> names_of(const std::map<std::string, BridgeSignature, std::less<>>& list) {
  std::set<std::string> names;
  for (const auto& [name, signature] : list) names.insert(name);
  return names;
}

TEST(BridgeContract, TheBackEndOffersExactlyTheContractsMethods) {
  VellumorAPI api("Linux");
  const ScriptApi script = api.script_api();
  // Equality of the two sets fails in both directions: for a contract method without an
  // implementation and for an offered method the contract does not list.
  EXPECT_EQ(std::set<std::string>(script.method_names.begin(), script.method_names.end()),
            names_of(bridge_contract().methods));
}

TEST(BridgeContract, AMethodOnOneSideOnlyIsRefusedWhenTheApiIsMade) {
  const BridgeContract contract = parse_bridge_contract(R"({"methods": {"a": [], "b": ["string"]}, "page_functions": {}})");
  const auto answer = [](const nlohmann::ordered_json&) { return nlohmann::ordered_json(nullptr); };
  // The contract names a and b. Here b has no handler, and in the next line c has no entry in the
  // contract; only the exact pair is accepted.
  EXPECT_THROW(VellumorAPI::script_api_from(contract, {{"a", answer}}), std::logic_error);
  EXPECT_THROW(VellumorAPI::script_api_from(contract, {{"a", answer}, {"b", answer}, {"c", answer}}), std::logic_error);
  EXPECT_NO_THROW(VellumorAPI::script_api_from(contract, {{"a", answer}, {"b", answer}}));
}

TEST(BridgeContract, ArgumentsAreCheckedAgainstTheirKinds) {
  // One required argument followed by two optional ones, so lists of one to three arguments can
  // fit. An optional argument may be missing or null, but a value that is present must be of its
  // kind.
  const BridgeSignature signature{{"string", "boolean?", "number?"}};
  using Json = nlohmann::ordered_json;
  struct Case {
    Json arguments;
    bool fits;
  };
  const Case cases[] = {
      {Json::array({"x"}), true},
      {Json::array({"x", true, 3}), true},
      {Json::array({"x", nullptr, 3.5}), true},  // a left-out optional argument arrives as null
      {Json::array(), false},
      {Json::array({1}), false},
      {Json::array({"x", "yes"}), false},
      {Json::array({"x", true, 3, 4}), false},
      {Json::object(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    // mismatch() returns an optional that is empty when the arguments fit, hence the negation.
    EXPECT_EQ(!signature.mismatch(c.arguments).has_value(), c.fits);
  }
  // A list and a record are kinds of their own: neither passes for the other.
  const BridgeSignature lists{{"array", "object?"}};
  // The second argument is an optional record: [[]] fits without it, while [[], []] does not,
  // because a list stands where the record belongs.
  const Case list_cases[] = {
      {Json::array({Json::array()}), true},
      {Json::array({Json::array({"/a.pdf", 3}), Json::object()}), true},
      {Json::array({Json::object()}), false},
      {Json::array({Json::array(), Json::array()}), false},
      {Json::array({"/a.pdf"}), false},
  };
  for (const auto& c : list_cases) {
    SCOPED_TRACE(c.arguments.dump());
    EXPECT_EQ(!lists.mismatch(c.arguments).has_value(), c.fits);
  }
  // A required argument after an optional one is refused when the contract is parsed, and so is a
  // kind the parser does not know, such as "text" below.
  EXPECT_THROW(parse_bridge_contract(R"({"methods": {"a": ["string?", "string"]}, "page_functions": {}})"),
               std::runtime_error);
  EXPECT_THROW(parse_bridge_contract(R"({"methods": {"a": ["text"]}, "page_functions": {}})"), std::runtime_error);

  VellumorAPI api("Linux");
  const ScriptApi script = api.script_api();
  // The same checks guard the real methods when they are called by name: a number for a string, a
  // bare string where a list of paths belongs, and an unknown name are all reported as
  // invalid_argument.
  EXPECT_THROW(script.call("validate_folder", Json::array({42})), std::invalid_argument);
  EXPECT_THROW(script.call("run_again_with_ocr", Json::array({"/a.pdf"})), std::invalid_argument);
  EXPECT_THROW(script.call("no_such_method", Json::array()), std::invalid_argument);
}

TEST(BridgeContract, PageCallsOutsideTheContractAreNotMade) {
  LogCapture log;
  auto window = std::make_shared<FakeWindow>();
  VellumorAPI api("Linux");
  api.set_window(window);
  // Of these four calls only the last reaches the page. The first has an unknown name, the second
  // a string for a number, and the third five arguments where two are enough.
  api._call_js("showErorr", "typo");
  api._call_js("updateProgress", "three", 10);
  api._call_js("updateProgress", 3, 10, 100, 1000, 5);
  api._call_js("updateProgress", 3, 10);
  EXPECT_EQ(window->evaluated(), std::vector<std::string>{"updateProgress(3, 10)"});
  EXPECT_TRUE(log.contains("ERROR - Not calling showErorr: the page has no such function"));
  // Arguments are counted from 1 in the message, so "three" in first place is argument 1.
  EXPECT_TRUE(log.contains("ERROR - Not calling updateProgress: argument 1 should be a number, not string"));
}

TEST(BridgeContract, ABatchMakesTheCallsThatFitInOneEvaluation) {
  LogCapture log;
  auto window = std::make_shared<FakeWindow>();
  VellumorAPI api("Linux");
  api.set_window(window);
  api._call_js_batch({{"updateProgress", {std::int64_t{1}, std::int64_t{2}}}, {"nope", {}}, {"showCancelled", {}}});
  // An assertion rather than an expectation, because the next line reads element 0.
  ASSERT_EQ(window->evaluated().size(), 1u);
  const std::string script = window->evaluated()[0];
  // The calls that fit keep their order, and the refused one between them does not hold back
  // showCancelled().
  EXPECT_LT(script.find("updateProgress(1, 2)"), script.find("showCancelled()"));
  EXPECT_EQ(script.find("nope"), std::string::npos);
  EXPECT_TRUE(log.contains("ERROR - Not calling nope: the page has no such function"));
}

}  // namespace
}  // namespace vellumor::gui
