/*
 * Each request runs on a connection thread of the HTTP server, which records it and takes the next
 * scripted reply under one lock, then answers outside it. The scripting helpers build a message,
 * wrap it as a completion and queue it through Script. Test threads read copies of the recorded
 * requests or wait on the condition variable, which is signalled after each recording.
 */
#include "kuv_agent/testing/stand_in_chat.hpp"

namespace kuv_agent::testing {

StandInChat::StandInChat() {
  http_ = std::make_unique<StandInHttpServer>([this](const StandInRequest& request,
                                                     StandInResponse& response) {
    std::pair<int, std::string> reply{
        200,
        R"({"choices":[{"index":0,"message":{"role":"assistant","content":"Nothing to do."},)"
        R"("finish_reason":"stop"}],"usage":{"prompt_tokens":1,"completion_tokens":1,"total_tokens":2}})"};
    {
      std::lock_guard lock(mu_);
      // Parsing without exceptions yields a discarded value for bad JSON, which becomes null, so a
      // malformed body is still recorded.
      Json body = Json::parse(request.body, nullptr, false);
      if (body.is_discarded()) body = nullptr;
      received_.push_back(Received{request.path, request.Header("authorization"), std::move(body)});
      if (!script_.empty()) {
        reply = std::move(script_.front());
        script_.pop_front();
      }
    }
    cv_.notify_all();
    // The route is checked only after recording, so a request to a wrong path still shows up in
    // Requests().
    if (request.method != "POST" || request.path != "/v1/chat/completions") {
      response.Send(404, "application/json", R"({"error":{"message":"no such route"}})");
      return;
    }
    response.Send(reply.first, "application/json", reply.second);
  });
}

// Destroying the server joins its connection threads, whose handler uses the mutex, script and
// records, so those must still exist here.
StandInChat::~StandInChat() { http_.reset(); }

void StandInChat::Script(int status, std::string body) {
  std::lock_guard lock(mu_);
  script_.emplace_back(status, std::move(body));
}

void StandInChat::ScriptMessage(const Json& message, const std::string& finish_reason) {
  Json choice = Json::object();
  choice["index"] = 0;
  choice["message"] = message;
  choice["finish_reason"] = finish_reason;
  Json reply = Json::object();
  reply["choices"] = Json::array({choice});
  reply["usage"] = Json::parse(R"({"prompt_tokens":10,"completion_tokens":5,"total_tokens":15})");
  Script(200, WriteJson(reply));
}

void StandInChat::ScriptText(const std::string& content) {
  Json message = Json::object();
  message["role"] = "assistant";
  message["content"] = content;
  ScriptMessage(message);
}

void StandInChat::ScriptToolCall(const std::string& call_id, const std::string& tool,
                                 const std::string& arguments) {
  Json call = Json::object();
  call["id"] = call_id;
  call["type"] = "function";
  call["function"] = Json::object();
  call["function"]["name"] = tool;
  // The arguments travel as a string holding JSON text, not as a nested object, so malformed
  // arguments can be scripted too.
  call["function"]["arguments"] = arguments;
  Json message = Json::object();
  message["role"] = "assistant";
  message["content"] = nullptr;
  message["tool_calls"] = Json::array({call});
  ScriptMessage(message, "tool_calls");
}

std::vector<StandInChat::Received> StandInChat::Requests() const {
  std::lock_guard lock(mu_);
  return received_;
}

bool StandInChat::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, limit, [&] { return received_.size() >= count; });
}

}  // namespace kuv_agent::testing
