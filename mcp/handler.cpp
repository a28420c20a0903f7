// The method dispatch, its fixed answers, and resource subscriptions with their relays.
#include "mcp/handler.hpp"

#include <exception>
#include <functional>
#include <mutex>
#include <utility>

#include "auth/context.hpp"
#include "graph/event_relay.hpp"
#include "graph/model/json.hpp"
#include "mcp/server.hpp"
#include "mcp/tools/introspect.hpp"
#include "mcp/tools/mutate.hpp"
#include "mcp/tools/query.hpp"

namespace mcp {
namespace {

// The params of request decoded into record; none when they do not fit.
template <class Record>
std::optional<Record> Params(const JSONRPCRequest& request) {
  Record record;
  if (request.params && !Decode(*request.params, record)) return std::nullopt;
  return record;
}

// Every relay an event reaches sends the same text, so it is made once: the text of the last record sent
// under a uri is kept with the record itself, whose address therefore cannot be reused meanwhile.
template <class Record>
class NotificationText {
 public:
  std::string Of(const std::shared_ptr<const Record>& record, std::string_view uri) {
    std::lock_guard lock(mu_);
    if (record != record_ || uri != uri_) {
      text_ = Serialize(CreateResourceNotification(std::string(uri), model::ToJson(*record)));
      record_ = record;
      uri_ = uri;
    }
    return text_;
  }

 private:
  std::mutex mu_;
  std::shared_ptr<const Record> record_;
  std::string uri_;
  std::string text_;
};

NotificationText<model::Task>& TaskTexts() {
  static NotificationText<model::Task> texts;
  return texts;
}

NotificationText<model::Message>& MessageTexts() {
  static NotificationText<model::Message> texts;
  return texts;
}

enum class Feed { kNone, kTasks, kMessages };

Feed FeedOf(std::string_view uri) {
  if (uri == kTaskCreatedURI || uri == kTaskUpdatedURI || uri == kTaskDeletedURI) return Feed::kTasks;
  if (uri == kMessageAddedURI) return Feed::kMessages;
  return Feed::kNone;
}

// The event kind a task resource carries: "created" for ".../taskCreated".
std::string KindOf(std::string_view uri) {
  std::string kind(uri.substr(std::string_view("graphql://subscription/task").size()));
  if (!kind.empty()) kind[0] = static_cast<char>(kind[0] + 32);
  return kind;
}

Tool MakeTool(std::string name, std::string description, std::map<std::string, Property> properties,
              std::vector<std::string> required) {
  return Tool{std::move(name), std::move(description),
              InputSchema{"object", std::move(properties), std::move(required), false}};
}

}  // namespace

InitializeResult ServerInitializeResult() {
  InitializeResult result;
  result.protocol_version = std::string(kProtocolVersion);
  result.capabilities.tools = ToolsCapability{};
  result.capabilities.resources = ResourcesCapability{true, false};
  result.server_info = ImplementationInfo{std::string(kServerName), std::string(kServerVersion)};
  result.instructions = std::string(kInstructions);
  return result;
}

ListToolsResult ToolDescriptors() {
  ListToolsResult result;
  result.tools.push_back(MakeTool(
      "introspect",
      "Get GraphQL schema information - types, fields, queries, mutations. Use this to discover the API "
      "structure before making queries or mutations.",
      {{"typeName",
        {"string",
         "Optional - specific type to introspect (e.g., 'Query', 'Mutation', 'User', 'Task'). If omitted, "
         "returns full schema overview."}}},
      {}));
  result.tools.push_back(MakeTool(
      "query",
      "Execute GraphQL queries (read operations). Use for fetching data from the API. The query must be a "
      "valid GraphQL query string.",
      {{"query", {"string", "GraphQL query string (e.g., 'query { users { id email } }')"}},
       {"variables", {"object", "Optional query variables as key-value pairs"}}},
      {"query"}));
  result.tools.push_back(MakeTool(
      "mutate",
      "Execute GraphQL mutations (create/update/delete operations). Use for modifying data in the API. The "
      "mutation must be a valid GraphQL mutation string.",
      {{"mutation",
        {"string",
         "GraphQL mutation string (e.g., 'mutation { createUser(input: {email: \"user@example.com\", "
         "password: \"password123\", roles: []}) { id } }')"}},
       {"variables", {"object", "Optional mutation variables as key-value pairs"}}},
      {"mutation"}));
  return result;
}

ListResourcesResult ResourceList() {
  const std::string mime = "application/json";
  ListResourcesResult result;
  result.resources = {
      {std::string(kTaskCreatedURI), "taskCreated",
       "Subscribe to task creation events. Receives Task objects when new tasks are created and assigned to "
       "you.",
       mime},
      {std::string(kTaskUpdatedURI), "taskUpdated",
       "Subscribe to task update events. Receives Task objects when tasks assigned to you are updated.",
       mime},
      {std::string(kTaskDeletedURI), "taskDeleted",
       "Subscribe to task deletion events. Receives Task objects when tasks assigned to you are deleted.",
       mime},
      {std::string(kMessageAddedURI), "messageAdded",
       "Subscribe to new message events. Receives Message objects when messages are sent to you.", mime},
  };
  return result;
}

std::string capitalize(std::string_view text) {
  std::string out(text);
  if (!out.empty()) out[0] = static_cast<char>(out[0] - 32);
  return out;
}

void sendNotification(Session& session, std::string notification) {
  (void)session.Offer(std::move(notification));
}

void streamTaskEvents(const platform::Context& ctx, std::uint64_t user_id, std::shared_ptr<Session> session,
                      std::string kind, std::shared_ptr<graph::SubscriberRegistry<graph::TaskEvent>> registry,
                      std::shared_ptr<graph::TaskEventQueue> queue, Executor executor) {
  std::string uri = "graphql://subscription/task" + capitalize(kind);
  // The relay holds the session until it ends.
  auto pass = [session = std::move(session), kind = std::move(kind),
               uri = std::move(uri)](const graph::TaskEvent& event) {
    // The queue is the subscriber's own, so the event's user is not looked at.
    if (event.event_type == kind && event.task) sendNotification(*session, TaskTexts().Of(event.task, uri));
  };
  graph::EventRelay<graph::TaskEvent>::Start(ctx, registry, user_id, std::move(queue), std::move(pass), {},
                                             std::move(executor));
}

void streamMessageEvents(const platform::Context& ctx, std::uint64_t user_id,
                         std::shared_ptr<Session> session,
                         std::shared_ptr<graph::SubscriberRegistry<graph::MessageEvent>> registry,
                         std::shared_ptr<graph::MessageEventQueue> queue, Executor executor) {
  auto pass = [session = std::move(session), user_id](const graph::MessageEvent& event) {
    if (auto message = graph::MessageFor(event, user_id)) {
      sendNotification(*session, MessageTexts().Of(message, kMessageAddedURI));
    }
  };
  graph::EventRelay<graph::MessageEvent>::Start(ctx, registry, user_id, std::move(queue), std::move(pass), {},
                                                std::move(executor));
}

std::optional<JSONRPCResponse> Server::handleRequest(const platform::Context& ctx,
                                                     const JSONRPCRequest& request,
                                                     const std::shared_ptr<Session>& session) {
  const std::string& method = request.method;
  if (method == "initialize") return handleInitialize(ctx, request);
  if (method == "ping") return handlePing(request);
  if (method == "tools/list") return handleToolsList(ctx, request);
  if (method == "tools/call") return handleToolsCall(ctx, request);
  if (method == "resources/list") return handleResourcesList(request);
  if (method == "resources/read") return handleResourcesRead(ctx, request);
  if (method == "resources/subscribe") return handleResourcesSubscribe(ctx, request, session);
  if (method == "resources/unsubscribe") return handleResourcesUnsubscribe(ctx, request, session);
  if (method == "notifications/initialized") return std::nullopt;
  return ErrorResponse(request, ErrMethodNotFound);
}

JSONRPCResponse Server::handleInitialize(const platform::Context&, const JSONRPCRequest& request) {
  // Decoded only to be checked: the revision is not negotiated and nothing of the client is kept.
  if (!Params<InitializeParams>(request)) return ErrorResponse(request, ErrInvalidParams);
  return ResultResponse(request, ServerInitializeResult());
}

JSONRPCResponse Server::handlePing(const JSONRPCRequest& request) {
  return ResultResponse(request, PingResult{});
}

JSONRPCResponse Server::handleToolsList(const platform::Context&, const JSONRPCRequest& request) {
  return ResultResponse(request, ToolDescriptors());
}

JSONRPCResponse Server::handleToolsCall(const platform::Context& ctx, const JSONRPCRequest& request) {
  auto params = Params<CallToolParams>(request);
  if (!params) return ErrorResponse(request, ErrInvalidParams);
  const JsonObject* arguments = params->arguments ? &*params->arguments : nullptr;
  std::function<tools::CallToolResult()> run;
  if (params->name == "query") {
    run = [&] { return tools::Query(ctx, *resolver_, *schema_, arguments); };
  } else if (params->name == "mutate") {
    run = [&] { return tools::Mutate(ctx, *resolver_, *schema_, arguments); };
  } else if (params->name == "introspect") {
    run = [&] { return tools::Introspect(ctx, *schema_, arguments); };
  } else {
    return ErrorResponse(request, ErrMethodNotFound);
  }
  try {
    return ResultResponse(request, run());
  } catch (const std::exception&) {
    // A fault inside a tool is the call's failure, never the stream's.
    return ResultResponse(request, tools::ErrorResult("internal system error"));
  }
}

JSONRPCResponse Server::handleResourcesList(const JSONRPCRequest& request) {
  return ResultResponse(request, ResourceList());
}

JSONRPCResponse Server::handleResourcesRead(const platform::Context&, const JSONRPCRequest& request) {
  auto params = Params<ResourceParams>(request);
  if (!params) return ErrorResponse(request, ErrInvalidParams);
  ReadResourceResult result;
  result.contents.push_back(ResourceContents{params->uri, "text/plain", std::string(kReadResourceText), ""});
  return ResultResponse(request, std::move(result));
}

JSONRPCResponse Server::handleResourcesSubscribe(const platform::Context& ctx, const JSONRPCRequest& request,
                                                 const std::shared_ptr<Session>& session) {
  auto params = Params<ResourceParams>(request);
  if (!params) return ErrorResponse(request, ErrInvalidParams);
  auto user = auth::CurrentUser(ctx);
  if (!user.ok()) return ErrorResponse(request, ErrSubscriptionNeedsUser);
  // An unknown uri is refused before the table is touched, so it cannot end a running subscription.
  const Feed feed = FeedOf(params->uri);
  if (feed == Feed::kNone) return ErrorResponse(request, ErrUnknownSubscriptionURI);

  // Under the session's done signal, so the end of the stream ends the relay.
  auto [sub_ctx, cancel] = session->Done().WithCancel();
  if (auto replaced = session->PutSubscription(params->uri, cancel)) replaced->Cancel();

  const std::uint64_t user_id = (*user)->id;
  if (feed == Feed::kTasks) {
    auto registry = resolver_->task_subscribers();
    auto queue = registry->Subscribe(user_id);
    streamTaskEvents(sub_ctx, user_id, session, KindOf(params->uri), std::move(registry), std::move(queue),
                     executor_);
  } else {
    auto registry = resolver_->message_subscribers();
    auto queue = registry->Subscribe(user_id);
    streamMessageEvents(sub_ctx, user_id, session, std::move(registry), std::move(queue), executor_);
  }
  return ResultResponse(request, SubscriptionAnswer{true, params->uri});
}

JSONRPCResponse Server::handleResourcesUnsubscribe(const platform::Context&, const JSONRPCRequest& request,
                                                   const std::shared_ptr<Session>& session) {
  auto params = Params<ResourceParams>(request);
  if (!params) return ErrorResponse(request, ErrInvalidParams);
  if (auto cancel = session->TakeSubscription(params->uri)) cancel->Cancel();
  return ResultResponse(request, SubscriptionAnswer{false, params->uri});
}

}  // namespace mcp
