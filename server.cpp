// Start-up of the kuv server: settings, database, routes, listener.
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "auth/auth.hpp"
#include "auth/http_middleware.hpp"
#include "graph/generated.hpp"
#include "graph/resolver.hpp"
#include "mcp/server.hpp"
#include "models/store.hpp"
#include "platform/core/line_log.hpp"
#include "platform/core/memory.hpp"
#include "platform/db/database.hpp"
#include "platform/graphql/playground/playground.hpp"
#include "platform/graphql/schema/loader.hpp"
#include "platform/graphql/transport/handler.hpp"
#include "platform/graphql/transport/http_transports.hpp"
#include "platform/graphql/transport/websocket_transport.hpp"
#include "platform/http/request.hpp"
#include "platform/http/response.hpp"
#include "platform/http/server.hpp"

extern const std::string_view kEmbeddedSchema;  // graph/schema.graphqls, built into this program

namespace {

// The built-in schema text parsed behind the built-in definitions; a schema error stops the program.
std::shared_ptr<const platform::graphql::Schema> ParseBuiltInSchema() {
  auto loaded = platform::graphql::LoadSchema({{"schema.graphqls", std::string(kEmbeddedSchema), false}});
  if (!loaded.ok()) {
    for (const auto& error : loaded.errors()) platform::LogLine(error.ToString());
    std::abort();
  }
  return *loaded;
}

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// KUV_MAX_RESPONSE_SIZE: the most bytes of data one GraphQL response may hold; unset: 64 MiB, 0: no limit.
// Anything but a whole number of bytes stops the program.
size_t ResponseLimit() {
  constexpr size_t kDefault = 64 << 20;
  const std::string text = Setting("KUV_MAX_RESPONSE_SIZE");
  if (text.empty()) return kDefault;
  size_t bytes = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  if (ec != std::errc() || end != text.data() + text.size()) {
    platform::FatalLine("invalid KUV_MAX_RESPONSE_SIZE: " + text + " is not a number of bytes");
  }
  return bytes;
}

platform::http::Handler PlaygroundHandler() {
  auto page =
      std::make_shared<const std::string>(platform::graphql::PlaygroundPage("GraphQL playground", "/query"));
  return [page](platform::http::ResponseWriter w, const platform::http::Request&) {
    w.SetHeader("Content-Type", "text/html; charset=UTF-8");
    w.WriteHeader(200);
    w.Write(*page);
    w.End();
  };
}

// The WebSocket init function: a bare token under "Authorization" in the init payload that names a
// valid caller takes the place of the upgrade request's caller; anything else keeps the context as it
// came. It never refuses a connection.
platform::graphql::InitFunc authenticateInitPayload(std::shared_ptr<const auth::Tokens> tokens,
                                                    auth::UserExists user_exists) {
  return
      [tokens = std::move(tokens), user_exists = std::move(user_exists)](
          const platform::Context& ctx,
          const platform::graphql::ValueObject& payload) -> platform::Result<platform::graphql::InitResult> {
        const platform::graphql::Value* token = payload.Find("Authorization");
        if (token != nullptr && token->kind() == platform::graphql::Value::Kind::kString) {
          if (auto caller = auth::CallerFromToken(token->text(), *tokens, user_exists)) {
            return platform::graphql::InitResult{auth::WithUser(ctx, std::move(*caller)), std::nullopt};
          }
        }
        return platform::graphql::InitResult{ctx, std::nullopt};
      };
}

// The GraphQL handler over the executable schema: OPTIONS, GET, POST and WebSocket, a cache of parsed
// documents, introspection, persisted queries and the response-size limit.
platform::http::Handler GraphQLHandler(std::shared_ptr<platform::graphql::ExecutableSchema> schema,
                                       platform::graphql::InitFunc init, size_t response_limit) {
  namespace gql = platform::graphql;
  auto graphql = std::make_shared<gql::GraphQLHandler>(std::move(schema));
  graphql->AddTransport(std::make_shared<gql::OptionsTransport>());
  graphql->AddTransport(std::make_shared<gql::GetTransport>());
  graphql->AddTransport(std::make_shared<gql::PostTransport>());
  graphql->AddTransport(
      std::make_shared<gql::WebSocketTransport>(gql::WebSocketSettings{.init = std::move(init)}));
  graphql->SetQueryCache(std::make_shared<gql::DocumentCache>(1000));
  graphql->SetIntrospection(true);
  graphql->UseAutomaticPersistedQueries(std::make_shared<gql::PersistedQueryCache>(100));
  graphql->SetResponseLimit(response_limit);
  return graphql->AsHandler();
}

}  // namespace

int main() {
  (void)platform::http::RaiseDescriptorLimit();
  platform::KeepFreedMemory();
  // The binding's schema is parsed before anything else; a schema error stops the program.
  (void)graph::parsedSchema();

  std::string port = Setting("PORT");
  if (port.empty()) port = "8080";
  const size_t response_limit = ResponseLimit();

  platform::db::Options db_options;
  db_options.path = "kuv.db";
  auto opened = platform::db::Database::Open(std::move(db_options));
  if (!opened.ok()) platform::FatalLine("failed to connect database:" + opened.error().message);
  auto store = std::make_shared<const models::Store>(*opened);
  if (auto migrated = store->Migrate(); !migrated.ok()) {
    platform::FatalLine("failed to migrate database:" + migrated.error().message);
  }

  auth::SigningKey key = auth::KeyFromEnvironment();
  if (key.generated) platform::LogLine(auth::kGeneratedKeyWarning);
  auto tokens = std::make_shared<const auth::Tokens>(std::move(key.bytes));
  auth::UserExists user_exists = [store](std::uint64_t id) {
    auto exists = store->UserExists(id);
    return exists.ok() && *exists;
  };
  platform::http::Middleware with_caller = auth::AuthMiddleware(tokens, user_exists);

  // The root of the domain operations, shared by the GraphQL binding and the agent endpoint.
  auto resolver = std::make_shared<graph::Resolver>(*store, tokens);
  auto executable_schema = graph::NewExecutableSchema({.resolvers = resolver});

  // The agent endpoint, over its own parse of the schema text.
  auto mcp_server = std::make_shared<mcp::Server>(resolver, ParseBuiltInSchema());

  platform::http::Server server;
  server.Handle("/", PlaygroundHandler());
  server.Handle("/query",
                with_caller(GraphQLHandler(executable_schema, authenticateInitPayload(tokens, user_exists),
                                           response_limit)));
  server.Handle("/mcp",
                with_caller([mcp_server](platform::http::ResponseWriter w, platform::http::Request r) {
                  mcp_server->ServeHTTP(std::move(w), r);
                }));
  server.Handle("/message",
                with_caller([mcp_server](platform::http::ResponseWriter w, platform::http::Request r) {
                  mcp_server->HandleMessage(std::move(w), r);
                }));

  platform::LogLine("connect to http://localhost:" + port + "/ for GraphQL playground");
  platform::LogLine("MCP server available at http://localhost:" + port + "/mcp");

  if (auto listening = server.Listen(port); !listening.ok()) platform::FatalLine(listening.error().message);
  auto served = server.Run();
  platform::FatalLine(served.ok() ? "server stopped" : served.error().message);
}
