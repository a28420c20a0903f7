/*
 * Exercises the agent without a network: a scripted chat model and a table-driven tool server take
 * the places of the real ones, and their recorded calls are compared with the expected ones along
 * with the captured log lines. The first tests call ProcessEvent and the prompt builders directly
 * on the test's thread. The queue tests use queues that no worker drains, so that lengths and
 * drops are exact. The worker tests start the real thread, use WaitForCalls to learn how far it
 * has come, and read the recorded calls without the lock after Stop.
 */
#include "kuv_agent/agent.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "kuv_agent/app.hpp"
#include "kuv_agent/testing/captured_log.hpp"

namespace kuv_agent {
namespace {

using Lines = testing::CapturedLog;

// Answers come from handler when it is set, otherwise from script in order, and once script is
// empty the answer is a plain "done", which ends the tool loop. A test that scripts nothing
// therefore still gets a successful event.
class FakeChat : public ChatModel {
 public:
  std::deque<Result<ChatMessage>> script;
  // Takes precedence over script and receives the stop token, so a test can hold a model call open
  // or make it end on a stop.
  std::function<Result<ChatMessage>(std::stop_token, const std::vector<ChatMessage>&)> handler;
  // One copy of the whole conversation per call, taken on entry. Messages the agent appends later
  // don't show up in an earlier entry, so calls[1] is exactly what the second request carried.
  std::vector<std::vector<ChatMessage>> calls;
  std::vector<std::size_t> tool_counts;

  Result<ChatMessage> Chat(std::stop_token stop, const std::vector<ChatMessage>& messages,
                           const std::vector<FunctionTool>& tools) override {
    {
      // The call is recorded under the lock and the lock is released before handler runs. A
      // handler that blocks would otherwise keep WaitForCalls and Count from ever seeing the call
      // that is in progress.
      std::lock_guard lock(mu_);
      calls.push_back(messages);
      tool_counts.push_back(tools.size());
    }
    cv_.notify_all();
    if (handler) return handler(stop, messages);
    std::lock_guard lock(mu_);
    if (script.empty()) return ChatMessage{.role = "assistant", .content = "done"};
    Result<ChatMessage> next = std::move(script.front());
    script.pop_front();
    return next;
  }
  bool WaitForCalls(std::size_t n) {
    std::unique_lock lock(mu_);
    // Counts calls that have begun, not ones that have returned. The limit of 20 seconds turns a
    // worker that never calls the model into a false result, and so a failed assertion, instead of
    // a hang.
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return calls.size() >= n; });
  }
  std::size_t Count() {
    std::lock_guard lock(mu_);
    return calls.size();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
};

class FakeTools : public ToolCaller {
 public:
  std::vector<Tool> listed;
  std::optional<Error> list_error;
  // Keyed by tool name. A name without an entry succeeds with "ok " and the name, so a test lists
  // just the tools that must fail or return particular text.
  std::map<std::string, Result<CallToolResult>> results;
  std::vector<std::pair<std::string, std::optional<Json>>> called;

  Result<std::vector<Tool>> ListTools() override {
    if (list_error) return *list_error;
    return listed;
  }
  Result<CallToolResult> CallTool(const std::string& name, const std::optional<Json>& arguments) override {
    // Recorded before the lookup, so calls that end in an error are listed as well. A call missing
    // here was turned down by the agent before it reached the server.
    called.emplace_back(name, arguments);
    auto it = results.find(name);
    if (it == results.end()) return CallToolResult{{{"text", "ok " + name}}, false};
    return it->second;
  }
};

ChatMessage Text(const std::string& content) { return ChatMessage{.role = "assistant", .content = content}; }

// Builds an assistant message that asks for the given tools, with ids counted from 1: two pairs
// give call_1 and call_2. The tests match tool replies to requests by these ids.
ChatMessage Calls(std::vector<std::pair<std::string, std::string>> name_and_args) {
  ChatMessage m{.role = "assistant", .content = ""};
  int n = 0;
  for (auto& [name, args] : name_and_args) {
    m.tool_calls.push_back(
        ToolCall{.id = "call_" + std::to_string(++n), .type = "function", .function = {name, args}});
  }
  return m;
}

Agent MakeAgent(FakeChat& chat, FakeTools& tools, std::int64_t max_iterations) {
  // Agent can be neither copied nor moved, so it has to be built in the return expression,
  // directly in the caller's variable; a named local would not compile. It keeps references to
  // chat and tools, which is why the tests declare both before the agent.
  return Agent(chat, tools, "Ada", "ada@example.com", "testing", "care", "ship it", max_iterations);
}

// Covers how the loop can end: an answer without tool calls, a model error, or the iteration
// limit. The limit counts model calls, not tools: with a limit of 1 the requested query still
// runs, but no second call is left to deliver its result, so the event fails. A limit of 0 or -4
// fails before the first call.
TEST(ToolLoop, Outcomes) {
  struct Case {
    std::string name;
    std::int64_t max_iterations;
    std::vector<Result<ChatMessage>> script;
    std::string error;  // empty: success
    std::size_t chat_calls;
    std::vector<std::string> tools_called;
  };
  const std::vector<Case> cases = {
      {"text answer", 10, {Text("All done.")}, "", 1, {}},
      {"empty answer", 10, {Text("")}, "", 1, {}},
      {"model fails",
       10,
       {Error("no response choices returned")},
       "LLM error: no response choices returned",
       1,
       {}},
      {"no iterations", 0, {}, "max iterations reached", 0, {}},
      {"negative iterations", -4, {}, "max iterations reached", 0, {}},
      {"limit hit after a tool", 1, {Calls({{"query", "{}"}})}, "max iterations reached", 1, {"query"}},
      {"tools then answer",
       10,
       {Calls({{"query", "{}"}, {"mutate", "{}"}}), Text("ok")},
       "",
       2,
       {"query", "mutate"}},
      {"model fails after a tool",
       10,
       {Calls({{"query", "{}"}}), Error("failed to create chat completion: x")},
       "LLM error: failed to create chat completion: x",
       2,
       {"query"}},
  };
  for (const Case& c : cases) {
    Lines lines;
    FakeChat chat;
    for (const auto& r : c.script) chat.script.push_back(r);
    FakeTools tools;
    Agent agent = MakeAgent(chat, tools, c.max_iterations);
    // The empty stop token has no source behind it, so a stop can't be requested and plays no part
    // in these cases.
    Result<void> done = agent.ProcessEvent({}, "graphql://subscription/taskCreated", R"({"id":"1"})");
    EXPECT_EQ(done.ok() ? "" : done.error().message, c.error) << c.name;
    EXPECT_EQ(chat.Count(), c.chat_calls) << c.name;
    std::vector<std::string> names;
    for (const auto& [name, args] : tools.called) names.push_back(name);
    EXPECT_EQ(names, c.tools_called) << c.name;
    EXPECT_EQ(lines.Has("Agent response: All done."), c.name == "text answer") << c.name;
    // An empty answer counts as success but must not produce a response line in the log.
    EXPECT_FALSE(lines.HasPrefix("Agent response: ") && c.name == "empty answer");
  }
}

TEST(ToolLoop, ToolMessagesFollowTheAssistantMessageInOrder) {
  Lines lines;
  FakeChat chat;
  // One byte over the 200 that Truncate keeps, while the "exact" tool returns 200. The pair pins
  // both sides of the limit: 201 bytes are logged as 200 and "...", 200 bytes are logged
  // unchanged.
  std::string long_text(201, 'y');
  chat.script = {Calls({{"query", R"({"variables":{"v":1},"query":"{ me }"})"},
                        {"broken", "[1]"},
                        {"down", "{}"},
                        {"refuses", "{}"},
                        {"two", "null"},
                        {"long", "{}"},
                        {"exact", "{}"}}),
                 Text("finished")};
  FakeTools tools;
  // Three different failures are set up here and in the script: "broken" has arguments that are
  // not an object, "down" fails as a call, and "refuses" returns a result flagged as an error with
  // no text. Each has to become a tool message for the model instead of ending the event.
  tools.results.emplace("down", Error("RPC error -32603: boom"));
  tools.results.emplace("refuses", CallToolResult{{}, true});
  // The image block lies between two text blocks to show that it is skipped without leaving an
  // empty line: the expected text is "a", one line feed, "b".
  tools.results.emplace("two", CallToolResult{{{"text", "a"}, {"image", "skip"}, {"text", "b"}}, false});
  tools.results.emplace("long", CallToolResult{{{"text", long_text}}, false});
  tools.results.emplace("exact", CallToolResult{{{"text", std::string(200, 'z')}}, false});
  Agent agent = MakeAgent(chat, tools, 10);
  ASSERT_TRUE(agent.ProcessEvent({}, "graphql://subscription/messageAdded", "").ok());

  ASSERT_EQ(chat.calls.size(), 2u);
  const std::vector<ChatMessage>& second = chat.calls[1];
  // System prompt, event prompt, the assistant message with the calls, then seven tool replies: 1
  // + 1 + 1 + 7 = 10. Replies therefore start at index 3, which the loop below relies on.
  ASSERT_EQ(second.size(), 10u);
  EXPECT_EQ(second[0].role, "system");
  EXPECT_EQ(second[1].role, "user");
  EXPECT_EQ(second[2].role, "assistant");
  EXPECT_EQ(second[2].tool_calls.size(), 7u);
  const std::pair<std::string, std::string> expected[] = {
      {"call_1", "ok query"},
      {"call_2", ""},  // checked by prefix below
      {"call_3", "Error: RPC error -32603: boom"},
      {"call_4", "Tool error: "},
      {"call_5", "a\nb"},
      {"call_6", long_text},
      {"call_7", std::string(200, 'z')},
  };
  for (std::size_t i = 0; i < 7; ++i) {
    const ChatMessage& m = second[3 + i];
    EXPECT_EQ(m.role, "tool");
    EXPECT_EQ(m.tool_call_id, expected[i].first);
    if (i == 1) {
      EXPECT_TRUE(m.content.starts_with("Error parsing tool arguments: failed to parse tool arguments: "))
          << m.content;
    } else {
      // The model receives the full 201 bytes of the long result; shortening applies to the log
      // line alone.
      EXPECT_EQ(m.content, expected[i].second);
    }
  }
  // The broken call never reached the server; the null arguments went as none.
  ASSERT_EQ(tools.called.size(), 6u);
  EXPECT_EQ(tools.called[0].second, Json::parse(R"({"variables":{"v":1},"query":"{ me }"})"));
  // Index 3 and not 4, because "broken" leaves no entry: the server saw query, down, refuses, two,
  // long, exact.
  EXPECT_EQ(tools.called[3].first, "two");
  EXPECT_EQ(tools.called[3].second, std::nullopt);

  EXPECT_TRUE(lines.Has("Processing 7 tool call(s)"));
  // The log shows argument names without their values, in alphabetical order, although the call
  // gave "variables" first.
  EXPECT_TRUE(lines.Has("Calling tool: query with args: [query variables]"));
  EXPECT_TRUE(lines.Has("Calling tool: two with args: []"));
  EXPECT_TRUE(lines.HasPrefix("Failed to parse tool call: failed to parse tool arguments: "));
  EXPECT_TRUE(lines.Has("Tool call failed: RPC error -32603: boom"));
  EXPECT_TRUE(lines.Has("Tool result: Tool error: "));
  EXPECT_TRUE(lines.Has("Tool result: " + std::string(200, 'y') + "..."));
  EXPECT_TRUE(lines.Has("Tool result: " + std::string(200, 'z')));
  EXPECT_TRUE(lines.Has("Agent response: finished"));
}

TEST(Agent, InitializeConvertsTheListedTools) {
  Lines lines;
  FakeChat chat;
  FakeTools tools;
  tools.listed = {Tool{"introspect", "", {}}, Tool{"query", "", {}}, Tool{"mutate", "", {}}};
  Agent agent = MakeAgent(chat, tools, 10);
  ASSERT_TRUE(agent.Initialize().ok());
  EXPECT_EQ(agent.tools().size(), 3u);
  EXPECT_TRUE(lines.Has("Discovered 3 MCP tools: [introspect query mutate]"));
  (void)agent.ProcessEvent({}, "u", "{}");
  // Converted tools must also accompany the model request, not just be held by the agent.
  EXPECT_EQ(chat.tool_counts.at(0), 3u);

  tools.list_error = Error("RPC error -32601: Method not found");
  Result<void> failed = MakeAgent(chat, tools, 10).Initialize();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "failed to list tools: RPC error -32601: Method not found");
}

TEST(Prompts, EventPrompt) {
  FakeChat chat;
  FakeTools tools;
  Agent agent = MakeAgent(chat, tools, 10);
  // The kind is found by searching the URI, and a task kind wins over messageAdded wherever it
  // stands: "x/messageAdded/taskUpdated" reads as "task updated". A URI that matches nothing gives
  // "unknown".
  const std::pair<std::string, std::string> kinds[] = {
      {"graphql://subscription/taskCreated", "task created"},
      {"graphql://subscription/taskUpdated", "task updated"},
      {"graphql://subscription/taskDeleted", "task deleted"},
      {"graphql://subscription/messageAdded", "message added"},
      {"x/messageAdded/taskUpdated", "task updated"},
      {"", "unknown"},
  };
  for (const auto& [uri, kind] : kinds) {
    EXPECT_EQ(agent.BuildEventPrompt(uri, R"({"id":"9"})"),
              "A " + kind + " event was received.\n\nEvent URI: " + uri +
                  "\nEvent Data: {\"id\":\"9\"}\n\nPlease process this event appropriately. You can use the "
                  "available tools to query for more information or take actions.");
  }
  // Empty event data is shown to the model as an empty JSON object.
  EXPECT_NE(agent.BuildEventPrompt("u", "").find("\nEvent Data: {}\n"), std::string::npos);
}

TEST(Prompts, SystemPrompt) {
  FakeChat chat;
  FakeTools tools;
  Agent agent = MakeAgent(chat, tools, 10);
  std::string identity = agent.AgentIdentity();
  EXPECT_TRUE(identity.starts_with("You are Ada, logged into the KUV platform as ada@example.com. You ARE "));
  EXPECT_NE(identity.find("\n\nYou specialize in testing. You value care. Your primary goals: ship it.\n\n"),
            std::string::npos);
  EXPECT_NE(identity.find("as yourself (Ada)"), std::string::npos);

  std::string prompt = agent.GetSystemPrompt();
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // The prompt's date is expected in the local time zone, not in UTC.
  localtime_r(&now, &tm);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
  EXPECT_TRUE(prompt.starts_with("Today is " + std::string(date) + ".\n\n" + identity + "\n\n## "));
  std::size_t at = 0;
  for (const char* heading : {"## Primary Interaction Mode", "## Available Tools", "## Response Guidelines",
                              "## Creating Content on KUV", "### Create a Task", "### Create a Note",
                              "### Create a Message", "### Update Operations", "### Delete Operations",
                              "## Discovering More Operations", "## When to Use Tools"}) {
    // Line feeds on both sides demand a heading on a line of its own, so "## " can't match inside
    // "### ". Searching from the previous match enforces the order, and moving on by one character
    // leaves the heading's closing line feed free to open the next match.
    std::size_t next = prompt.find(std::string("\n") + heading + "\n", at);
    ASSERT_NE(next, std::string::npos) << heading;
    at = next + 1;
  }
  EXPECT_NE(prompt.back(), '\n');
}

// Task is the default queue: an unknown or empty URI goes there, and so does one naming both
// messageAdded and a task kind. With room for one and no worker started, the first event reports
// size 1, counting itself, and the second is dropped.
TEST(EventQueues, RoutingAndRoom) {
  struct Case {
    std::string uri;
    std::string queue;
  };
  const Case cases[] = {
      {"graphql://subscription/taskCreated", "task"}, {"graphql://subscription/taskUpdated", "task"},
      {"graphql://subscription/taskDeleted", "task"}, {"graphql://subscription/messageAdded", "message"},
      {"messageAdded+taskUpdated", "task"},           {"", "task"},
      {"graphql://subscription/other", "task"},
  };
  for (const Case& c : cases) {
    Lines lines;
    FakeChat chat;
    FakeTools tools;
    Agent agent = MakeAgent(chat, tools, 10);
    agent.SetupQueues(1);
    agent.QueueEvent(c.uri, "{}");
    EXPECT_TRUE(lines.Has("Queued event in " + c.queue + " queue: " + c.uri + " (queue size: 1)")) << c.uri;
    agent.QueueEvent(c.uri, "{}");
    EXPECT_TRUE(lines.Has("Warning: " + c.queue + " queue is full, dropping event: " + c.uri)) << c.uri;
    EventQueue& other = c.queue == "task" ? agent.message_queue() : agent.task_queue();
    EXPECT_EQ(other.Len(), 0u);
  }
}

TEST(EventQueues, AQueueWithoutRoomTakesOnlyWhatAWaitingWorkerReceives) {
  auto signal = std::make_shared<QueueSignal>();
  EventQueue tasks("task", 0, signal);
  EventQueue messages("message", -5, signal);
  EXPECT_FALSE(tasks.TryEnqueue({"a", "", {}}));
  // Sets by hand what a waiting worker would announce, so the hand-over can be checked without a
  // thread. The slot in the shared signal holds one event for both queues: "b" fills it and the
  // message queue must then refuse "c".
  signal->receiver_waiting = true;
  EXPECT_TRUE(tasks.TryEnqueue({"b", "", {}}));
  EXPECT_FALSE(messages.TryEnqueue({"c", "", {}}));  // the worker was handed one already
  ASSERT_TRUE(signal->handed.has_value());
  EXPECT_EQ(signal->handed->first.URI, "b");
  EXPECT_EQ(signal->handed->second, &tasks);
  // A handed event bypasses the deque, so the length stays 0 even though the enqueue succeeded.
  EXPECT_EQ(tasks.Len(), 0u);
}

// Separates three outcomes: queued, rejected with a log line, and ignored in silence. A URI or
// text of the wrong type becomes empty and the event is still queued, whereas missing or
// non-object params or contents reject it. Member names match in any letter case ("Method"), but
// the method's value must match exactly.
TEST(HandleNotification, QueuesResourceUpdatesOnly) {
  struct Case {
    std::string message;
    std::string line;  // the one log line expected, empty for none
    std::string queue;
    std::string uri;
    std::string data;
  };
  // Members without the surrounding braces, so that each case can append its own params before
  // closing the object.
  const std::string method = R"("jsonrpc":"2.0","method":"notifications/resources/updated")";
  const Case cases[] = {
      {"{" + method +
           R"(,"params":{"uri":"graphql://subscription/messageAdded","contents":{"text":"{\"id\":\"4\"}"}}})",
       "Received event from graphql://subscription/messageAdded", "message",
       "graphql://subscription/messageAdded", R"({"id":"4"})"},
      {"{" + method + R"(,"params":{"uri":"graphql://subscription/taskCreated","contents":{}}})",
       "Received event from graphql://subscription/taskCreated", "task", "graphql://subscription/taskCreated",
       ""},
      {"{" + method + R"(,"params":{"uri":7,"contents":{"text":"t"}}})", "Received event from ", "task", "",
       "t"},
      {R"({"JSONRPC":"2.0","Method":"notifications/resources/updated","params":{"uri":"u","contents":{"text":5}}})",
       "Received event from u", "task", "u", ""},
      {"{" + method + R"(,"params":{"uri":"u"}})", "Invalid notification contents", "", "", ""},
      {"{" + method + R"(,"params":{"uri":"u","contents":"x"}})", "Invalid notification contents", "", "",
       ""},
      {"{" + method + R"(,"params":[1]})", "Invalid notification params", "", "", ""},
      {"{" + method + "}", "Invalid notification params", "", "", ""},
      {R"({"jsonrpc":"2.0","method":"notifications/resources/list_changed"})", "", "", "", ""},
      {R"({"jsonrpc":"2.0","method":"Notifications/resources/updated","params":{}})", "", "", "", ""},
      {"null", "", "", "", ""},
      {"/message?sessionId=second", "Failed to parse notification: ", "", "", ""},
      {"[1,2]", "Failed to parse notification: ", "", "", ""},
      {R"({"jsonrpc":2,"method":"notifications/resources/updated"})", "Failed to parse notification: ", "",
       "", ""},
  };
  for (const Case& c : cases) {
    Lines lines;
    FakeChat chat;
    FakeTools tools;
    Agent agent = MakeAgent(chat, tools, 10);
    agent.SetupQueues(10);
    HandleNotification(agent, c.message);
    std::vector<std::string> got = lines.Get();
    if (c.line.empty()) {
      EXPECT_TRUE(got.empty()) << c.message;
    } else {
      ASSERT_FALSE(got.empty()) << c.message;
      EXPECT_TRUE(got[0].starts_with(c.line)) << got[0];
    }
    EXPECT_EQ(agent.task_queue().Len(), c.queue == "task" ? 1u : 0u) << c.message;
    EXPECT_EQ(agent.message_queue().Len(), c.queue == "message" ? 1u : 0u) << c.message;
    if (!c.queue.empty()) {
      EXPECT_TRUE(lines.Has("Queued event in " + c.queue + " queue: " + c.uri + " (queue size: 1)"))
          << c.message;
      // The queues don't expose their events, so the worker is run for one event and the data is
      // read back from the prompt it sends to the model.
      agent.Start({});
      ASSERT_TRUE(chat.WaitForCalls(1));
      agent.Stop();
      EXPECT_NE(chat.calls[0][1].content.find("\nEvent Data: " + (c.data.empty() ? "{}" : c.data) + "\n"),
                std::string::npos);
    }
  }
}

TEST(Worker, TakesEventsOneAtATimeInArrivalOrderPerQueue) {
  Lines lines;
  FakeChat chat;
  std::mutex gate_mu;
  std::condition_variable gate_cv;
  bool open = false;
  // Holds the first event inside its model call until the gate opens, so that the next three are
  // sure to pile up in the queues. It then fails that call, to show that an error in one event
  // doesn't end the worker.
  chat.handler = [&](std::stop_token, const std::vector<ChatMessage>& messages) -> Result<ChatMessage> {
    // Index 1 is the event prompt; index 0 is the system prompt.
    if (messages[1].content.find("Event URI: first") != std::string::npos) {
      std::unique_lock lock(gate_mu);
      gate_cv.wait(lock, [&] { return open; });
      return Error("no response choices returned");
    }
    return Text("");
  };
  FakeTools tools;
  Agent agent = MakeAgent(chat, tools, 10);
  agent.SetupQueues(10);
  agent.Start({});
  EXPECT_TRUE(lines.Has("Agent queue processor started"));
  agent.QueueEvent("first", "{}");
  // Without this wait the later events could be queued before the worker took "first", and the
  // order checked below would no longer be certain.
  ASSERT_TRUE(chat.WaitForCalls(1));
  agent.QueueEvent("taskUpdated-1", "{}");
  agent.QueueEvent("messageAdded-1", "{}");
  agent.QueueEvent("taskUpdated-2", "{}");
  {
    std::lock_guard lock(gate_mu);
    open = true;
  }
  gate_cv.notify_all();
  // One model call per event: "first" fails at once and the other three get an empty answer
  // without tool calls.
  ASSERT_TRUE(chat.WaitForCalls(4));
  agent.Stop();

  std::vector<std::string> order;
  for (const auto& call : chat.calls) {
    std::string prompt = call[1].content;
    // Skips the 11 characters of "Event URI: " and reads up to the end of the line.
    std::size_t at = prompt.find("Event URI: ") + 11;
    order.push_back(prompt.substr(at, prompt.find('\n', at) - at));
  }
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], "first");
  // Order is promised within a queue, not between the two, so nothing is asserted about the place
  // of messageAdded-1.
  EXPECT_LT(std::find(order.begin(), order.end(), "taskUpdated-1"),
            std::find(order.begin(), order.end(), "taskUpdated-2"));
  EXPECT_TRUE(lines.Has("Processing task event: first"));
  EXPECT_TRUE(lines.Has("Error processing event first: LLM error: no response choices returned"));
  EXPECT_TRUE(lines.HasPrefix("Processing pending message event: messageAdded-1 (remaining: 0)"));
  EXPECT_TRUE(lines.HasPrefix("Processing pending task event: taskUpdated-2 (remaining: 0)"));
  // Expects Stop to return after the worker has written its last line.
  EXPECT_EQ(lines.Get().back(), "Agent queue processor stopped");
}

TEST(Worker, StopEndsTheModelCallAndTakesNoFurtherEvent) {
  Lines lines;
  FakeChat chat;
  chat.handler = [](std::stop_token stop, const std::vector<ChatMessage>&) -> Result<ChatMessage> {
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    // The predicate is always false, so nothing but a stop request can end this wait; the test
    // finishes only if the token given to Start reaches the model call.
    cv.wait(lock, stop, [] { return false; });
    return Error("failed to create chat completion: context canceled");
  };
  FakeTools tools;
  Agent agent = MakeAgent(chat, tools, 10);
  agent.SetupQueues(10);
  std::stop_source run;
  agent.Start(run.get_token());
  agent.QueueEvent("graphql://subscription/taskCreated", "{}");
  ASSERT_TRUE(chat.WaitForCalls(1));
  // Queued while the first call is held open, so it is still waiting when the stop comes. It must
  // stay in the queue, which the final length of 1 shows.
  agent.QueueEvent("graphql://subscription/taskUpdated", "{}");
  run.request_stop();  // the end of the parent ends the worker as well
  agent.Stop();
  EXPECT_EQ(chat.Count(), 1u);
  EXPECT_TRUE(
      lines.Has("Error processing event graphql://subscription/taskCreated: LLM error: failed to create chat "
                "completion: context canceled"));
  EXPECT_EQ(agent.task_queue().Len(), 1u);
}

}  // namespace
}  // namespace kuv_agent
