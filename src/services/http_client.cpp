/*
 * Runs one HTTP exchange per call on a fresh libcurl handle and sorts the ways it can fail into
 * the kinds of HttpError. Both http_request overloads go through perform, which sets up the
 * handle, lets run_transfer drive it and then judges the outcome. During the transfer libcurl
 * calls on_body, on_progress and, when loopback http is allowed, on_connected. An exception must
 * not cross libcurl's C frames, so these leave their reason in the shared Transfer and return a
 * value that aborts. perform looks at those stored reasons before libcurl's own result code, which
 * would only say that a callback gave up.
 */
#include "services/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <exception>
#include <memory>

#include "core/unicode_text.h"

namespace vellumor::services {
namespace {

using Clock = std::chrono::steady_clock;

// libcurl's process-wide set-up, done once before the first handle and undone at exit.
class CurlLibrary {
 public:
  CurlLibrary() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlLibrary() { curl_global_cleanup(); }
  CurlLibrary(const CurlLibrary&) = delete;
  CurlLibrary& operator=(const CurlLibrary&) = delete;
};

// The initialisation of a local static is thread-safe, so threads that send their first requests
// together still set the library up once.
void ensure_library() { static const CurlLibrary library; }

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// The easy handle's membership of the multi handle, ended before either goes.
class Attached {
 public:
  // When adding fails, the constructor throws and the destructor does not run, so a handle that
  // never joined is not removed.
  Attached(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
    if (const CURLMcode code = curl_multi_add_handle(multi_, easy_); code != CURLM_OK) {
      throw HttpError(HttpFailure::cannot_send,
                      std::string("cannot prepare the request: ") + curl_multi_strerror(code));
    }
  }
  ~Attached() { curl_multi_remove_handle(multi_, easy_); }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

 private:
  CURLM* multi_;
  CURL* easy_;
};

struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// 30000 ms reads "30 s", while 1500 ms is no whole number of seconds and reads "1500 ms".
std::string seconds_text(std::chrono::milliseconds duration) {
  const auto count = duration.count();
  if (count % 1000 == 0) return std::to_string(count / 1000) + " s";
  return std::to_string(count) + " ms";
}

// What the callbacks share with the caller; they run on the caller's thread inside perform.
struct Transfer {
  CURL* handle = nullptr;
  const HttpRequest* request = nullptr;
  // One of sink and body is set and the other is null: sink for a streamed body, body for one
  // collected in memory.
  const BodySink* sink = nullptr;
  std::string* body = nullptr;
  std::int64_t received = 0;

  // Whatever on_body caught, to be rethrown by perform once libcurl has returned.
  std::exception_ptr sink_failure;
  // Why this side ended the transfer, set by a callback or by run_transfer.
  std::optional<HttpError> abort;

  // Start of the current silence: moved forward when a byte total changes and when the connection
  // is first seen to stand.
  Clock::time_point last_activity = Clock::now();
  curl_off_t last_down = 0;
  curl_off_t last_up = 0;
  bool connected = false;
};

// Shared by on_body and perform, so the error reads the same whichever of them, or libcurl,
// noticed the size.
HttpError too_large(const HttpRequest& request) {
  return HttpError(HttpFailure::transfer, "the answer is larger than " + std::to_string(request.body_limit) + " bytes");
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  try {
    // Stays -1 when the server gave no length, which can never exceed the limit; the running total
    // then decides. With a limit of 1000 and 900 bytes received, a block of 200 makes 1100 and is
    // refused before any of it is delivered.
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    const auto limit = static_cast<std::int64_t>(transfer.request->body_limit);
    // libcurl refuses an announced length over the limit itself, but not a body that runs on
    // past it without one.
    if (announced > limit || transfer.received + static_cast<std::int64_t>(length) > limit) {
      transfer.abort.emplace(too_large(*transfer.request));
      // A return value other than the block's length makes libcurl fail the transfer.
      return 0;
    }
    if (transfer.body != nullptr) {
      transfer.body->append(data, length);
    } else {
      (*transfer.sink)(std::string_view(data, length), static_cast<std::int64_t>(announced));
    }
    // Counted only after delivery, so the total holds what the sink or the string really took.
    transfer.received += static_cast<std::int64_t>(length);
    return length;
  } catch (...) {
    transfer.sink_failure = std::current_exception();
    return 0;
  }
}

// Called by libcurl about once a second while it waits, and whenever data moves.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  // A non-zero return aborts the transfer. The two counters are totals so far, not amounts since
  // the last call.
  auto& transfer = *static_cast<Transfer*>(user);
  const HttpRequest& request = *transfer.request;
  if (request.stop.stop_requested()) {
    transfer.abort.emplace(HttpFailure::stopped, "stopped");
    return 1;
  }
  const auto now = Clock::now();
  // Sent bytes count as activity too, so a long upload does not run into the read timeout.
  if (down != transfer.last_down || up != transfer.last_up) {
    transfer.last_down = down;
    transfer.last_up = up;
    transfer.last_activity = now;
  }
  // libcurl reports a connect time of 0 until the connection stands. Restarting the clock then
  // gives the server its full read timeout: with 30 s for each, a connect that took 20 s is
  // followed by a fresh 30 s, not by what was left.
  if (!transfer.connected) {
    curl_off_t connect_time = 0;
    if (curl_easy_getinfo(transfer.handle, CURLINFO_CONNECT_TIME_T, &connect_time) == CURLE_OK && connect_time > 0) {
      transfer.connected = true;
      transfer.last_activity = now;
    }
  }
  // Until the connection is known to stand, the connect timeout runs first; the read timeout
  // still bounds the wait should the connection go unnoticed.
  const auto limit = transfer.connected ? request.read_timeout : request.connect_timeout + request.read_timeout;
  if (now - transfer.last_activity >= limit) {
    transfer.abort.emplace(HttpFailure::transfer, "no data received within " + seconds_text(request.read_timeout));
    return 1;
  }
  return 0;
}

// Before each request goes out, redirects included, once its connection stands.
int on_connected(void* user, char* primary_address, char*, int, int) {
  auto& transfer = *static_cast<Transfer*>(user);
  const char* scheme = nullptr;
  // https passes to any address. For http the test is on the address really connected to, not on
  // the name in the URL, so a name that resolves elsewhere is refused before the request is sent.
  if (curl_easy_getinfo(transfer.handle, CURLINFO_SCHEME, &scheme) != CURLE_OK || scheme == nullptr ||
      (text::ascii_lower(scheme) != "https" && !is_loopback_address(primary_address))) {
    transfer.abort.emplace(HttpFailure::cannot_send, std::string("plain http goes to a loopback address only, not to ") +
                                                         (primary_address != nullptr ? primary_address : "?"));
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

// Only asked once perform has dealt with stored reasons, the size limit and the deadline. A code
// not listed counts as a break after the request went out.
HttpFailure failure_of(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:  // the connect timeout, which perform tells from the deadline
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return HttpFailure::cannot_send;
    default:
      return HttpFailure::transfer;
  }
}

// curl_easy_setopt is variadic and reads its argument by the option's type, so Value must already
// be exactly a long, a curl_off_t or a pointer. That is why the calls write 1L and cast; a plain
// int would be read wrongly.
template <typename Value>
void set(CURL* handle, CURLoption option, Value value) {
  if (const CURLcode code = curl_easy_setopt(handle, option, value); code != CURLE_OK) {
    throw HttpError(HttpFailure::cannot_send, std::string("cannot prepare the request: ") + curl_easy_strerror(code));
  }
}

// Drives the transfer through a multi handle, whose wait a stop wakes at once; libcurl's own
// progress callback would see it only at its next call, up to a second later.
CURLcode run_transfer(CURL* handle, const std::stop_token& stop, Transfer& transfer) {
  MultiHandle multi(curl_multi_init());
  if (!multi) throw HttpError(HttpFailure::cannot_send, "cannot prepare the request");
  const Attached attached(multi.get(), handle);
  // The callback runs on the thread that requests the stop, or right here if the stop came
  // earlier; curl_multi_wakeup may be called from another thread. Being declared last, it is
  // unregistered first, so it cannot touch a multi handle that is already freed.
  const std::stop_callback wake(stop, [multi = multi.get()] { curl_multi_wakeup(multi); });
  while (true) {
    int running = 0;
    CURLMcode state = curl_multi_perform(multi.get(), &running);
    // Tested before the stop, so a transfer that has just finished keeps its result.
    if (state == CURLM_OK && running == 0) break;
    // A stop that lands between this test and the poll is not lost, because the wakeup makes that
    // poll return at once.
    if (stop.stop_requested()) {
      transfer.abort.emplace(HttpFailure::stopped, "stopped");
      return CURLE_ABORTED_BY_CALLBACK;
    }
    if (state == CURLM_OK) state = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    if (state != CURLM_OK) {
      throw HttpError(HttpFailure::transfer, std::string("the transfer failed: ") + curl_multi_strerror(state));
    }
  }
  // The result has to be fetched while the easy handle is still attached, since removing it
  // discards its message.
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == handle) return message->data.result;
  }
  throw HttpError(HttpFailure::transfer, "the transfer ended without a result");
}

// Past the deadline, libcurl's overall timeout, rather than its connect timeout? Either ends a
// connect that outlasts it; only the deadline ends an exchange under way.
std::optional<HttpError> past_deadline(CURL* handle, const HttpRequest& request) {
  // The pre-transfer time is above 0 once connecting and the TLS handshake are done. With a
  // connect timeout of 30 s and a deadline of 5 min, a hanging connect gives nullopt and keeps
  // libcurl's own message; with a deadline of 10 s it was the deadline that struck, reported as
  // cannot_send.
  curl_off_t ready_time = 0;
  const bool exchanging = curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &ready_time) == CURLE_OK && ready_time > 0;
  if (!exchanging && request.connect_timeout < request.deadline) return std::nullopt;
  return HttpError(exchanging ? HttpFailure::transfer : HttpFailure::cannot_send,
                   "no complete answer within " + seconds_text(request.deadline));
}

// Exactly one of sink and body is non-null. The request must outlive the call, as libcurl is given
// pointers into it rather than copies of the POST body.
long perform(const HttpRequest& request, const BodySink* sink, std::string* body) {
  // Refused here rather than by libcurl's protocol list, whose message names no reason.
  if (!request.loopback_http_allowed && !is_https_address(request.url)) {
    throw HttpError(HttpFailure::cannot_send, "only https addresses are used");
  }
  ensure_library();
  EasyHandle easy(curl_easy_init());
  if (!easy) throw HttpError(HttpFailure::cannot_send, "cannot prepare the request");
  CURL* handle = easy.get();

  Transfer transfer;
  transfer.handle = handle;
  transfer.request = &request;
  transfer.sink = sink;
  transfer.body = body;
  // Zeroed so that the first character tells whether libcurl wrote a message.
  char error_text[CURL_ERROR_SIZE] = {};

  HeaderList headers;
  for (const auto& header : request.headers) {
    // Append returns the head of the list, which is the same pointer once the list has an entry.
    // Ownership is therefore released before the reset, which would otherwise free the list it had
    // just stored. On failure the old list is untouched and still owned by headers.
    curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
    if (grown == nullptr) throw HttpError(HttpFailure::cannot_send, "cannot prepare the request headers");
    (void)headers.release();
    headers.reset(grown);
  }

  set(handle, CURLOPT_URL, request.url.c_str());
  set(handle, CURLOPT_ERRORBUFFER, error_text);
  set(handle, CURLOPT_NOSIGNAL, 1L);
  // The same list applies to redirects, so a server cannot lead the request to another scheme such
  // as file.
  const char* protocols = request.loopback_http_allowed ? "http,https" : "https";
  set(handle, CURLOPT_PROTOCOLS_STR, protocols);
  set(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  if (request.loopback_http_allowed) {
    set(handle, CURLOPT_PREREQFUNCTION, &on_connected);
    set(handle, CURLOPT_PREREQDATA, static_cast<void*>(&transfer));
  }
  set(handle, CURLOPT_FOLLOWLOCATION, request.max_redirects > 0 ? 1L : 0L);
  set(handle, CURLOPT_MAXREDIRS, request.max_redirects);
  set(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  set(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  set(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.deadline.count()));
  set(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.body_limit));
  set(handle, CURLOPT_FAILONERROR, request.fail_on_http_error ? 1L : 0L);
  if (!request.user_agent.empty()) set(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
  if (headers) set(handle, CURLOPT_HTTPHEADER, headers.get());
  // The size is given explicitly, so the body may hold zero bytes. An empty body that is present
  // is still sent as a POST.
  if (request.post_body) {
    set(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_body->size()));
    set(handle, CURLOPT_POSTFIELDS, request.post_body->data());
  }
  if (request.block_size > 0) set(handle, CURLOPT_BUFFERSIZE, static_cast<long>(request.block_size));
  set(handle, CURLOPT_WRITEFUNCTION, &on_body);
  set(handle, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  set(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
  set(handle, CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
  set(handle, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = run_transfer(handle, request.stop, transfer);
  // The sink's own exception comes first; libcurl's code would show merely a failed write.
  if (transfer.sink_failure) std::rethrow_exception(transfer.sink_failure);
  if (transfer.abort) throw *transfer.abort;
  // This is the case where libcurl refused an announced length before on_body saw any data.
  if (code == CURLE_FILESIZE_EXCEEDED) throw too_large(request);
  if (code == CURLE_OPERATION_TIMEDOUT) {
    if (auto deadline = past_deadline(handle, request)) throw *deadline;
  }
  if (code != CURLE_OK) {
    // The buffer names the host or the cause where libcurl filled it in; the generic text for the
    // code is the fallback.
    const std::string reason = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    throw HttpError(failure_of(code), reason);
  }

  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // libcurl fails on 400 and above by itself; a final answer outside 2xx (a redirect without a
  // target, say) is no answer either.
  if (request.fail_on_http_error && (status < 200 || status >= 300)) {
    throw HttpError(HttpFailure::cannot_send, "The requested URL returned error: " + std::to_string(status));
  }
  curl_off_t announced = -1;
  curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  // libcurl reports a body cut short itself; a streamed body is what ends up on disk, so this
  // is checked here as well rather than trusted.
  if (sink != nullptr && announced >= 0 && transfer.received != static_cast<std::int64_t>(announced)) {
    throw HttpError(HttpFailure::transfer, "the body ended after " + std::to_string(transfer.received) + " of " +
                                               std::to_string(announced) + " bytes");
  }
  return status;
}

}  // namespace

bool is_https_address(std::string_view url) { return text::ascii_lower(url.substr(0, 8)) == "https://"; }

bool is_loopback_address(std::string_view address) {
  // inet_pton needs a terminated string, which a view does not promise.
  const std::string text(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  // A host name such as "localhost" parses as neither family and is therefore not loopback.
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

HttpResponse http_request(const HttpRequest& request) {
  HttpResponse response;
  response.status = perform(request, nullptr, &response.body);
  return response;
}

long http_request(const HttpRequest& request, const BodySink& sink) { return perform(request, &sink, nullptr); }

}  // namespace vellumor::services
