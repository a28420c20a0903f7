// The real agent program against the real server, with a scripted chat service in place of the model.
#include <signal.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "kuv_agent/testing/expect_in_order.hpp"
#include "kuv_agent/testing/stand_in_chat.hpp"
#include "tests/e2e/graphql_fixture.hpp"

namespace e2e {
namespace {

using kuv_agent::testing::ExpectInOrder;
using kuv_agent::testing::StandInChat;

// The log lines without their date and time prefix ("2006/01/02 15:04:05 ").
std::vector<std::string> LogMessages(const std::string& text) {
  // Splits on '\n' and cuts the prefix off each piece. A newline at the very end adds no extra
  // entry, because the loop stops once `at` reaches the size; a blank line in the middle does give
  // an empty entry.
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline runs to the end of the text; `at` then becomes size + 1, which
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // The prefix is 20 characters: 10 for the date, a space, 8 for the time, a space. A logged
    // empty message is therefore exactly 20 long and turns into "", the entry expected below just
    // before "Listening for events". Shorter lines carry no prefix and stay whole.
    out.push_back(line.size() >= 20 ? line.substr(20) : line);
    at = end + 1;
  }
  return out;
}

// Plays one full turn: bob's message reaches the agent as a subscription event, the scripted model
// asks for one mutate call and then ends with text. The turn is checked from four sides: the
// messages stored on the server, the requests the model received, the exit code and the log.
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

  ChildProcess agent(KUV_AGENT_BINARY, server.server().dir(),
                     {{"KUV_URL", "http://127.0.0.1:" + std::to_string(server.port())},
                      {"KUV_USERNAME", "carol@example.com"},
                      {"KUV_PASSWORD", "secret"},
                      {"OPENAI_API_KEY", "sk-e2e-key"},
                      {"OPENAI_BASE_URL", chat.base_url()},
                      {"OPENAI_MODEL", "test-model"},
                      {"KUV_MAX_ITERATIONS", "3"}},
                     ".agent-");
  // Bob must not write before this line appears: the agent logs it after its four subscriptions,
  // so an event sent earlier could be missed.
  ASSERT_TRUE(agent.WaitForStderr("Listening for events. Press Ctrl+C to stop.")) << agent.Stderr();

  const std::string sent = server.Graphql(
      R"(mutation { createMessage(input: {content: "Are you there?", receivers: [3]}) { id } })", "",
      server.bob());
  // The seed already holds message 1, so bob's gets id 2.
  ASSERT_NE(sent.find("\"createMessage\":{\"id\":\"2\"}"), std::string::npos) << sent;

  // The final answer comes after the tool call, so from here on the reply is stored and the
  // model's last request has been made.
  ASSERT_TRUE(agent.WaitForStderr("Agent response: Replied to Bob.")) << agent.Stderr();
  EXPECT_EQ(server.Graphql("{ messages { senderId content receivers } }", "", server.bob()),
            R"({"data":{"messages":[{"senderId":"1","content":"hello","receivers":["2"]},)"
            R"({"senderId":"2","content":"Are you there?","receivers":["3"]},)"
            R"({"senderId":"3","content":"Got it, Bob.","receivers":["2"]}]}})");

  // The model saw bob's message in the event and the server's answer to its tool call.
  std::vector<StandInChat::Received> requests = chat.Requests();
  // Request 0 is the connectivity probe, 1 carries the event, 2 carries the tool result.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].authorization, "Bearer sk-e2e-key");
  const auto& first = requests[1].body["messages"];
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[1]["content"].get<std::string>().find("Are you there?"), std::string::npos);
  const auto& second = requests[2].body["messages"];
  // Two more than in the request before: the assistant's tool call and the result that answers it,
  // tied together by the scripted id "call_1".
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[2]["role"], "assistant");
  EXPECT_EQ(second[3]["role"], "tool");
  EXPECT_EQ(second[3]["tool_call_id"], "call_1");
  const std::string result = second[3]["content"].get<std::string>();
  // The space after the colon is part of the match: the tool result is spaced out, unlike the
  // compact body Graphql returned above.
  EXPECT_NE(result.find("\"content\": \"Got it, Bob.\""), std::string::npos) << result;
  EXPECT_NE(result.find("\"createMessage\""), std::string::npos) << result;

  // The exit is awaited before the log is read, so that the two shutdown lines at its end are
  // there.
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
  // This is a plain substring search over the whole log, so any message containing the word
  // "secret" fails the test too, not just one that prints the password.
  for (const char* secret : {"secret", "sk-e2e-key"}) EXPECT_EQ(log.find(secret), std::string::npos) << log;
}

}  // namespace
}  // namespace e2e
