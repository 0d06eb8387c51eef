/*
 * Drives the HTTP client against real servers on this machine and checks what a caller can rely
 * on: how the body arrives, how each failure is classed, and which addresses are refused before
 * anything is sent. The servers are scripted to misbehave by cutting answers short, dripping
 * bytes, redirecting or staying silent. Their request lists prove that a refused address was not
 * contacted. Most tests start from loopback_request, which permits plain http, and read failures
 * through error_of.
 */
#include <gtest/gtest.h>

#include <ifaddrs.h>

#include <future>

#include "loopback_server.h"
#include "services/http_client.h"

namespace vellumor::services {
namespace {

using testing::http_reply;
using testing::LoopbackServer;
using testing::Reply;

using namespace std::chrono_literals;

// A request to one of the tests' servers, which speak plain http on 127.0.0.1.
HttpRequest loopback_request(const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.loopback_http_allowed = true;
  return request;
}

// Returns the error by value so that its kind and text can be checked together. If nothing is
// thrown the test is marked as failed and a placeholder comes back, since the fatal assertions of
// GoogleTest work only in functions returning void.
HttpError error_of(const HttpRequest& request) {
  try {
    http_request(request);
  } catch (const HttpError& error) {
    return error;
  }
  ADD_FAILURE() << "no failure";
  return HttpError(HttpFailure::stopped, "no failure");
}

HttpFailure failure_of(const HttpRequest& request) { return error_of(request).kind(); }

// One of the machine's IPv4 addresses outside 127.0.0.0/8, if it has one.
std::optional<std::string> non_loopback_address() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> found;
  // Ends at the first match; the text is copied into found before the list is freed.
  for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    // An interface without an address has a null pointer here, so this is tested before the family
    // is read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
    if (!is_loopback_address(text)) found = text;
  }
  ::freeifaddrs(list);
  return found;
}

TEST(HttpClient, StreamsTheBodyWithTheAnnouncedLength) {
  const std::string body(20000, 'x');
  LoopbackServer server([&](auto&) { return Reply{http_reply(200, body)}; });
  HttpRequest request = loopback_request(server.url("/image.dmg"));
  // 20000 bytes in blocks of at most 8192 need at least three calls: 8192, 8192 and 3616. Each
  // call is told the full length, not what is left.
  request.block_size = 8192;
  std::string received;
  std::vector<std::int64_t> announced;
  EXPECT_EQ(http_request(request, [&](std::string_view block, std::int64_t length) {
              EXPECT_LE(block.size(), 8192u);
              received += block;
              announced.push_back(length);
            }),
            200);
  EXPECT_EQ(received, body);
  EXPECT_GE(announced.size(), 3u);
  for (const auto length : announced) EXPECT_EQ(length, 20000);
}

TEST(HttpClient, BodyWithoutLengthEndsWithTheConnection) {
  // The last argument leaves out Content-Length, so the closed connection is the only sign of the
  // end and the sink is told -1.
  LoopbackServer server([](auto&) { return Reply{http_reply(200, "abc", "", false)}; });
  HttpRequest request = loopback_request(server.url("/"));
  std::string received;
  std::int64_t announced = 0;
  http_request(request, [&](std::string_view block, std::int64_t length) {
    received += block;
    announced = length;
  });
  EXPECT_EQ(received, "abc");
  EXPECT_EQ(announced, -1);
}

TEST(HttpClient, ClassifiesFailures) {
  LoopbackServer server([](const testing::ReceivedRequest& request) {
    // Announces 10 bytes and sends 3, which has to count as a broken transfer and not as a short
    // body.
    if (request.target == "/short") return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"};
    if (request.target == "/big") return Reply{http_reply(200, std::string(2000, 'x'))};
    if (request.target == "/big-unannounced") return Reply{http_reply(200, std::string(2000, 'x'), "", false)};
    if (request.target == "/ftp") return Reply{http_reply(302, "", "Location: ftp://127.0.0.1/x\r\n")};
    return Reply{http_reply(404, "")};
  });
  HttpRequest request = loopback_request(server.url("/missing"));
  // An error status counts as cannot_send, as do a redirect to another scheme and a file address;
  // transfer is for answers that break off or grow too large.
  EXPECT_EQ(failure_of(request), HttpFailure::cannot_send);
  request.url = server.url("/ftp");
  EXPECT_EQ(failure_of(request), HttpFailure::cannot_send);
  request.url = "file:///etc/hostname";
  EXPECT_EQ(failure_of(request), HttpFailure::cannot_send);
  request.url = server.url("/short");
  EXPECT_EQ(failure_of(request), HttpFailure::transfer);

  // Over the limit, collected or streamed, announced or not.
  request.body_limit = 1000;
  // An announced length gives the excess away in the header; without one, only counting the
  // received bytes can reveal it.
  for (const char* target : {"/big", "/big-unannounced"}) {
    request.url = server.url(target);
    const HttpError collected = error_of(request);
    EXPECT_EQ(collected.kind(), HttpFailure::transfer) << target;
    EXPECT_STREQ(collected.what(), "the answer is larger than 1000 bytes") << target;
    std::size_t streamed = 0;
    try {
      http_request(request, [&](std::string_view block, std::int64_t) { streamed += block.size(); });
      ADD_FAILURE() << target << ": streamed whole";
    } catch (const HttpError& error) {
      EXPECT_EQ(error.kind(), HttpFailure::transfer) << target;
      EXPECT_STREQ(error.what(), "the answer is larger than 1000 bytes") << target;
    }
    // The limit holds for the sink as well: it may have received a part before the failure, but no
    // more than 1000 bytes.
    EXPECT_LE(streamed, 1000u) << target;
  }
  // Puts the default back, taken from a fresh request, so the last check runs without the small
  // limit.
  request.body_limit = HttpRequest().body_limit;

  // Without failing on the status, an error answer comes back with its body.
  request.url = server.url("/missing");
  request.fail_on_http_error = false;
  EXPECT_EQ(http_request(request).status, 404);
}

// Plain http is refused before any connection unless the request allows it, and then only to a
// loopback address: a redirect elsewhere is refused before the request goes out again.
TEST(HttpClient, HttpsOnlyUnlessPlainHttpToALoopbackAddressIsAllowed) {
  LoopbackServer server([](auto&) { return Reply{http_reply(200, "ok")}; });
  HttpRequest request = loopback_request(server.url("/"));
  request.loopback_http_allowed = false;
  const HttpError refused = error_of(request);
  EXPECT_EQ(refused.kind(), HttpFailure::cannot_send);
  EXPECT_STREQ(refused.what(), "only https addresses are used");
  EXPECT_TRUE(server.requests().empty());

  const std::optional<std::string> address = non_loopback_address();
  // The check that needs no second address has already run above; only the rest is skipped.
  if (!address) GTEST_SKIP() << "this machine has no IPv4 address outside 127.0.0.0/8";
  LoopbackServer elsewhere([](auto&) { return Reply{http_reply(200, "ok")}; }, 40, *address);
  LoopbackServer redirecting([&](auto&) { return Reply{http_reply(302, "", "Location: " + elsewhere.url("/") + "\r\n")}; });
  // The same refusal is expected for the address itself and for a redirect to it, so the rule has
  // to be applied again at every hop.
  for (const std::string& url : {elsewhere.url("/"), redirecting.url("/")}) {
    const HttpError error = error_of(loopback_request(url));
    EXPECT_EQ(error.kind(), HttpFailure::cannot_send) << url;
    EXPECT_EQ(std::string(error.what()), "plain http goes to a loopback address only, not to " + *address) << url;
  }
  // The redirecting server was reached once, the address it points to not at all.
  EXPECT_EQ(redirecting.requests().size(), 1u);
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(HttpClient, LoopbackAddresses) {
  // IPv4 addresses written in IPv6 form are judged by the IPv4 part. "localhost" fails because it
  // is a name, and a trailing space spoils an otherwise good address.
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true}, {"127.255.0.9", true}, {"::1", true}, {"::ffff:127.0.0.1", true},
      {"128.0.0.1", false}, {"10.0.0.1", false}, {"::", false}, {"::ffff:10.0.0.1", false},
      {"0.0.0.0", false}, {"localhost", false}, {"", false}, {"127.0.0.1 ", false},
  };
  for (const auto& [address, loopback] : cases) EXPECT_EQ(is_loopback_address(address), loopback) << address;
}

// A server that sends each byte within the read timeout holds a request only until its deadline.
TEST(HttpClient, TheDeadlineEndsADrippingAnswer) {
  // At 100 ms a byte the 60-byte body alone takes 6 s. The read timeout of 1 s is not reached
  // between bytes, so only the deadline can end this at 1.5 s.
  LoopbackServer server([](auto&) { return Reply{http_reply(200, std::string(60, 'd')), 0ms, false, 0ms, 100ms}; });
  HttpRequest request = loopback_request(server.url("/"));
  request.read_timeout = 1s;
  request.deadline = 1500ms;
  const auto started = std::chrono::steady_clock::now();
  const HttpError error = error_of(request);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(error.kind(), HttpFailure::transfer);
  EXPECT_STREQ(error.what(), "no complete answer within 1500 ms");
  EXPECT_LT(took, 2500ms);
}

TEST(HttpClient, WithoutRedirectsARedirectIsTheAnswer) {
  LoopbackServer target([](auto&) { return Reply{http_reply(200, "moved here")}; });
  LoopbackServer server([&](auto&) { return Reply{http_reply(307, "see there", "Location: " + target.url("/token") + "\r\n")}; });
  HttpRequest request = loopback_request(server.url("/token"));
  request.post_body = "code=secret";
  // With no redirects allowed, the 307 is handed back with its own body, and the posted code stays
  // with the first server.
  request.max_redirects = 0;
  request.fail_on_http_error = false;
  const HttpResponse response = http_request(request);
  EXPECT_EQ(response.status, 307);
  EXPECT_EQ(response.body, "see there");
  EXPECT_TRUE(target.requests().empty());
  // Now the same status is an error, and the target still sees no request.
  request.fail_on_http_error = true;
  EXPECT_EQ(failure_of(request), HttpFailure::cannot_send);
  EXPECT_TRUE(target.requests().empty());
}

TEST(HttpClient, AStopEndsAStalledTransferPromptly) {
  LoopbackServer server([](auto&) { return Reply{http_reply(200, "late"), std::chrono::milliseconds(20000)}; });
  std::stop_source stop;
  HttpRequest request = loopback_request(server.url("/"));
  // Longer than the server's 20 s delay, so neither a timeout nor the answer can end the request
  // before the stop does.
  request.read_timeout = std::chrono::seconds(60);
  request.stop = stop.get_token();
  auto result = std::async(std::launch::async, [&] { return failure_of(request); });
  // Gives the request time to connect and wait for its answer, so the stop meets a stalled
  // transfer.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto asked = std::chrono::steady_clock::now();
  stop.request_stop();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(result.get(), HttpFailure::stopped);
  // At once, not at libcurl's next progress call.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(300));
}

TEST(HttpClient, ASinkFailureReachesTheCaller) {
  LoopbackServer server([](auto&) { return Reply{http_reply(200, "abc")}; });
  HttpRequest request = loopback_request(server.url("/"));
  // The exception has to get past libcurl's C code, which cannot carry it, and reach the caller
  // with its own type instead of becoming an HttpError.
  EXPECT_THROW(http_request(request, [](std::string_view, std::int64_t) { throw std::invalid_argument("disk full"); }),
               std::invalid_argument);
}

}  // namespace
}  // namespace vellumor::services
