/*
 * Runs a JSON-RPC session in which requests go out as HTTP posts and their answers come back on
 * one long-lived event stream. Connect starts a reader thread that feeds the stream through
 * StreamReader into ResponseRouter; SendRequest registers an id, posts, and waits in the router
 * until the reader fills that id's slot. The router's map and done flag are shared between these
 * threads under its mutex. Connect has to come before the requests, as it supplies the post
 * address, and Close ends the waits, the stream and the thread.
 */
#include "kuv_agent/mcp_client.hpp"

#include <cmath>
#include <future>
#include <limits>
#include <memory>

#include "kuv_agent/http.hpp"
#include "kuv_agent/sse.hpp"
#include "kuv_agent/url.hpp"

namespace kuv_agent {

// An empty slot means waiting, a filled one answered; OnEvent drops answers whose id has no slot.
void ResponseRouter::Register(std::int64_t id) {
  std::lock_guard lock(mu_);
  pending_[id] = std::nullopt;
}

void ResponseRouter::Unregister(std::int64_t id) {
  std::lock_guard lock(mu_);
  pending_.erase(id);
}

Result<std::string> ResponseRouter::Wait(std::int64_t id, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  auto answered = [&] {
    auto it = pending_.find(id);
    return it != pending_.end() && it->second.has_value();
  };
  cv_.wait_until(lock, deadline, [&] { return answered() || done_; });
  auto it = pending_.find(id);
  std::optional<std::string> answer;
  if (it != pending_.end()) {
    answer = std::move(it->second);
    pending_.erase(it);
  }
  // An answer that arrived wins over a Shutdown or a deadline that came at the same time.
  if (answer) return std::move(*answer);
  if (done_) return Error("connection closed");
  return Error("timeout waiting for response");
}

void ResponseRouter::OnEvent(const std::string& type, const std::string& data) {
  // The address travels through the same queue as the notifications; Connect takes the first item
  // from there.
  if (type == "endpoint") {
    (void)notifications_.TryPush(data);
    return;
  }
  if (type != "message") return;
  Json message = Json::parse(data, nullptr, false);
  const Json* id = message.is_discarded() ? nullptr : FindMember(message, "id");
  if (!message.is_object() || id == nullptr || id->is_null()) {
    (void)notifications_.TryPush(data);
    return;
  }
  if (!id->is_number()) return;  // a text or other id matches no request of ours
  std::int64_t key = 0;
  // Fractions are cut off, so 3.0 and 3.7 both answer request 3. The bound stays just under 2^63,
  // about 9.22e18, from which on the cast would be undefined.
  if (id->is_number_float()) {
    double value = std::trunc(id->get<double>());
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return;
    key = static_cast<std::int64_t>(value);
  } else if (id->is_number_unsigned()) {
    // The JSON parser stores non-negative integers as unsigned, so our own ids come through here;
    // a value above the int64 maximum would turn negative in the cast.
    if (id->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return;
    key = static_cast<std::int64_t>(id->get<std::uint64_t>());
  } else {
    key = id->get<std::int64_t>();
  }
  {
    std::lock_guard lock(mu_);
    auto it = pending_.find(key);
    // A slot takes one answer; a second with the same id finds it filled and is dropped.
    if (it == pending_.end() || it->second.has_value()) return;
    it->second = data;
  }
  cv_.notify_all();
}

void ResponseRouter::Shutdown() {
  {
    // Set under the mutex, so a waiter cannot miss it between testing its condition and going to
    // sleep.
    std::lock_guard lock(mu_);
    done_ = true;
  }
  cv_.notify_all();
}

namespace {

// Feeds the stream into the parser, and tells Connect the status once the headers are in.
class StreamReader : public StreamSink {
 public:
  StreamReader(ResponseRouter& router, std::shared_ptr<std::promise<Result<long>>> status)
      : status_(std::move(status)),
        parser_([&router](const std::string& type, const std::string& data) { router.OnEvent(type, data); }) {
  }

  bool OnStatus(long status) override {
    status_->set_value(status);
    status_known_ = true;
    return status == 200;
  }
  bool OnData(std::string_view chunk) override { return parser_.Feed(chunk); }

  // Runs once HttpStream is back. Only a body that ended by itself is finished in the parser. If
  // no status was reported, Connect is released here with the error, or with 0, which it refuses
  // as not 200.
  void Ended(const Result<StreamEnd>& end) {
    if (end && *end == StreamEnd::kBodyEnded) parser_.Finish();
    if (!status_known_) status_->set_value(end ? Result<long>(0L) : Result<long>(end.error()));
  }

 private:
  std::shared_ptr<std::promise<Result<long>>> status_;
  bool status_known_ = false;
  SseParser parser_;
};

}  // namespace

McpClient::McpClient(std::string base_url, std::string token, McpTimeouts timeouts)
    : base_url_(std::move(base_url)), token_(std::move(token)), timeouts_(timeouts) {}

// reader_ uses this object and must be joined before the members go; destroying a joinable
// std::thread would also end the process.
McpClient::~McpClient() { (void)Close(); }

std::vector<std::string> McpClient::AuthHeaders() const {
  if (token_.empty()) return {};
  return {"Authorization: Bearer " + token_};
}

Result<void> McpClient::Connect() {
  HttpRequest request;
  request.method = "GET";
  request.url = StreamAddress(base_url_);
  request.headers = {"Accept: text/event-stream", "Cache-Control: no-cache", "Connection: keep-alive"};
  for (std::string& h : AuthHeaders()) request.headers.push_back(std::move(h));

  // Shared, so the promise outlives Connect's use of it while the reader is still inside
  // set_value.
  auto status_promise = std::make_shared<std::promise<Result<long>>>();
  std::future<Result<long>> status = status_promise->get_future();
  std::stop_token stop = stream_stop_.get_token();
  reader_ = std::thread([this, request = std::move(request), stop, status_promise] {
    StreamReader reader(router_, status_promise);
    Result<StreamEnd> end = HttpStream(request, reader, stop);
    reader.Ended(end);
    // Comes after Ended, so that events which Finish may still deliver find the queue open.
    router_.CloseNotifications();
  });
  Result<long> code = status.get();
  if (!code || *code != 200) {
    reader_.join();
    if (!code) return code.error().Wrap("failed to connect to SSE");
    return Error("SSE connection failed with status: " + std::to_string(*code));
  }

  std::string endpoint;
  auto deadline = std::chrono::steady_clock::now() + timeouts_.endpoint;
  // Whatever arrives first is taken as the endpoint. A closed queue still counts as connected,
  // with message_endpoint_ left empty; after a timeout the reader runs on until Close.
  switch (router_.Notifications().Pop(endpoint, {}, deadline)) {
    case BlockingQueue<std::string>::Outcome::kItem:
      message_endpoint_ = std::move(endpoint);
      return Ok();
    case BlockingQueue<std::string>::Outcome::kClosed:
      return Ok();
    default:
      return Error("timeout waiting for SSE endpoint event");
  }
}

std::int64_t McpClient::NextID() {
  std::lock_guard lock(id_mu_);
  return ++id_counter_;
}

Result<std::optional<Json>> McpClient::SendRequest(const std::string& method,
                                                   const std::optional<Json>& params) {
  std::int64_t id = NextID();
  std::string body = WriteJson(MakeRequest(id, method, params));
  KUV_TRY(std::string address, PostAddress(base_url_, message_endpoint_));

  // Before the post, because the answer can reach the reader thread before the post itself
  // returns.
  router_.Register(id);
  // Clears the slot on the early returns too; after Wait has erased it this does nothing.
  struct Unregister {
    ResponseRouter& router;
    std::int64_t id;
    ~Unregister() { router.Unregister(id); }
  } unregister{router_, id};

  HttpRequest request;
  request.url = address;
  request.headers = {"Content-Type: application/json"};
  for (std::string& h : AuthHeaders()) request.headers.push_back(std::move(h));
  request.body = std::move(body);
  request.timeout = timeouts_.post;
  Result<HttpResponse> reply = HttpExchange(request);
  if (!reply) return reply.error().Wrap("request failed");
  if (reply->status != 200 && reply->status != 202) {
    return Error("request failed with status " + std::to_string(reply->status) + ": " + reply->body);
  }
  KUV_TRY(std::string answer, router_.Wait(id, timeouts_.response));
  Result<Json> parsed = ParseJson(answer);
  if (!parsed) return parsed.error().Wrap("failed to parse response");
  Result<JsonRpcResponse> response = DecodeResponse(*parsed);
  if (!response) return response.error().Wrap("failed to parse response");
  if (response->error) {
    return Error("RPC error " + std::to_string(response->error->code) + ": " + response->error->message);
  }
  return std::move(response->result);
}

// Returns from the calling method when the request fails. Otherwise var holds an optional, empty
// when the answer had no result, hence the double dereference at the uses.
#define KUV_SEND(var, method, params)                            \
  Result<std::optional<Json>> var = SendRequest(method, params); \
  if (!var) return var.error()

Result<InitializeResult> McpClient::Initialize() {
  KUV_SEND(result, "initialize", MakeInitializeParams());
  if (!*result) return InitializeResult{};
  Result<InitializeResult> decoded = DecodeInitializeResult(**result);
  if (!decoded) return decoded.error().Wrap("failed to parse result");
  return decoded;
}

Result<std::vector<Tool>> McpClient::ListTools() {
  KUV_SEND(result, "tools/list", std::nullopt);
  std::vector<Tool> tools;
  if (*result) {
    Result<std::vector<Tool>> decoded = DecodeListToolsResult(**result);
    if (!decoded) return decoded.error().Wrap("failed to parse result");
    tools = std::move(*decoded);
  }
  tools_ = tools;
  return tools;
}

Result<CallToolResult> McpClient::CallTool(const std::string& name, const std::optional<Json>& arguments) {
  KUV_SEND(result, "tools/call", MakeCallToolParams(name, arguments));
  if (!*result) return CallToolResult{};
  Result<CallToolResult> decoded = DecodeCallToolResult(**result);
  if (!decoded) return decoded.error().Wrap("failed to parse result");
  return decoded;
}

Result<std::vector<Resource>> McpClient::ListResources() {
  KUV_SEND(result, "resources/list", std::nullopt);
  if (!*result) return std::vector<Resource>{};
  Result<std::vector<Resource>> decoded = DecodeListResourcesResult(**result);
  if (!decoded) return decoded.error().Wrap("failed to parse result");
  return decoded;
}

Result<void> McpClient::SubscribeResource(const std::string& uri) {
  KUV_SEND(result, "resources/subscribe", MakeSubscribeParams(uri));
  return Ok();
}

Result<void> McpClient::Close() {
  if (closed_) return Ok();
  closed_ = true;
  // Shutdown first frees the waiting requests; the stop must precede the join, which would
  // otherwise last as long as the stream.
  router_.Shutdown();
  stream_stop_.request_stop();
  if (reader_.joinable()) reader_.join();
  return Ok();
}

#undef KUV_SEND

}  // namespace kuv_agent
