/*
 * Runs UpdateChecker against a small HTTP server on the loopback address and checks the record it
 * returns and the lines it logs. settings_for points a checker at that server and manifest_server
 * answers with a fixed body, while tests of failures and redirects pass handlers of their own. A
 * check fetches the manifest, parses it and compares its version with the caller's; a failure on
 * the way becomes one warning and an empty result. get_update_info_dict also keeps its last
 * success for a time, which the caching test follows with a clock it sets by hand.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "loopback_server.h"
#include "services/update_checker.h"
#include "support/log_capture.h"

namespace vellumor::services {
namespace {

using testing::http_reply;
using testing::LogCapture;
using testing::LoopbackServer;
using testing::Reply;

UpdateCheckSettings settings_for(const std::string& url, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  UpdateCheckSettings settings;
  settings.update_url = url;
  settings.current_version = "1.0.0";
  settings.timeout = timeout;
  // The timeout limits a single wait and the deadline the whole exchange, so a test that passes 1
  // s gets a deadline of 2 s.
  settings.deadline = 2 * timeout;
  // The test server speaks plain http, which the checker refuses unless this is set.
  settings.loopback_http_allowed = true;
  return settings;
}

LoopbackServer manifest_server(const std::string& body, int status = 200) {
  // The handler outlives this call, so it captures the body and status by value.
  return LoopbackServer([=](const testing::ReceivedRequest&) { return Reply{http_reply(status, body)}; });
}

TEST(UpdateChecker, ReadsTheManifestAndComparesVersions) {
  struct Case {
    std::string body;
    Json expected;
  };
  // A missing field takes its default, "0.0.0" or an empty text, while a field that is present is
  // passed on as it is, even null, a number or a list. A version that is not a text compares as
  // 0.0.0, so 2 is not newer than 1.0.0. "v1.2" is newer, as 2 beats 0 in the second place.
  // Unknown fields such as "extra" are dropped.
  const Case cases[] = {
      {R"({"version": "1.0.1", "download_url": "https://x/V.dmg", "release_notes": "Fixes", "extra": 1})",
       Json{{"version", "1.0.1"}, {"download_url", "https://x/V.dmg"}, {"release_notes", "Fixes"}, {"is_newer", true}}},
      {R"({"version": "1.0.0"})",
       Json{{"version", "1.0.0"}, {"download_url", ""}, {"release_notes", ""}, {"is_newer", false}}},
      {R"({})", Json{{"version", "0.0.0"}, {"download_url", ""}, {"release_notes", ""}, {"is_newer", false}}},
      {R"({"version": null, "download_url": null, "release_notes": null})",
       Json{{"version", nullptr}, {"download_url", nullptr}, {"release_notes", nullptr}, {"is_newer", false}}},
      {R"({"version": 2, "release_notes": ["a"]})",
       Json{{"version", 2}, {"download_url", ""}, {"release_notes", Json::array({"a"})}, {"is_newer", false}}},
      {R"({"version": "v1.2", "release_notes": "\u00e4"})",
       Json{{"version", "v1.2"}, {"download_url", ""}, {"release_notes", "\xC3\xA4"}, {"is_newer", true}}},
  };
  for (const auto& c : cases) {
    LogCapture log;
    auto server = manifest_server(c.body);
    UpdateChecker checker(settings_for(server.url("/updates.json")));
    const auto record = checker.get_update_info_dict("1.0.0");
    ASSERT_TRUE(record.has_value()) << c.body;
    EXPECT_EQ(record->dump(), c.expected.dump()) << c.body;
    EXPECT_TRUE(log.has_line("utils.update_checker - DEBUG - Checking for updates at: " + server.url("/updates.json")));
    const auto requests = server.requests();
    // Stops the test here if no request came, since requests[0] below would then not exist.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_NE(requests[0].head.find("User-Agent: Vellumor-UpdateChecker"), std::string::npos);
  }
}

TEST(UpdateChecker, LogsTheVersionsItCompared) {
  auto server = manifest_server(R"({"version": "1.0.1"})");
  {
    // The capture lives in a block of its own, so the second half sees only the lines of its own
    // check.
    LogCapture log;
    UpdateChecker(settings_for(server.url("/u.json"))).check_for_updates("1.0.0");
    EXPECT_TRUE(log.has_line("utils.update_checker - INFO - Update available: 1.0.0 -> 1.0.1"));
  }
  {
    LogCapture log;
    // The running version is ahead here: 1.2 beats 1.0.1 in the second number. That is reported as
    // up to date, just like an equal version.
    const auto info = UpdateChecker(settings_for(server.url("/u.json"))).check_for_updates("1.2");
    ASSERT_TRUE(info.has_value());
    EXPECT_FALSE(info->is_newer);
    EXPECT_TRUE(log.has_line("utils.update_checker - DEBUG - App is up to date (current: 1.2, remote: 1.0.1)"));
  }
}

TEST(UpdateChecker, AManifestCannotWriteLogLinesOfItsOwn) {
  // JSON escapes: the version text holds a line feed, a carriage return and an ESC sequence.
  auto server = manifest_server(
      R"({"version": "9.0.0\n2024-01-01 00:00:00,000 - utils.update_checker - ERROR - forged\r\u001b[2K"})");
  LogCapture log;
  UpdateChecker(settings_for(server.url("/u.json"))).check_for_updates("1.0.0");
  const auto lines = log.lines();
  // One line for the address and one for the outcome. The line feed in the version would make a
  // third if it were written raw. The text does not parse as a version, counts as 0.0.0 and so
  // ends in the "up to date" message.
  ASSERT_EQ(lines.size(), 2u) << log.text();
  EXPECT_EQ(lines[1],
            "utils.update_checker - DEBUG - App is up to date (current: 1.0.0, remote: 9.0.0\\n2024-01-01 00:00:00,000 - "
            "utils.update_checker - ERROR - forged\\r\\x1b[2K)");
}

TEST(UpdateChecker, EachFailureIsOneWarningOfItsClassAndNoResult) {
  const std::string network = "utils.update_checker - WARNING - Failed to check for updates (network error): ";
  const std::string parse = "utils.update_checker - WARNING - Failed to parse update manifest: ";
  const std::string unexpected = "utils.update_checker - WARNING - Unexpected error checking for updates: ";
  struct Case {
    std::string name;
    LoopbackServer::Handler handler;
    std::string warning;
  };
  // The rows fix which warning a failure gets. Bad statuses and redirects that cannot be followed
  // are network errors, and a body that is not JSON, or starts with a byte-order mark, is a parse
  // error. The rest are unexpected errors: valid JSON that is not an object, bytes that are not
  // UTF-8, a missing or shortened answer, and the time limits.
  const std::vector<Case> cases = {
      {"404", [](auto&) { return Reply{http_reply(404, "missing")}; }, network},
      {"500", [](auto&) { return Reply{http_reply(500, "")}; }, network},
      {"redirect loop", [](auto& request) { return Reply{http_reply(302, "", "Location: " + request.target + "x\r\n")}; },
       network},
      {"redirect to a local file", [](auto&) { return Reply{http_reply(302, "", "Location: file:///etc/hostname\r\n")}; },
       network},
      {"invalid JSON", [](auto&) { return Reply{http_reply(200, "{\"version\": ")}; }, parse},
      {"byte-order mark", [](auto&) { return Reply{http_reply(200, "\xEF\xBB\xBF{\"version\": \"9.0.0\"}")}; }, parse},
      {"a list", [](auto&) { return Reply{http_reply(200, R"([{"version": "9.0.0"}])")}; }, unexpected},
      {"a text", [](auto&) { return Reply{http_reply(200, R"("9.0.0")")}; }, unexpected},
      {"not UTF-8", [](auto&) { return Reply{http_reply(200, "{\"version\": \"9\xFF\"}")}; }, unexpected},
      {"no answer", [](auto&) { return Reply{"", std::chrono::milliseconds(0), true}; }, unexpected},
      {"cut short", [](auto&) { return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"version\""}; }, unexpected},
      {"slower than the timeout",
       [](auto&) { return Reply{http_reply(200, R"({"version": "9.0.0"})"), std::chrono::milliseconds(4000)}; },
       unexpected},
      // Each byte well within the timeout, the whole past the deadline.
      {"dripped",
       [](auto&) {
         // The manifest is 20 bytes and the spaces add 40, so at 100 ms a byte the body alone
         // needs about 6 s, well past the 2 s deadline. The spaces leave the JSON valid: only the
         // time can make this row fail.
         return Reply{http_reply(200, R"({"version": "9.0.0"})" + std::string(40, ' ')), std::chrono::milliseconds(0), false,
                      std::chrono::milliseconds(0), std::chrono::milliseconds(100)};
       },
       unexpected + "no complete answer within 2 s"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    LoopbackServer server(c.handler);
    UpdateChecker checker(settings_for(server.url("/updates.json"), std::chrono::seconds(1)));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(checker.get_update_info_dict("1.0.0"), std::nullopt) << c.name;
    // Room for the 2 s deadline and some delay, but less than the 4 s after which the slow row
    // would answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << c.name;
    int warnings = 0;
    bool matched = false;
    // Counts all warnings, not just the expected one, so a failure reported twice is noticed. Only
    // the start is compared, because most rows leave the detail after it open.
    for (const auto& line : log.lines()) {
      if (line.find(" - WARNING - ") == std::string::npos) continue;
      ++warnings;
      matched = matched || line.starts_with(c.warning);
    }
    EXPECT_EQ(warnings, 1) << c.name << "\n" << log.text();
    EXPECT_TRUE(matched) << c.name << "\n" << log.text();
  }
}

TEST(UpdateChecker, TheManifestIsFetchedOverHttpsOnly) {
  auto server = manifest_server(R"({"version": "9.0.0"})");
  UpdateCheckSettings settings = settings_for(server.url("/u.json"));
  // Takes back what settings_for allows, so the address is judged as it would be outside the
  // tests.
  settings.loopback_http_allowed = false;
  LogCapture log;
  EXPECT_EQ(UpdateChecker(settings).check_for_updates("1.0.0"), std::nullopt);
  // The address is refused before anything is sent: the server has seen no request at all.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(log.has_line("utils.update_checker - WARNING - Failed to check for updates (network error): only https addresses are used"))
      << log.text();
}

TEST(UpdateChecker, FollowsARedirect) {
  LoopbackServer server([](const testing::ReceivedRequest& request) {
    // The Location is only a path, so the checker has to resolve it against the address it asked
    // first.
    if (request.target == "/old") return Reply{http_reply(301, "", "Location: /new\r\n")};
    return Reply{http_reply(200, R"({"version": "2.0.0"})")};
  });
  const auto info = UpdateChecker(settings_for(server.url("/old"))).check_for_updates("1.0.0");
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->is_newer);
}

TEST(UpdateChecker, UnreachableOrUnconfiguredAddressIsNoResult) {
  int closed_port = 0;
  {
    // Started only to learn a port number that was free a moment ago. The block's end destroys the
    // server, so the connection is refused.
    LoopbackServer server([](auto&) { return Reply{}; });
    closed_port = server.port();
  }
  LogCapture log;
  UpdateChecker refused(settings_for("http://127.0.0.1:" + std::to_string(closed_port) + "/u.json"));
  EXPECT_EQ(refused.check_for_updates("1.0.0"), std::nullopt);
  EXPECT_TRUE(log.contains("WARNING - Failed to check for updates (network error): "));
  // An empty address is caught as an unexpected error, not a network one, with a message that
  // names the cause.
  UpdateChecker unconfigured(settings_for(""));
  EXPECT_EQ(unconfigured.check_for_updates("1.0.0"), std::nullopt);
  EXPECT_TRUE(log.contains("WARNING - Unexpected error checking for updates: no update address is configured"));
}

TEST(UpdateChecker, CachesASuccessFor300SecondsFromTheStartOfTheCheck) {
  // Atomic because the handler may run on another thread than the test body that reads hits and
  // sets failing.
  std::atomic<int> hits = 0;
  std::atomic<bool> failing = false;
  LoopbackServer server([&](auto&) {
    ++hits;
    return failing ? Reply{http_reply(503, "")} : Reply{http_reply(200, R"({"version": "1.0.1"})")};
  });
  double now = 1000.0;
  // The clock reads the local variable by reference, so assigning to now moves the checker's time
  // without any sleeping.
  UpdateChecker checker(settings_for(server.url("/u.json")), [&] { return now; });

  LogCapture log;
  const auto first = checker.get_update_info_dict("1.0.0");
  now += 10;
  // Another version and address still get the first record: one record serves all callers for as
  // long as it is fresh.
  const auto second = checker.get_update_info_dict("9.9.9", "http://127.0.0.1:1/elsewhere");  // not keyed
  EXPECT_EQ(hits, 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_TRUE(log.has_line("utils.update_checker - DEBUG - Returning cached update check result"));

  // The clock set back keeps the record until it is again 300 s past the stored time.
  now = 500.0;
  // The age is now 500 - 1000 = -500 s, which is below 300, so the record still counts as fresh.
  checker.get_update_info_dict("1.0.0");
  now = 1299.0;
  checker.get_update_info_dict("1.0.0");
  EXPECT_EQ(hits, 1);
  // The age is exactly 300 s, and the limit is not included: 299 s above still used the record,
  // this call asks the server again.
  now = 1300.0;
  checker.get_update_info_dict("1.0.0");
  EXPECT_EQ(hits, 2);

  // A failure is not kept: the next call asks again at once.
  failing = true;
  // 400 s after the record of 1300, so the server is asked and fails, the third hit. One second
  // later the fourth hit shows that the failure was not stored.
  now = 1700.0;
  EXPECT_EQ(checker.get_update_info_dict("1.0.0"), std::nullopt);
  failing = false;
  now = 1701.0;
  EXPECT_TRUE(checker.get_update_info_dict("1.0.0").has_value());
  EXPECT_EQ(hits, 4);
}

// Both calls must give the same checker, so that its callers share one cached record. The deadline
// here is three times the timeout, not twice as in settings_for, and plain http stays refused.
TEST(UpdateChecker, ProcessWideCheckerUsesTheBuildSettings) {
  const auto checker = UpdateChecker::process_wide();
  EXPECT_EQ(checker, UpdateChecker::process_wide());
  EXPECT_EQ(checker->settings().current_version, "1.0.0");
  EXPECT_EQ(checker->settings().timeout, std::chrono::seconds(5));
  EXPECT_EQ(checker->settings().deadline, std::chrono::seconds(15));
  EXPECT_FALSE(checker->settings().loopback_http_allowed);
}

}  // namespace
}  // namespace vellumor::services
