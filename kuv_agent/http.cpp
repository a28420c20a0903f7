/*
 * Performs one HTTP transfer per call with libcurl and hands the answer to a StreamSink, first the
 * status and then the body in pieces. Run drives the transfer through a multi handle, because its
 * poll can be woken from another thread when a stop is requested. HttpExchange collects everything
 * into a response, while HttpStream passes the pieces to the caller's sink as they arrive. An HTTP
 * error status is not a failure here: it reaches the sink like any other, and Error is kept for
 * transfers that break down.
 */
#include "kuv_agent/http.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <vector>

namespace kuv_agent {
namespace {

// Several threads may make their first request together; call_once lets one of them initialise
// libcurl while the others wait.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// What the callbacks of one transfer share. It lives on the stack of Run, and libcurl uses it only
// while Run drives the transfer.
struct Transfer {
  CURL* easy = nullptr;
  StreamSink* sink = nullptr;
  bool status_sent = false;
  // Records that the sink said no, since libcurl itself reports only a failed write.
  bool refused = false;

  // A status is final once its header block ends and it is not an informational 1xx.
  bool ReportStatus() {
    if (status_sent) return true;
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    // After a 100 the real status is still to come in a later header block, so nothing is reported
    // yet.
    if (code < 200) return true;
    status_sent = true;
    if (!sink->OnStatus(code)) refused = true;
    return !refused;
  }
};

// libcurl calls this once per header line, and the empty line ends a block. Returning 0, a count
// that differs from the one received, aborts the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    if (!t->ReportStatus()) return 0;
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Makes sure that the sink has seen the status before its first data.
  if (!t->ReportStatus()) return 0;
  if (!t->sink->OnData(std::string_view(data, size * count))) {
    t->refused = true;
    return 0;
  }
  return size * count;
}

Result<StreamEnd> Run(const HttpRequest& request, StreamSink& sink, std::stop_token stop) {
  GlobalInit();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return Error("cannot set up the HTTP client");
  std::vector<std::string> lines = request.headers;
  // Without this libcurl waits for a "100 Continue" before sending larger bodies.
  if (request.method == "POST") lines.emplace_back("Expect:");
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const std::string& h : lines) {
    // On failure the old list stays intact and owned. On success the result includes the old list,
    // so the pointer must be released before the reset, which would otherwise free the list still
    // in use.
    curl_slist* grown = curl_slist_append(headers.get(), h.c_str());
    if (grown == nullptr) return Error("cannot set up the HTTP client");
    (void)headers.release();
    headers.reset(grown);
  }
  Transfer transfer{easy.get(), &sink};
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // libcurl does not copy the body, so the request must stay alive until the transfer ends. The
    // explicit size lets the body contain zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  // Without a positive timeout no limit is set, so a stream can stay open for as long as it lasts.
  if (request.timeout.count() > 0) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  }
  if (curl_multi_add_handle(multi.get(), h) != CURLM_OK) return Error("cannot set up the HTTP client");

  // Declared after the handles, so it is gone before they are cleaned up.
  CURLM* m = multi.get();
  // curl_multi_wakeup may be called from another thread, and it ends a poll in progress. If the
  // stop was requested earlier, the callback runs right here and the loop sees the stop on its
  // first check.
  std::stop_callback wake(stop, [m] { curl_multi_wakeup(m); });

  CURLcode outcome = CURLE_OK;
  bool done = false;
  while (!done) {
    if (stop.stop_requested()) {
      curl_multi_remove_handle(m, h);
      return StreamEnd::kStopped;
    }
    int running = 0;
    CURLMcode mc = curl_multi_perform(m, &running);
    if (mc != CURLM_OK) {
      curl_multi_remove_handle(m, h);
      return Error(curl_multi_strerror(mc));
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        // The result is copied at once, because the message is no longer valid after the handle is
        // removed.
        outcome = msg->data.result;
        done = true;
      }
    }
    if (done || running == 0) break;
    // Waits for network activity or a wakeup, for at most 1000 ms, before the loop checks again.
    mc = curl_multi_poll(m, nullptr, 0, 1000, nullptr);
    if (mc != CURLM_OK) {
      curl_multi_remove_handle(m, h);
      return Error(curl_multi_strerror(mc));
    }
  }
  curl_multi_remove_handle(m, h);
  // Must come before the check of outcome: a refusal aborts the transfer, and libcurl reports that
  // as an error.
  if (transfer.refused) return StreamEnd::kRefused;
  if (outcome != CURLE_OK) return Error(errbuf[0] != '\0' ? errbuf : curl_easy_strerror(outcome));
  if (!transfer.status_sent) {
    // No body and nothing else reported the status, e.g. an answer without headers' end seen.
    transfer.ReportStatus();
    if (transfer.refused) return StreamEnd::kRefused;
  }
  return StreamEnd::kBodyEnded;
}

// Accepts everything, so a transfer with this sink never ends as refused.
class CollectSink : public StreamSink {
 public:
  explicit CollectSink(HttpResponse& out) : out_(out) {}
  bool OnStatus(long status) override {
    out_.status = status;
    return true;
  }
  bool OnData(std::string_view chunk) override {
    out_.body.append(chunk);
    return true;
  }

 private:
  HttpResponse& out_;
};

}  // namespace

Result<HttpResponse> HttpExchange(const HttpRequest& request, std::stop_token stop) {
  HttpResponse response;
  CollectSink sink(response);
  KUV_TRY(StreamEnd end, Run(request, sink, stop));
  // A stopped transfer may have left half a body, so it becomes an error here. HttpStream returns
  // kStopped to its caller instead.
  if (end == StreamEnd::kStopped) return Error(std::string(kCancelledText));
  return response;
}

Result<StreamEnd> HttpStream(const HttpRequest& request, StreamSink& sink, std::stop_token stop) {
  return Run(request, sink, stop);
}

}  // namespace kuv_agent
