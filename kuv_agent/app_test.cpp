// The whole program against stand-ins of the chat service and of the kuv server.
#include "kuv_agent/app.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <thread>

#include "kuv_agent/llm.hpp"
#include "kuv_agent/testing/captured_log.hpp"
#include "kuv_agent/testing/expect_in_order.hpp"
#include "kuv_agent/testing/stand_in_chat.hpp"
#include "kuv_agent/testing/stand_in_kuv.hpp"
#include "platform/testing/temp_dir.hpp"

namespace kuv_agent {
namespace {

using namespace std::chrono_literals;
using testing::CapturedLog;
using testing::ExpectInOrder;
using testing::StandInChat;
using testing::StandInKuv;

// ExpectNoSecrets searches the logged lines for these three strings, so they must not occur inside
// any text the program is meant to log.
constexpr const char* kPassword = "pw-5ecret-for-agent";
constexpr const char* kApiKey = "sk-5ecret-api-key";
constexpr const char* kToken = "stand-in-token-7f3a";

using Env = std::map<std::string, std::string>;

// One run of the program with its inputs and its result. The environment is a map in this object,
// so a run neither reads nor changes the variables of the test process.
struct Program {
  explicit Program(Env e) : env(std::move(e)) {}

  Env env;
  // No file can be read at this path, so a run falls back on env alone unless the test puts a real
  // path here.
  std::string dotenv = "/nonexistent/.env";
  RunOptions options;
  // Until on_listening replaces it, this source belongs to nothing, and a stop requested on it
  // would not reach the run.
  std::stop_source stop;
  // A run returns 0 or 1 in these tests, so -1 shows that Run has not returned yet.
  int status = -1;

  // Blocks until the program ends. A test that must act during the run calls it on a second thread
  // and reads status only after the join.
  int Run() {
    options.mcp_timeouts = McpTimeouts{5000ms, 5000ms, 5000ms};
    // A copied stop_source shares its stop state with the original, so request_stop on the member
    // reaches the run.
    options.on_listening = [this](std::stop_source run) { stop = run; };
    // Keeps apart a name that is missing (nullopt) and one that is set to an empty string, because
    // loading the .env file depends on that difference.
    auto lookup = [this](std::string_view name) -> std::optional<std::string> {
      auto it = env.find(std::string(name));
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    auto set = [this](const std::string& k, const std::string& v) { env[k] = v; };
    return RunAgentProgram(lookup, set, dotenv, options);
  }
};

// Sets every required variable and leaves out OPENAI_TEMPERATURE and OPENAI_MAX_TOKENS, so their
// defaults 0 and 4096 apply. The slash added to the server address shows up again in the expected
// "Connecting to KUV server" line.
Env BaseEnv(const StandInKuv& kuv, const StandInChat& chat) {
  return {{"KUV_URL", kuv.base_url() + "/"},
          {"KUV_USERNAME", "agent@example.com"},
          {"KUV_PASSWORD", kPassword},
          {"OPENAI_API_KEY", kApiKey},
          {"OPENAI_BASE_URL", chat.base_url()},
          {"OPENAI_MODEL", "test-model"},
          {"KUV_AGENT_NAME", "Ada"},
          {"KUV_MAX_ITERATIONS", "3"}};
}

// A plain substring search, so a secret is also found inside longer text such as a header or a
// quoted server message. The failing line is printed to show where it came from.
void ExpectNoSecrets(const std::vector<std::string>& logged) {
  for (const std::string& line : logged) {
    for (const char* secret : {kPassword, kApiKey, kToken}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

// Follows one event from the server's stream to the model, through a tool call and back. The waits
// keep the order fixed: the event is pushed only once the program listens, and the stream ends
// only once the response is logged.
TEST(Program, AnswersAnEventThroughTheModelAndTheTools) {
  CapturedLog log;
  StandInKuv kuv;
  StandInChat chat;
  chat.ScriptText("Hi.");  // the probe
  // The model's first answer to the event asks for a tool, which forces a second round; the next
  // scripted text ends that round.
  chat.ScriptToolCall("call_1", "query", R"({"query":"{ tasks { id } }"})");
  chat.ScriptText("Handled the new task.");

  Program program{BaseEnv(kuv, chat)};
  std::thread run([&] { program.status = program.Run(); });
  ASSERT_TRUE(log.WaitFor("Listening for events."));
  // The angle brackets in the title check that the event data reaches the model unescaped; the
  // expected user message below contains them as they are.
  kuv.PushResourceUpdate("graphql://subscription/taskCreated", R"({"id":"12","title":"Write <docs>"})");
  ASSERT_TRUE(log.WaitFor("Agent response: "));
  // Here the server ends the run by closing the stream. That counts as a normal end with status 0,
  // although no stop was requested.
  kuv.EndStream();
  run.join();
  EXPECT_EQ(program.status, 0);

  std::string port = kuv.base_url().substr(kuv.base_url().rfind(':') + 1);
  std::vector<std::string> logged = log.Get();
  // The list is a selection in order, not the whole log: of the four subscriptions only the first
  // and the last are named.
  ExpectInOrder(logged, {
                            "No .env file found, using environment variables",
                            "Testing connectivity to OpenAI API...",
                            "✓ Successfully connected to OpenAI API",
                            "Connecting to KUV server at http://127.0.0.1:" + port + "/...",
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
                            "  Subscribed to: graphql://subscription/messageAdded",
                            "Agent queue processor started",
                            "",
                            "Listening for events. Press Ctrl+C to stop.",
                            "Received event from graphql://subscription/taskCreated",
                            "Processing task event: graphql://subscription/taskCreated",
                            "Processing 1 tool call(s)",
                            "Calling tool: query with args: [query]",
                            "Tool result: result of query",
                            "Agent response: Handled the new task.",
                            "Notification channel closed",
                            "Agent queue processor stopped",
                        });
  ExpectNoSecrets(logged);

  std::vector<StandInChat::Received> requests = chat.Requests();
  // One request for the probe and two for the event: the round that asks for the tool and the
  // round that gets its result. The limit of 3 iterations is not reached.
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.path, "/v1/chat/completions");
    EXPECT_EQ(r.authorization, std::string("Bearer ") + kApiKey);
  }
  // The whole body is compared, so the probe must carry no tools and no temperature, and its own
  // small token limit instead of the configured one.
  EXPECT_EQ(requests[0].body,
            Json::parse(R"({"model":"test-model","messages":[{"role":"user","content":"Hello"}],
                                              "max_tokens":100})"));
  const Json& first = requests[1].body;
  EXPECT_EQ(first["max_tokens"], 4096);
  // The temperature was not configured and defaults to 0, and with that value the field is left
  // out of the request.
  EXPECT_FALSE(first.contains("temperature"));
  EXPECT_EQ(first["tools"].size(), 3u);
  ASSERT_EQ(first["messages"].size(), 2u);
  EXPECT_EQ(first["messages"][0]["role"], "system");
  EXPECT_TRUE(
      first["messages"][0]["content"].get<std::string>().find("You are Ada, logged into the KUV platform as "
                                                              "agent@example.com.") != std::string::npos);
  EXPECT_EQ(
      first["messages"][1]["content"],
      "A task created event was received.\n\nEvent URI: graphql://subscription/taskCreated\nEvent Data: "
      "{\"id\":\"12\",\"title\":\"Write <docs>\"}\n\nPlease process this event appropriately. You can use "
      "the available tools to query for more information or take actions.");
  // The second round repeats the conversation so far: system, user, the assistant's tool call and
  // the tool's result make 4 messages. The result must name the id of the call it answers, here
  // "call_1".
  const Json& second = requests[2].body;
  ASSERT_EQ(second["messages"].size(), 4u);
  EXPECT_EQ(second["messages"][2]["tool_calls"][0]["id"], "call_1");
  EXPECT_EQ(second["messages"][3],
            Json::parse(R"({"role":"tool","content":"result of query","tool_call_id":"call_1"})"));

  std::vector<StandInKuv::Post> posts = kuv.Posts();
  // The terms follow the start-up order: initialize, tools/list, resources/list, four
  // subscriptions and finally the tool call, 8 in all.
  ASSERT_EQ(posts.size(), 1u + 1 + 1 + 4 + 1);
  EXPECT_EQ(posts.back().body["method"], "tools/call");
  // Comparing written text also fixes the order of the keys, which a comparison of parsed values
  // need not do.
  EXPECT_EQ(WriteJson(posts.back().body["params"]),
            R"({"name":"query","arguments":{"query":"{ tasks { id } }"}})");
  // Request ids count up from 1, one for each post, so the eighth post carries 8.
  EXPECT_EQ(posts.back().body["id"], 8);
  EXPECT_EQ(kuv.LoginBodies().size(), 1u);
}

TEST(Program, StopsOnTheRunHandleAndGoesOnAfterAFailedSubscription) {
  CapturedLog log;
  StandInKuv kuv;
  // The responder answers every request, so whatever it does not refuse goes on to DefaultAnswer.
  // It refuses the third of four subscriptions, so that the fourth can show that the program went
  // on.
  kuv.SetResponder([](const Json& request) -> std::optional<Json> {
    if (request["method"] == "resources/subscribe" &&
        request["params"]["uri"] == "graphql://subscription/taskDeleted") {
      Json a =
          Json::parse(R"({"jsonrpc":"2.0","error":{"code":-32602,"message":"Unknown subscription URI"}})");
      // The reply has to carry the id of its request, since that is how JSON-RPC pairs the two.
      a["id"] = request["id"];
      return a;
    }
    return StandInKuv::DefaultAnswer(request);
  });
  StandInChat chat;
  Program program{BaseEnv(kuv, chat)};
  // Differs from the default of 100, so the logged capacity proves that the variable was used.
  program.env["KUV_MAX_QUEUE_SIZE"] = "7";
  std::thread run([&] { program.status = program.Run(); });
  ASSERT_TRUE(log.WaitFor("Listening for events."));
  program.stop.request_stop();
  run.join();
  EXPECT_EQ(program.status, 0);
  // "Subscribed to" is expected for the refused URI as well, ahead of its warning. The line for
  // messageAdded after it shows that the refusal was not fatal.
  ExpectInOrder(log.Get(),
                {
                    "Event queues initialized with capacity: 7",
                    "  Subscribed to: graphql://subscription/taskDeleted",
                    "Warning: Failed to subscribe to graphql://subscription/taskDeleted: RPC error -32602: "
                    "Unknown subscription URI",
                    "  Subscribed to: graphql://subscription/messageAdded",
                    "Listening for events. Press Ctrl+C to stop.",
                    "Agent queue processor stopped",
                });
  // This line marks a stream that the server ended, as in the test above; a requested stop must
  // not be reported that way.
  EXPECT_FALSE(log.Has("Notification channel closed"));
}

// Each case breaks one step of the start-up, in the order in which the steps run. The program then
// has to return 1 by itself, so Run needs no second thread here.
TEST(Program, FatalStartUpSteps) {
  auto fail_method = [](std::string method) {
    // The method name is captured by value because the returned responder outlives this call.
    return [method](const Json& request) -> std::optional<Json> {
      if (request["method"] != method) return StandInKuv::DefaultAnswer(request);
      Json a = Json::parse(R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found"}})");
      a["id"] = request["id"];
      return a;
    };
  };
  struct Case {
    std::string name;
    std::function<void(Env&, StandInKuv&, StandInChat&, std::string& dotenv)> setup;
    std::string line;  // the last line logged
  };
  // Declared outside the loop because a setup writes its .env file here and the run reads it
  // afterwards.
  const platform::testing::TempDir dir("kuv_agent_app_");
  const Case cases[] = {
      {"no KUV_URL", [](Env& env, auto&, auto&, auto&) { env.erase("KUV_URL"); },
       "Failed to load configuration: KUV_URL environment variable is required"},
      {"KUV_URL in .env but empty in the environment",
       [&](Env& env, auto&, auto&, std::string& dotenv) {
         // A variable that is set but empty keeps the file from filling it, and LoadConfig then
         // treats the empty value as missing. The address in the file is therefore never used.
         env["KUV_URL"] = "";
         dotenv = dir.File(".env");
         // The temporary stream closes at the end of the statement, so the file is complete before
         // the program opens it.
         std::ofstream(dotenv) << "KUV_URL=http://elsewhere\n";
       },
       "Failed to load configuration: KUV_URL environment variable is required"},
      {"chat service refuses the key",
       [](auto&, auto&, StandInChat& chat, auto&) {
         // The service repeats the key in its message, and the expected line has "[redacted]" in
         // its place.
         chat.Script(401, R"({"error":{"message":"Incorrect API key provided: sk-5ecret-api-key"}})");
       },
       "Failed to connect to OpenAI API: failed to connect to OpenAI API: error, status code: 401, message: "
       "Incorrect "
       "API key provided: [redacted]"},
      {"wrong password",
       [](auto&, StandInKuv& kuv, auto&, auto&) {
         // The refusal comes with status 200, so the login has to look at the errors in the body
         // and not only at the status.
         kuv.SetLoginReply(200, R"({"data":null,"errors":[{"message":"invalid credentials"}]})");
       },
       "Failed to login: login failed: invalid credentials"},
      {"stream refused", [](auto&, StandInKuv& kuv, auto&, auto&) { kuv.SetStreamStatus(500); },
       "Failed to connect to MCP: SSE connection failed with status: 500"},
      {"initialize refused",
       [&](auto&, StandInKuv& kuv, auto&, auto&) { kuv.SetResponder(fail_method("initialize")); },
       "Failed to initialize MCP: RPC error -32601: Method not found"},
      {"tools not listed",
       [&](auto&, StandInKuv& kuv, auto&, auto&) { kuv.SetResponder(fail_method("tools/list")); },
       "Failed to initialize agent: failed to list tools: RPC error -32601: Method not found"},
      {"resources not listed",
       [&](auto&, StandInKuv& kuv, auto&, auto&) { kuv.SetResponder(fail_method("resources/list")); },
       "Failed to list resources: RPC error -32601: Method not found"},
  };
  for (const Case& c : cases) {
    CapturedLog log;
    StandInKuv kuv;
    StandInChat chat;
    Program program{BaseEnv(kuv, chat)};
    c.setup(program.env, kuv, chat, program.dotenv);
    EXPECT_EQ(program.Run(), 1) << c.name;
    std::vector<std::string> logged = log.Get();
    ASSERT_FALSE(logged.empty());
    // The fatal message must be the last line, which also shows that no later step was started.
    EXPECT_EQ(logged.back(), c.line) << c.name;
    ExpectNoSecrets(logged);
  }
}

TEST(Program, UserInformationInTheServerAddressIsNotLogged) {
  CapturedLog log;
  StandInKuv kuv;
  // Refusing the login ends the run early, but only after the line with the server address has
  // been logged.
  kuv.SetLoginReply(200, R"({"errors":[{"message":"no"}]})");
  StandInChat chat;
  Program program{BaseEnv(kuv, chat)};
  std::string host = kuv.base_url().substr(7);
  program.env["KUV_URL"] = "http://agent:url-pa55word@" + host;
  EXPECT_EQ(program.Run(), 1);
  EXPECT_TRUE(log.Has("Connecting to KUV server at http://" + host + "..."));
  for (const std::string& line : log.Get()) EXPECT_EQ(line.find("url-pa55word"), std::string::npos) << line;
}

// The server accepts the request but holds back its answer, so the call can only end through the
// stop token.
TEST(LlmOverHttp, ACancelledCallEndsAtOnce) {
  std::atomic<bool> arrived{false};
  // Set only after the join, so the server cannot have answered before the call returned. It must
  // be set before the server goes out of scope, or its handler would keep looping.
  std::atomic<bool> release{false};
  testing::StandInHttpServer stalling([&](const testing::StandInRequest&, testing::StandInResponse&) {
    arrived = true;
    while (!release) std::this_thread::sleep_for(5ms);
  });
  Llm llm("k", stalling.base_url(), "m", 0, 10);
  std::stop_source stop;
  // A starting value with a different message, so a call that never assigned its reply fails the
  // last check.
  Result<ChatMessage> reply = Error("not run");
  std::thread call([&] { reply = llm.Chat(stop.get_token(), {{.role = "user", .content = "x"}}, {}); });
  while (!arrived) std::this_thread::sleep_for(5ms);
  // Reached only once the handler has run, so the stop meets a request in flight and not one that
  // has yet to start.
  stop.request_stop();
  call.join();
  release = true;
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().message, "failed to create chat completion: context canceled");
}

}  // namespace
}  // namespace kuv_agent
