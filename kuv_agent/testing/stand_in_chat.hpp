#pragma once
// Stands in for a chat-completions service: answers each POST .../chat/completions with the next
// scripted reply (a plain text answer once the script is used up) and records what it was sent.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kuv_agent/json.hpp"
#include "kuv_agent/testing/stand_in_http.hpp"

namespace kuv_agent::testing {

class StandInChat {
 public:
  struct Received {
    std::string path;
    std::string authorization;
    Json body;  // null when the body was no JSON
  };

  StandInChat();
  ~StandInChat();

  // The base address to configure, ending in "/v1".
  [[nodiscard]] std::string base_url() const { return http_->base_url() + "/v1"; }

  void Script(int status, std::string body);
  // A reply whose first choice is this message, finishing with the reason.
  void ScriptMessage(const Json& message, const std::string& finish_reason = "stop");
  void ScriptText(const std::string& content);
  // A reply asking for one call of the tool with the argument text.
  void ScriptToolCall(const std::string& call_id, const std::string& tool, const std::string& arguments);

  [[nodiscard]] std::vector<Received> Requests() const;
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::pair<int, std::string>> script_;
  std::vector<Received> received_;
  std::unique_ptr<StandInHttpServer> http_;
};

}  // namespace kuv_agent::testing
