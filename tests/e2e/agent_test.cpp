// The real agent program against the real server, with a scripted chat service in place of the model.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kuv_agent/testing/expect_in_order.hpp"
#include "kuv_agent/testing/stand_in_chat.hpp"
#include "tests/e2e/graphql_fixture.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using kuv_agent::testing::ExpectInOrder;
using kuv_agent::testing::StandInChat;

// The agent binary in a directory of its own, its standard error kept in a file.
class AgentProcess {
 public:
  AgentProcess(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& env)
      : err_path_(dir + "/.agent-stderr") {
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      int out = open((dir + "/.agent-stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(err, 2);
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      execl(KUV_AGENT_BINARY, KUV_AGENT_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~AgentProcess() {
    if (!exited_) {
      ::kill(pid_, SIGKILL);
      int st = 0;
      waitpid(pid_, &st, 0);
    }
  }
  AgentProcess(const AgentProcess&) = delete;
  AgentProcess& operator=(const AgentProcess&) = delete;

  std::string Stderr() const { return ReadFile(err_path_); }

  // Waits for text on standard error; false when the process ended or the guard ran out first.
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Stderr().find(text) != std::string::npos) return true;
      if (Reap(false)) return Stderr().find(text) != std::string::npos;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  void Signal(int sig) const { ::kill(pid_, sig); }

  // The exit status; 128 + the signal for a kill by signal; -1 when it did not end in time.
  int WaitForExit(std::chrono::milliseconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!Reap(false) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return exited_ ? status_ : -1;
  }

 private:
  bool Reap(bool block) {
    if (exited_) return true;
    int st = 0;
    if (waitpid(pid_, &st, block ? 0 : WNOHANG) != pid_) return false;
    exited_ = true;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return true;
  }

  pid_t pid_ = -1;
  std::string err_path_;
  bool exited_ = false;
  int status_ = -1;
};

// The log lines without their date and time prefix ("2006/01/02 15:04:05 ").
std::vector<std::string> LogMessages(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    out.push_back(line.size() >= 20 ? line.substr(20) : line);
    at = end + 1;
  }
  return out;
}

TEST(AgentProgram, AnswersAMessageThroughTheServerTools) {
  SeededServer server;  // carol@example.com (id 3) is the agent's user, bob (id 2) writes to it
  StandInChat chat;
  chat.ScriptText("Hi.");  // the connectivity probe
  chat.ScriptToolCall(
      "call_1", "mutate",
      nlohmann::json({{"mutation",
                       "mutation { createMessage(input: {content: \"Got it, Bob.\", receivers: "
                       "[\"2\"]}) { id content } }"}})
          .dump());
  chat.ScriptText("Replied to Bob.");

  AgentProcess agent(server.server().dir(), {{"KUV_URL", "http://127.0.0.1:" + std::to_string(server.port())},
                                             {"KUV_USERNAME", "carol@example.com"},
                                             {"KUV_PASSWORD", "secret"},
                                             {"OPENAI_API_KEY", "sk-e2e-key"},
                                             {"OPENAI_BASE_URL", chat.base_url()},
                                             {"OPENAI_MODEL", "test-model"},
                                             {"KUV_MAX_ITERATIONS", "3"}});
  ASSERT_TRUE(agent.WaitFor("Listening for events. Press Ctrl+C to stop.")) << agent.Stderr();

  const std::string sent = server.Graphql(
      R"(mutation { createMessage(input: {content: "Are you there?", receivers: [3]}) { id } })", "",
      server.bob());
  ASSERT_NE(sent.find("\"createMessage\":{\"id\":\"2\"}"), std::string::npos) << sent;

  ASSERT_TRUE(agent.WaitFor("Agent response: Replied to Bob.")) << agent.Stderr();
  EXPECT_EQ(server.Graphql("{ messages { senderId content receivers } }", "", server.bob()),
            R"({"data":{"messages":[{"senderId":"1","content":"hello","receivers":["2"]},)"
            R"({"senderId":"2","content":"Are you there?","receivers":["3"]},)"
            R"({"senderId":"3","content":"Got it, Bob.","receivers":["2"]}]}})");

  // The model saw bob's message in the event and the server's answer to its tool call.
  std::vector<StandInChat::Received> requests = chat.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].authorization, "Bearer sk-e2e-key");
  const auto& first = requests[1].body["messages"];
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[1]["content"].get<std::string>().find("Are you there?"), std::string::npos);
  const auto& second = requests[2].body["messages"];
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[2]["role"], "assistant");
  EXPECT_EQ(second[3]["role"], "tool");
  EXPECT_EQ(second[3]["tool_call_id"], "call_1");
  const std::string result = second[3]["content"].get<std::string>();
  EXPECT_NE(result.find("\"content\": \"Got it, Bob.\""), std::string::npos) << result;
  EXPECT_NE(result.find("\"createMessage\""), std::string::npos) << result;

  agent.Signal(SIGINT);
  EXPECT_EQ(agent.WaitForExit(), 0) << agent.Stderr();

  const std::string port = std::to_string(server.port());
  ExpectInOrder(LogMessages(agent.Stderr()),
                {
                    "No .env file found, using environment variables",
                    "Testing connectivity to OpenAI API...",
                    "✓ Successfully connected to OpenAI API",
                    "Connecting to KUV server at http://127.0.0.1:" + port + "...",
                    "Successfully authenticated with KUV server",
                    "Connecting to MCP server...",
                    "Connected to MCP server: KUV MCP Server v1.0.0",
                    "Discovered 3 MCP tools: [introspect query mutate]",
                    "Agent initialized successfully.",
                    "Event queues initialized with capacity: 100",
                    "Subscribing to KUV resources...",
                    "Available resources: [graphql://subscription/taskCreated "
                    "graphql://subscription/taskUpdated graphql://subscription/taskDeleted "
                    "graphql://subscription/messageAdded]",
                    "  Subscribed to: graphql://subscription/taskCreated",
                    "  Subscribed to: graphql://subscription/taskUpdated",
                    "  Subscribed to: graphql://subscription/taskDeleted",
                    "  Subscribed to: graphql://subscription/messageAdded",
                    "Agent queue processor started",
                    "",
                    "Listening for events. Press Ctrl+C to stop.",
                    "Received event from graphql://subscription/messageAdded",
                    "Processing message event: graphql://subscription/messageAdded",
                    "Processing 1 tool call(s)",
                    "Calling tool: mutate with args: [mutation]",
                    "Agent response: Replied to Bob.",
                    "Received shutdown signal, stopping...",
                    "Agent queue processor stopped",
                });
  const std::string log = agent.Stderr();
  EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
  for (const char* secret : {"secret", "sk-e2e-key"}) EXPECT_EQ(log.find(secret), std::string::npos) << log;
}

}  // namespace
}  // namespace e2e
