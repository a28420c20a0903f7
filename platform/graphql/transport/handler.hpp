#pragma once
// The GraphQL HTTP handler: hands each request to the first of its transports that takes it.
//
//   auto graphql = std::make_shared<GraphQLHandler>(executable_schema);
//   graphql->AddTransport(std::make_shared<OptionsTransport>());
//   graphql->AddTransport(std::make_shared<GetTransport>());
//   graphql->AddTransport(std::make_shared<PostTransport>());
//   graphql->AddTransport(std::make_shared<WebSocketTransport>(WebSocketSettings{.init = InitFn}));
//   graphql->SetQueryCache(std::make_shared<DocumentCache>(1000));
//   graphql->SetIntrospection(true);
//   graphql->UseAutomaticPersistedQueries(std::make_shared<PersistedQueryCache>(100));
//   graphql->SetResponseLimit(64 << 20);
//   server.Handle("/query", graphql->AsHandler());
#include <memory>
#include <vector>

#include "platform/graphql/transport/request_runner.hpp"
#include "platform/http/handler.hpp"

namespace platform::graphql {

class Transport {
 public:
  virtual ~Transport() = default;
  // Called on an I/O thread, so it only looks at the request line and headers.
  [[nodiscard]] virtual bool Supports(const http::Request& r) const = 0;
  // Answers at once or later from another thread; never blocks the calling thread for long.
  virtual void Do(http::ResponseWriter w, http::Request r, std::shared_ptr<const RequestRunner> runner) = 0;
};

class GraphQLHandler {
 public:
  explicit GraphQLHandler(std::shared_ptr<ExecutableSchema> schema);

  // Configuration comes before serving: none of these may run while requests are served.
  void AddTransport(std::shared_ptr<Transport> transport);
  void SetQueryCache(std::shared_ptr<DocumentCache> cache);
  // Off until switched on.
  void SetIntrospection(bool enabled);
  void UseAutomaticPersistedQueries(std::shared_ptr<PersistedQueryCache> cache);
  // The most bytes a response's data may take; a response that would take more is answered with data null
  // and the error "response exceeds the size limit of N bytes". 0 (the default): no limit.
  void SetResponseLimit(size_t bytes);

  void Serve(http::ResponseWriter w, http::Request r) const;
  // A handler that shares this one's transports and settings.
  [[nodiscard]] http::Handler AsHandler() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform::graphql
