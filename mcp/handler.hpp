#pragma once
// The fixed answers of the method dispatch and the relays of resource subscriptions. The dispatch
// itself is Server::handleRequest.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "graph/resolver.hpp"
#include "mcp/protocol.hpp"
#include "mcp/server.hpp"

namespace mcp {

inline constexpr std::string_view kServerName = "KUV MCP Server";
inline constexpr std::string_view kServerVersion = "1.0.0";
inline constexpr std::string_view kInstructions =
    "Use the introspect tool to discover the GraphQL schema, query tool for read operations, mutate tool for "
    "write operations, and resources for real-time subscriptions.";
inline constexpr std::string_view kReadResourceText =
    "This is a subscription resource. Use resources/subscribe to receive real-time updates.";

inline constexpr std::string_view kTaskCreatedURI = "graphql://subscription/taskCreated";
inline constexpr std::string_view kTaskUpdatedURI = "graphql://subscription/taskUpdated";
inline constexpr std::string_view kTaskDeletedURI = "graphql://subscription/taskDeleted";
inline constexpr std::string_view kMessageAddedURI = "graphql://subscription/messageAdded";

// Made afresh for each answer.
[[nodiscard]] InitializeResult ServerInitializeResult();
[[nodiscard]] ListToolsResult ToolDescriptors();
[[nodiscard]] ListResourcesResult ResourceList();

// The first byte made upper case.
[[nodiscard]] std::string capitalize(std::string_view text);

// Offers a serialised notification to the session without waiting; a full queue loses it.
void sendNotification(Session& session, std::string notification);

// Relays the events of a registered queue to the session until ctx ends, then takes the queue out of
// its registry. Woken by a publisher, it goes on through executor. kind: "created", "updated" or
// "deleted".
void streamTaskEvents(const platform::Context& ctx, std::uint64_t user_id, std::shared_ptr<Session> session,
                      std::string kind, std::shared_ptr<graph::SubscriberRegistry<graph::TaskEvent>> registry,
                      std::shared_ptr<graph::TaskEventQueue> queue, Executor executor);
void streamMessageEvents(const platform::Context& ctx, std::uint64_t user_id,
                         std::shared_ptr<Session> session,
                         std::shared_ptr<graph::SubscriberRegistry<graph::MessageEvent>> registry,
                         std::shared_ptr<graph::MessageEventQueue> queue, Executor executor);

}  // namespace mcp
