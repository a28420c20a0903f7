#pragma once
// GraphQL over WebSocket, in the two subprotocols clients speak: "graphql-transport-ws" and the older
// "graphql-ws" (also spoken to clients that name no subprotocol). Several operations run on one socket;
// each ends when the client stops it, when it has nothing more to send, or when the socket closes.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/context.hpp"
#include "platform/core/result.hpp"
#include "platform/graphql/transport/handler.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace platform::graphql {

inline constexpr std::string_view kGraphqlWs = "graphql-ws";
inline constexpr std::string_view kGraphqlTransportWs = "graphql-transport-ws";

struct InitResult {
  Context context;                         // every operation of the connection runs under it
  std::optional<ValueObject> ack_payload;  // sent with connection_ack when present
};

// Called once per connection with the socket's context and the connection_init payload (empty when the
// message had none). An error refuses the connection.
using InitFunc = std::function<Result<InitResult>(const Context& ctx, const ValueObject& payload)>;

struct WebSocketSettings {
  InitFunc init;  // null: every connection is acknowledged with the socket's context
};

// No keep-alive or ping of its own beyond the one "ka" of graphql-ws, and no time-out for the
// connection_init message. The origin check is the HTTP layer's default.
class WebSocketTransport final : public Transport {
 public:
  explicit WebSocketTransport(WebSocketSettings settings = {}) : settings_(std::move(settings)) {}
  // Any request with an "Upgrade" header.
  [[nodiscard]] bool Supports(const http::Request& r) const override;
  void Do(http::ResponseWriter w, http::Request r, std::shared_ptr<const RequestRunner> runner) override;

 private:
  WebSocketSettings settings_;
};

// The first of the client's subprotocols that this transport speaks, else "graphql-ws".
[[nodiscard]] std::string ChooseSubprotocol(const std::vector<std::string>& offered);

}  // namespace platform::graphql
