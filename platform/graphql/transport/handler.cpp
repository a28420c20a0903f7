/*
 * Passes each HTTP request to the first added transport that supports it, or answers 400 when none
 * does. The transports and the request runner live in one shared State, which the setters change
 * in place. The handler from AsHandler holds that State too, so it may outlive the GraphQLHandler
 * and sees settings made after it was created.
 */
#include "platform/graphql/transport/handler.hpp"

#include <utility>

#include "platform/graphql/transport/http_transports.hpp"

namespace platform::graphql {

struct GraphQLHandler::State {
  std::shared_ptr<RequestRunner> runner;
  std::vector<std::shared_ptr<Transport>> transports;

  void Serve(http::ResponseWriter w, http::Request r) const {
    for (const auto& transport : transports) {
      // The writer and the request are moved only once a transport has accepted, so the 400 answer
      // below still has a usable writer.
      if (transport->Supports(r)) return transport->Do(std::move(w), std::move(r), runner);
    }
    WriteRequestError(w, 400, "transport not supported");
  }
};

GraphQLHandler::GraphQLHandler(std::shared_ptr<ExecutableSchema> schema)
    : state_(std::make_shared<State>(State{std::make_shared<RequestRunner>(std::move(schema)), {}})) {}

void GraphQLHandler::AddTransport(std::shared_ptr<Transport> transport) {
  state_->transports.push_back(std::move(transport));
}

void GraphQLHandler::SetQueryCache(std::shared_ptr<DocumentCache> cache) {
  state_->runner->settings().documents = std::move(cache);
}

void GraphQLHandler::SetIntrospection(bool enabled) { state_->runner->settings().introspection = enabled; }

void GraphQLHandler::UseAutomaticPersistedQueries(std::shared_ptr<PersistedQueryCache> cache) {
  state_->runner->settings().persisted = std::move(cache);
}

void GraphQLHandler::SetResponseLimit(size_t bytes) { state_->runner->settings().max_response_bytes = bytes; }

void GraphQLHandler::Serve(http::ResponseWriter w, http::Request r) const {
  state_->Serve(std::move(w), std::move(r));
}

http::Handler GraphQLHandler::AsHandler() const {
  return
      [state = state_](http::ResponseWriter w, http::Request r) { state->Serve(std::move(w), std::move(r)); };
}

}  // namespace platform::graphql
