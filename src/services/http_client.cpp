#include "services/http_client.h"

#include <curl/curl.h>

#include <exception>
#include <memory>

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

std::string seconds_text(std::chrono::milliseconds duration) {
  const auto count = duration.count();
  if (count % 1000 == 0) return std::to_string(count / 1000) + " s";
  return std::to_string(count) + " ms";
}

// What the callbacks share with the caller; they run on the caller's thread inside perform.
struct Transfer {
  CURL* handle = nullptr;
  const HttpRequest* request = nullptr;
  const BodySink* sink = nullptr;
  std::string* body = nullptr;
  std::int64_t received = 0;

  std::exception_ptr sink_failure;
  std::optional<HttpError> abort;

  Clock::time_point last_activity = Clock::now();
  curl_off_t last_down = 0;
  curl_off_t last_up = 0;
  bool connected = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  try {
    if (transfer.body != nullptr) {
      if (transfer.body->size() + length > transfer.request->body_limit) {
        transfer.abort.emplace(HttpFailure::transfer,
                               "the answer is larger than " + std::to_string(transfer.request->body_limit) + " bytes");
        return 0;
      }
      transfer.body->append(data, length);
    } else {
      curl_off_t announced = -1;
      curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      (*transfer.sink)(std::string_view(data, length), static_cast<std::int64_t>(announced));
    }
    transfer.received += static_cast<std::int64_t>(length);
    return length;
  } catch (...) {
    transfer.sink_failure = std::current_exception();
    return 0;
  }
}

// Called by libcurl about once a second while it waits, and whenever data moves.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto& transfer = *static_cast<Transfer*>(user);
  const HttpRequest& request = *transfer.request;
  if (request.stop.stop_requested()) {
    transfer.abort.emplace(HttpFailure::stopped, "stopped");
    return 1;
  }
  const auto now = Clock::now();
  if (down != transfer.last_down || up != transfer.last_up) {
    transfer.last_down = down;
    transfer.last_up = up;
    transfer.last_activity = now;
  }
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

HttpFailure failure_of(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:  // only the connect timeout is libcurl's own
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
  const std::stop_callback wake(stop, [multi = multi.get()] { curl_multi_wakeup(multi); });
  while (true) {
    int running = 0;
    CURLMcode state = curl_multi_perform(multi.get(), &running);
    if (state == CURLM_OK && running == 0) break;
    if (stop.stop_requested()) {
      transfer.abort.emplace(HttpFailure::stopped, "stopped");
      return CURLE_ABORTED_BY_CALLBACK;
    }
    if (state == CURLM_OK) state = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    if (state != CURLM_OK) {
      throw HttpError(HttpFailure::transfer, std::string("the transfer failed: ") + curl_multi_strerror(state));
    }
  }
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == handle) return message->data.result;
  }
  throw HttpError(HttpFailure::transfer, "the transfer ended without a result");
}

long perform(const HttpRequest& request, const BodySink* sink, std::string* body) {
  ensure_library();
  EasyHandle easy(curl_easy_init());
  if (!easy) throw HttpError(HttpFailure::cannot_send, "cannot prepare the request");
  CURL* handle = easy.get();

  Transfer transfer;
  transfer.handle = handle;
  transfer.request = &request;
  transfer.sink = sink;
  transfer.body = body;
  char error_text[CURL_ERROR_SIZE] = {};

  HeaderList headers;
  for (const auto& header : request.headers) {
    curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
    if (grown == nullptr) throw HttpError(HttpFailure::cannot_send, "cannot prepare the request headers");
    (void)headers.release();
    headers.reset(grown);
  }

  set(handle, CURLOPT_URL, request.url.c_str());
  set(handle, CURLOPT_ERRORBUFFER, error_text);
  set(handle, CURLOPT_NOSIGNAL, 1L);
  const char* protocols = request.https_only ? "https" : "http,https";
  set(handle, CURLOPT_PROTOCOLS_STR, protocols);
  set(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  set(handle, CURLOPT_FOLLOWLOCATION, 1L);
  set(handle, CURLOPT_MAXREDIRS, request.max_redirects);
  set(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  set(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  set(handle, CURLOPT_FAILONERROR, request.fail_on_http_error ? 1L : 0L);
  if (!request.user_agent.empty()) set(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
  if (headers) set(handle, CURLOPT_HTTPHEADER, headers.get());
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
  if (transfer.sink_failure) std::rethrow_exception(transfer.sink_failure);
  if (transfer.abort) throw *transfer.abort;
  if (code != CURLE_OK) {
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

HttpResponse http_request(const HttpRequest& request) {
  HttpResponse response;
  response.status = perform(request, nullptr, &response.body);
  return response;
}

long http_request(const HttpRequest& request, const BodySink& sink) { return perform(request, &sink, nullptr); }

}  // namespace vellumor::services
