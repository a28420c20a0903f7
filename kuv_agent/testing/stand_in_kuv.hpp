#pragma once
// Stands in for the kuv server as the agent meets it: POST /query answers the login, GET /mcp is the
// event stream (any path ending in "/mcp"; the "endpoint" event first, then whatever the test or the scripted
// answers push), and POST /message acknowledges with 202 and answers on the stream. Everything it is sent is
// recorded.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kuv_agent/json.hpp"
#include "kuv_agent/testing/stand_in_http.hpp"

namespace kuv_agent::testing {

class StandInKuv {
 public:
  struct Post {
    std::string path;
    std::string query;
    std::string authorization;
    std::string content_type;
    Json body;  // null when the body was no JSON
  };

  // The JSON-RPC answer to put on the stream for a request, or none for no answer.
  using Responder = std::function<std::optional<Json>(const Json& request)>;

  StandInKuv();
  ~StandInKuv();

  [[nodiscard]] std::string base_url() const { return http_->base_url(); }

  // Scripting, before the agent connects.
  void SetLoginReply(int status, std::string body);
  void SetEndpoint(std::string endpoint) { endpoint_ = std::move(endpoint); }
  void SetStreamStatus(int status) { stream_status_ = status; }
  // Replaces the default answers (see DefaultAnswer).
  void SetResponder(Responder responder);
  // Answers posts with this status and body instead of 202 (the stream gets nothing).
  void SetPostRefusal(int status, std::string body);

  // The default answer: initialize, tools/list (introspect, query, mutate), resources/list (the four
  // resources), resources/subscribe and tools/call (a text result naming the tool).
  static std::optional<Json> DefaultAnswer(const Json& request);
  // The three tools as the server lists them.
  static Json ServerTools();

  // Stream control.
  void PushRaw(std::string bytes);
  void PushMessage(const Json& message);
  void PushResourceUpdate(const std::string& uri, const std::string& text);
  void EndStream();

  // What was sent, in order.
  [[nodiscard]] std::vector<std::string> LoginBodies() const;
  [[nodiscard]] std::vector<std::string> StreamAuthorizations() const;
  [[nodiscard]] std::vector<Post> Posts() const;
  [[nodiscard]] std::size_t RequestCount() const;

  // Waits (at most the given time, a guard against hangs) until pred holds for the posts.
  bool WaitForPosts(const std::function<bool(const std::vector<Post>&)>& pred,
                    std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  void Handle(const StandInRequest& request, StandInResponse& response);
  void Stream(StandInResponse& response);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  int login_status_ = 200;
  std::string login_body_;
  std::string endpoint_ = "/message?sessionId=s1";
  int stream_status_ = 200;
  Responder responder_ = DefaultAnswer;
  std::optional<std::pair<int, std::string>> post_refusal_;
  std::deque<std::string> outgoing_;
  bool end_stream_ = false;
  bool shutting_down_ = false;
  std::vector<std::string> login_bodies_;
  std::vector<std::string> stream_auth_;
  std::vector<Post> posts_;
  std::size_t requests_ = 0;
  std::unique_ptr<StandInHttpServer> http_;
};

}  // namespace kuv_agent::testing
