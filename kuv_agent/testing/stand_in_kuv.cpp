/*
 * Answers logins, holds the event stream open and accepts JSON-RPC posts, all through one handler
 * running on the HTTP server's connection threads. A post is recorded and passed to the responder,
 * whose answer is queued; the thread serving the stream takes it from the queue and writes it out.
 * Tests can queue events of their own in the same way. One mutex guards the queue and the records,
 * and one condition variable wakes both the stream and the tests that wait for posts.
 */
#include "kuv_agent/testing/stand_in_kuv.hpp"

namespace kuv_agent::testing {
namespace {

Json Tool(const std::string& name, const std::string& description, Json properties, Json required) {
  Json schema = Json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  // With no required parameters the key is left out rather than sent as an empty array, as for
  // introspect.
  if (!required.empty()) schema["required"] = std::move(required);
  schema["additionalProperties"] = false;
  Json tool = Json::object();
  tool["name"] = name;
  tool["description"] = description;
  tool["inputSchema"] = std::move(schema);
  return tool;
}

Json Prop(const std::string& type, const std::string& description) {
  Json p = Json::object();
  p["type"] = type;
  p["description"] = description;
  return p;
}

Json Answer(const Json& request, Json result) {
  Json answer = Json::object();
  answer["jsonrpc"] = "2.0";
  // The id is copied with its own type, number or string, so the client can match the answer to
  // its request; a missing or null id is left out.
  if (request.contains("id") && !request["id"].is_null()) answer["id"] = request["id"];
  answer["result"] = std::move(result);
  return answer;
}

}  // namespace

Json StandInKuv::ServerTools() {
  Json introspect_props = Json::object();
  introspect_props["typeName"] = Prop("string", "Optional type name to describe");
  Json query_props = Json::object();
  query_props["query"] = Prop("string", "GraphQL query text");
  query_props["variables"] = Prop("object", "Query variables");
  Json mutate_props = Json::object();
  mutate_props["mutation"] = Prop("string", "GraphQL mutation text");
  mutate_props["variables"] = Prop("object", "Mutation variables");
  Json tools = Json::array();
  tools.push_back(Tool("introspect", "Describe the schema", introspect_props, Json::array()));
  tools.push_back(Tool("query", "Run a GraphQL query", query_props, Json::array({"query"})));
  tools.push_back(Tool("mutate", "Run a GraphQL mutation", mutate_props, Json::array({"mutation"})));
  return tools;
}

std::optional<Json> StandInKuv::DefaultAnswer(const Json& request) {
  std::string method = request.value("method", "");
  Json result = Json::object();
  if (method == "initialize") {
    result["protocolVersion"] = "2024-11-05";
    result["capabilities"] = Json::parse(R"({"tools":{},"resources":{"subscribe":true}})");
    result["serverInfo"] = Json::parse(R"({"name":"KUV MCP Server","version":"1.0.0"})");
    result["instructions"] = "Use the tools to work with KUV.";
  } else if (method == "tools/list") {
    result["tools"] = ServerTools();
  } else if (method == "resources/list") {
    Json list = Json::array();
    for (const char* name : {"taskCreated", "taskUpdated", "taskDeleted", "messageAdded"}) {
      Json r = Json::object();
      r["uri"] = std::string("graphql://subscription/") + name;
      r["name"] = name;
      r["mimeType"] = "application/json";
      list.push_back(std::move(r));
    }
    result["resources"] = std::move(list);
  } else if (method == "resources/subscribe") {
    result["subscribed"] = true;
    // A resources/subscribe request must carry a params object, since the uri is read from it; the
    // same holds for the name in tools/call.
    result["uri"] = request["params"].value("uri", "");
  } else if (method == "tools/call") {
    Json block = Json::object();
    block["type"] = "text";
    // The text names the tool, so a call to "query" gives "result of query" and a test can tell
    // which call an answer belongs to.
    block["text"] = "result of " + request["params"].value("name", "");
    result["content"] = Json::array({block});
  } else {
    // Built by hand because Answer always writes a result, and a JSON-RPC response carries either
    // a result or an error.
    Json answer = Json::object();
    answer["jsonrpc"] = "2.0";
    if (request.contains("id")) answer["id"] = request["id"];
    answer["error"] = Json::parse(R"({"code":-32601,"message":"Method not found"})");
    return answer;
  }
  return Answer(request, std::move(result));
}

StandInKuv::StandInKuv() {
  // Set before the server starts, since a connection thread may read it as soon as the port is
  // open.
  login_body_ =
      R"({"data":{"login":{"token":"stand-in-token-7f3a","user":{"id":"1","email":"agent@example.com"}}}})";
  http_ = std::make_unique<StandInHttpServer>(
      [this](const StandInRequest& request, StandInResponse& response) { Handle(request, response); });
}

StandInKuv::~StandInKuv() {
  {
    std::lock_guard lock(mu_);
    // Open streams are told to end first, because destroying the server joins the threads that
    // serve them. The flag changes under the lock so that a stream cannot miss it between its
    // check and its wait.
    shutting_down_ = true;
  }
  cv_.notify_all();
  // Once this returns no handler is running, so the remaining members can be destroyed.
  http_.reset();
}

void StandInKuv::SetLoginReply(int status, std::string body) {
  std::lock_guard lock(mu_);
  login_status_ = status;
  login_body_ = std::move(body);
}

void StandInKuv::SetResponder(Responder responder) {
  std::lock_guard lock(mu_);
  responder_ = std::move(responder);
}

void StandInKuv::SetPostRefusal(int status, std::string body) {
  std::lock_guard lock(mu_);
  // Stays in force for every later post. A refused post is still recorded, but the responder is
  // not run for it.
  post_refusal_ = std::make_pair(status, std::move(body));
}

void StandInKuv::PushRaw(std::string bytes) {
  {
    std::lock_guard lock(mu_);
    // Bytes pushed before a stream is open wait in the queue. Each entry is taken once, so with
    // two streams open it reaches just one of them.
    outgoing_.push_back(std::move(bytes));
  }
  cv_.notify_all();
}

void StandInKuv::PushMessage(const Json& message) {
  // The blank line ends the event; a client holds back an event until it has seen it. Use PushRaw
  // to send broken or partial frames.
  PushRaw("event: message\ndata: " + WriteJson(message) + "\n\n");
}

void StandInKuv::PushResourceUpdate(const std::string& uri, const std::string& text) {
  Json contents = Json::object();
  contents["uri"] = uri;
  contents["mimeType"] = "application/json";
  // The text is sent as a JSON string, even when it holds JSON itself, so the receiver has to
  // parse it a second time.
  contents["text"] = text;
  Json params = Json::object();
  params["uri"] = uri;
  params["contents"] = std::move(contents);
  Json note = Json::object();
  note["jsonrpc"] = "2.0";
  note["method"] = "notifications/resources/updated";
  note["params"] = std::move(params);
  PushMessage(note);
}

void StandInKuv::EndStream() {
  {
    std::lock_guard lock(mu_);
    // What was queued earlier is still written, since the stream empties the queue before it looks
    // at this flag. The flag is not cleared, so a stream opened later ends in the same way.
    end_stream_ = true;
  }
  cv_.notify_all();
}

std::vector<std::string> StandInKuv::LoginBodies() const {
  std::lock_guard lock(mu_);
  return login_bodies_;
}

std::vector<std::string> StandInKuv::StreamAuthorizations() const {
  std::lock_guard lock(mu_);
  return stream_auth_;
}

std::vector<StandInKuv::Post> StandInKuv::Posts() const {
  std::lock_guard lock(mu_);
  return posts_;
}

std::size_t StandInKuv::RequestCount() const {
  std::lock_guard lock(mu_);
  return requests_;
}

bool StandInKuv::WaitForPosts(const std::function<bool(const std::vector<Post>&)>& pred,
                              std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  // The predicate runs with the mutex held, so it must look only at the posts it is given; calling
  // Posts() or another locking method from it would deadlock.
  return cv_.wait_for(lock, limit, [&] { return pred(posts_); });
}

void StandInKuv::Handle(const StandInRequest& request, StandInResponse& response) {
  std::unique_lock lock(mu_);
  // Counts every request, including those that end in a 404.
  ++requests_;
  if (request.path == "/query" && request.method == "POST") {
    login_bodies_.push_back(request.body);
    int status = login_status_;
    std::string body = login_body_;
    // The reply is copied under the lock and sent after releasing it, so a slow client cannot hold
    // up other requests or the test.
    lock.unlock();
    response.Send(status, "application/json", body);
    return;
  }
  if (request.path.ends_with("/mcp")) {
    // Recorded before the status is checked, so refused attempts show up too and a test can follow
    // reconnects.
    stream_auth_.push_back(request.Header("authorization"));
    int status = stream_status_;
    lock.unlock();
    if (status != 200) {
      response.Send(status, "text/plain", "stream refused");
      return;
    }
    Stream(response);
    return;
  }
  if (request.path == "/message" && request.method == "POST") {
    Post post{request.path, request.query, request.Header("authorization"), request.Header("content-type"),
              Json::parse(request.body, nullptr, false)};
    // A body that is no JSON becomes null; it is still recorded and acknowledged with 202, but the
    // responder does not see it.
    if (post.body.is_discarded()) post.body = nullptr;
    posts_.push_back(post);
    std::optional<std::pair<int, std::string>> refusal = post_refusal_;
    Responder responder = responder_;
    // The lock must be released before the responder runs and its answer is queued: PushMessage
    // takes the same mutex, and a responder may itself push events.
    lock.unlock();
    // Wakes WaitForPosts as soon as the post is recorded, which may be before its answer is queued
    // or sent.
    cv_.notify_all();
    if (refusal) {
      response.Send(refusal->first, "application/json", refusal->second);
      return;
    }
    std::optional<Json> answer = post.body.is_null() ? std::nullopt : responder(post.body);
    // Like the server: the answer is queued for the stream before the post is acknowledged.
    if (answer) PushMessage(*answer);
    response.Send(202, "", "");
    return;
  }
  lock.unlock();
  response.Send(404, "text/plain", "not found");
}

void StandInKuv::Stream(StandInResponse& response) {
  // Runs on the connection's own thread for as long as the stream lasts; returning closes the
  // connection and so ends the body.
  if (!response.StartStream(200, "text/event-stream")) return;
  std::string endpoint;
  {
    std::lock_guard lock(mu_);
    endpoint = endpoint_;
  }
  // An empty endpoint sends no endpoint event, which lets a test see how the agent copes with a
  // stream that never announces one.
  if (!endpoint.empty() && !response.Write("event: endpoint\ndata: " + endpoint + "\n\n")) return;
  std::unique_lock lock(mu_);
  for (;;) {
    // The wait ends at least every 50 ms even when nothing is queued, so that the check below can
    // notice a client that has gone away.
    cv_.wait_for(lock, std::chrono::milliseconds(50),
                 [&] { return !outgoing_.empty() || end_stream_ || shutting_down_; });
    while (!outgoing_.empty()) {
      std::string bytes = std::move(outgoing_.front());
      outgoing_.pop_front();
      // Writing may block, so the lock is dropped meanwhile and posts can still be recorded and
      // answered. The queue is tested again after relocking, which picks up entries pushed during
      // the write.
      lock.unlock();
      bool written = response.Write(bytes);
      lock.lock();
      if (!written) return;
    }
    // The queue was found empty under this same hold of the lock, so nothing pushed before the end
    // is lost.
    if (end_stream_ || shutting_down_) return;
    lock.unlock();
    bool gone = response.PeerClosed();
    lock.lock();
    if (gone) return;
  }
}

}  // namespace kuv_agent::testing
