#include <gtest/gtest.h>

#include <future>

#include "loopback_server.h"
#include "services/http_client.h"

namespace vellumor::services {
namespace {

using testing::http_reply;
using testing::LoopbackServer;
using testing::Reply;

HttpFailure failure_of(const HttpRequest& request) {
  try {
    http_request(request);
  } catch (const HttpError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no failure";
  return HttpFailure::stopped;
}

TEST(HttpClient, StreamsTheBodyWithTheAnnouncedLength) {
  const std::string body(20000, 'x');
  LoopbackServer server([&](auto&) { return Reply{http_reply(200, body)}; });
  HttpRequest request;
  request.url = server.url("/image.dmg");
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
  LoopbackServer server([](auto&) { return Reply{http_reply(200, "abc", "", false)}; });
  HttpRequest request;
  request.url = server.url("/");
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
    if (request.target == "/short") return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"};
    if (request.target == "/big") return Reply{http_reply(200, std::string(2000, 'x'))};
    if (request.target == "/ftp") return Reply{http_reply(302, "", "Location: ftp://127.0.0.1/x\r\n")};
    return Reply{http_reply(404, "")};
  });
  HttpRequest request;
  request.url = server.url("/missing");
  EXPECT_EQ(failure_of(request), HttpFailure::cannot_send);
  request.url = server.url("/ftp");
  EXPECT_EQ(failure_of(request), HttpFailure::cannot_send);
  request.url = "file:///etc/hostname";
  EXPECT_EQ(failure_of(request), HttpFailure::cannot_send);
  request.url = server.url("/short");
  EXPECT_EQ(failure_of(request), HttpFailure::transfer);
  request.url = server.url("/big");
  request.body_limit = 1000;
  EXPECT_EQ(failure_of(request), HttpFailure::transfer);

  // Asked for https alone, libcurl refuses a plain address itself, before any connection; the
  // same list holds for every redirect.
  request.url = server.url("/missing");
  request.https_only = true;
  const std::size_t asked = server.requests().size();
  EXPECT_EQ(failure_of(request), HttpFailure::cannot_send);
  EXPECT_EQ(server.requests().size(), asked);
  request.https_only = false;

  // Without failing on the status, an error answer comes back with its body.
  request.url = server.url("/missing");
  request.fail_on_http_error = false;
  EXPECT_EQ(http_request(request).status, 404);
}

TEST(HttpClient, AStopEndsAStalledTransferPromptly) {
  LoopbackServer server([](auto&) { return Reply{http_reply(200, "late"), std::chrono::milliseconds(20000)}; });
  std::stop_source stop;
  HttpRequest request;
  request.url = server.url("/");
  request.read_timeout = std::chrono::seconds(60);
  request.stop = stop.get_token();
  auto result = std::async(std::launch::async, [&] { return failure_of(request); });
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
  HttpRequest request;
  request.url = server.url("/");
  EXPECT_THROW(http_request(request, [](std::string_view, std::int64_t) { throw std::invalid_argument("disk full"); }),
               std::invalid_argument);
}

}  // namespace
}  // namespace vellumor::services
