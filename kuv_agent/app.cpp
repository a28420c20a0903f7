/*
 * Runs the agent from configuration to shutdown on the calling thread. Start-up goes through model
 * check, login, tool server, agent, queues and subscriptions in that order, and most failures on
 * the way end the run with status 1. The main loop then pops raw server messages and passes them
 * to HandleNotification, which puts resource updates into the agent's queues for its worker
 * thread. One stop source ends both the loop and the worker.
 */
#include "kuv_agent/app.hpp"

#include "kuv_agent/agent.hpp"
#include "kuv_agent/llm.hpp"
#include "kuv_agent/log.hpp"
#include "kuv_agent/login.hpp"
#include "kuv_agent/url.hpp"

namespace kuv_agent {
namespace {

int Fatal(const std::string& line) {
  Log(line);
  return 1;
}

// The notification's "method", read as a JSON-RPC notification record.
Result<std::string> NotificationMethod(const std::string& message, Json& parsed) {
  Result<Json> value = ParseJson(message);
  if (!value) return value.error();
  KUV_TRY(ExpectObject(*value, "a JSON-RPC notification"));
  std::string version;
  std::string method;
  // The version's value is not compared with anything; reading it serves to reject a message whose
  // "jsonrpc" is not a string, such as the number 2.
  if (Result<void> ok = ReadString(*value, "jsonrpc", version); !ok) return ok.error();
  if (Result<void> ok = ReadString(*value, "method", method); !ok) return ok.error();
  // Handed over last, so the caller's value stays untouched when a check above fails.
  parsed = std::move(*value);
  return method;
}

}  // namespace

void HandleNotification(Agent& agent, const std::string& message) {
  Json parsed;
  Result<std::string> method = NotificationMethod(message, parsed);
  if (!method) {
    Log("Failed to parse notification: " + method.error().message);
    return;
  }
  // Other methods are normal traffic and are passed over without a log line.
  if (*method != "notifications/resources/updated") return;
  const Json* params = FindMember(parsed, "params");
  if (params == nullptr || !params->is_object()) {
    Log("Invalid notification params");
    return;
  }
  auto uri_it = params->find("uri");
  // A missing or non-string URI becomes empty and doesn't reject the event. Params and contents
  // are stricter, since without those objects there is nothing to read from.
  std::string uri = uri_it != params->end() && uri_it->is_string() ? uri_it->get<std::string>() : "";
  auto contents = params->find("contents");
  if (contents == params->end() || !contents->is_object()) {
    Log("Invalid notification contents");
    return;
  }
  auto text_it = contents->find("text");
  std::string text = text_it != contents->end() && text_it->is_string() ? text_it->get<std::string>() : "";
  Log("Received event from " + uri);
  agent.QueueEvent(uri, text);
}

int RunAgentProgram(const EnvLookup& env, const EnvSetter& set, const std::string& dotenv_path,
                    const RunOptions& options) {
  if (!LoadDotEnv(dotenv_path, env, set)) Log("No .env file found, using environment variables");
  Result<Config> loaded = LoadConfig(env);
  if (!loaded) return Fatal("Failed to load configuration: " + loaded.error().message);
  const Config& config = *loaded;
  // Registered before the first step that connects, ahead of any error text logged from there on.
  // The login token follows as soon as it exists.
  RegisterSecret(config.OpenAIKey);
  RegisterSecret(config.KUVPassword);
  RegisterSecret(UserInfoPassword(config.KUVURL));

  Log("Testing connectivity to OpenAI API...");
  Llm llm(config.OpenAIKey, config.OpenAIBaseURL, config.OpenAIModel,
          static_cast<float>(config.OpenAITemperature), config.OpenAIMaxTokens);
  if (Result<void> ok = llm.TestConnection({}); !ok) {
    return Fatal("Failed to connect to OpenAI API: " + ok.error().message);
  }
  Log("✓ Successfully connected to OpenAI API");

  Log("Connecting to KUV server at " + WithoutUserInfo(config.KUVURL) + "...");
  Result<std::string> token =
      Login(config.KUVURL, config.KUVUsername, config.KUVPassword, options.login_timeout);
  if (!token) return Fatal("Failed to login: " + token.error().message);
  RegisterSecret(*token);
  Log("Successfully authenticated with KUV server");

  Log("Connecting to MCP server...");
  McpClient mcp(config.KUVURL, *token, options.mcp_timeouts);
  if (Result<void> ok = mcp.Connect(); !ok) return Fatal("Failed to connect to MCP: " + ok.error().message);
  Result<InitializeResult> init = mcp.Initialize();
  if (!init) return Fatal("Failed to initialize MCP: " + init.error().message);
  Log("Connected to MCP server: " + init->serverInfo.name + " v" + init->serverInfo.version);

  // The agent holds references to llm and mcp; being declared after them, it is destroyed first.
  Agent agent(llm, mcp, config.AgentName, config.KUVUsername, config.Specialization, config.Values,
              config.Goals, config.MaxIterations);
  if (Result<void> ok = agent.Initialize(); !ok) {
    return Fatal("Failed to initialize agent: " + ok.error().message);
  }
  Log("Agent initialized successfully.");
  // Has to come before Start and the first HandleNotification, which both work on these queues.
  agent.SetupQueues(config.MaxQueueSize);
  Log("Event queues initialized with capacity: " + std::to_string(config.MaxQueueSize));

  Log("Subscribing to KUV resources...");
  Result<std::vector<Resource>> resources = mcp.ListResources();
  if (!resources) return Fatal("Failed to list resources: " + resources.error().message);
  std::string uris = "[";
  for (std::size_t i = 0; i < resources->size(); ++i) uris += (i > 0 ? " " : "") + (*resources)[i].uri;
  Log("Available resources: " + uris + "]");
  for (const Resource& resource : *resources) {
    Log("  Subscribed to: " + resource.uri);
    // A refused subscription costs that resource's events but not the run, unlike the fatal steps
    // before it.
    if (Result<void> ok = mcp.SubscribeResource(resource.uri); !ok) {
      Log("Warning: Failed to subscribe to " + resource.uri + ": " + ok.error().message);
    }
  }

  std::stop_source run;
  // The callback's copy shares its stop state with run, so a request made through it reaches the
  // loop below and the worker alike.
  if (options.on_listening) options.on_listening(run);
  agent.Start(run.get_token());
  Log("");
  Log("Listening for events. Press Ctrl+C to stop.");

  std::stop_token stop = run.get_token();
  for (;;) {
    std::string item;
    BlockingQueue<std::string>::Outcome got = mcp.Notifications().Pop(item, stop);
    if (got == BlockingQueue<std::string>::Outcome::kStopped) break;
    if (got == BlockingQueue<std::string>::Outcome::kClosed) {
      Log("Notification channel closed");
      break;
    }
    // Queuing never waits, so a slow model call can't hold up the reading of notifications; events
    // beyond the capacity are dropped instead.
    HandleNotification(agent, item);
  }

  // The worker is stopped before the connection closes, because an event in progress may still be
  // calling tools through it.
  agent.Stop();
  (void)mcp.Close();
  return 0;
}

}  // namespace kuv_agent
