// A GraphQL server over the fake schema for the npm clients: "/query" with every transport,
// "/publish?value=N" hands N to the running ticks streams once there is one, "/stats" tells how many
// operations are alive. Prints "listening on PORT" once it serves and stops when its standard input ends.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "platform/graphql/transport/http_transports.hpp"
#include "platform/graphql/transport/testing/fake_schema.hpp"
#include "platform/graphql/transport/websocket_transport.hpp"
#include "platform/http/server.hpp"

namespace {

using namespace platform;
using namespace platform::graphql;

// Copies a string "user" from the connection payload into the context under the key the fake
// schema uses. A missing or non-string "user" is no error: the context is passed on unchanged.
Result<InitResult> Init(const Context& ctx, const ValueObject& payload) {
  InitResult result{ctx, std::nullopt};
  if (const Value* user = payload.Find("user"); user != nullptr && user->kind() == Value::Kind::kString) {
    result.context = ctx.WithValue(testing::kFakeUser, user->text());
  }
  return result;
}

}  // namespace

int main() {
  auto schema = std::make_shared<testing::FakeSchema>();
  GraphQLHandler graphql(schema);
  graphql.AddTransport(std::make_shared<OptionsTransport>());
  graphql.AddTransport(std::make_shared<GetTransport>());
  graphql.AddTransport(std::make_shared<PostTransport>());
  graphql.AddTransport(std::make_shared<WebSocketTransport>(WebSocketSettings{Init}));
  graphql.SetQueryCache(std::make_shared<DocumentCache>(1000));
  graphql.SetIntrospection(true);
  graphql.UseAutomaticPersistedQueries(std::make_shared<PersistedQueryCache>(100));

  http::Settings settings;
  settings.threads = 2;
  http::Server server(settings);
  server.Handle("/query", graphql.AsHandler());
  server.Handle("/publish", [schema](http::ResponseWriter w, http::Request r) {
    // A request without "value" publishes 0.
    const int64_t value = std::stoll(r.Query("value").value_or("0"));
    // The wait can last ten seconds and would otherwise hold one of the server's two threads. The
    // new thread is detached, so it keeps its own copies of the schema pointer and the writer.
    std::thread([schema, w, value]() mutable {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (schema->streams == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      // The loop ends on a stream or on the deadline, so the count is read again to choose between
      // 200 and 409.
      const bool running = schema->streams > 0;
      if (running) schema->Publish(value);
      w.WriteHeader(running ? 200 : 409);
      w.Write(running ? "published\n" : "no stream is running\n");
      w.End();
    }).detach();
  });
  server.Handle("/stats", [schema](http::ResponseWriter w, http::Request) {
    w.SetHeader("Content-Type", "application/json");
    w.Write("{\"live\":" + std::to_string(schema->live_operations.load()) +
            ",\"streams\":" + std::to_string(schema->streams.load()) + "}");
    w.End();
  });
  // Port 0 lets the system pick a free port; the real number is printed below.
  if (auto listening = server.Listen("0"); !listening) {
    std::cerr << listening.error().message << "\n";
    return 1;
  }
  std::thread stopper([&server] {
    std::string line;
    // Lines are read and dropped; only the end of input matters.
    while (std::getline(std::cin, line)) {
    }
    server.Stop();
  });
  // std::endl flushes, so a parent process reading through a pipe sees the port at once.
  std::cout << "listening on " << server.port() << std::endl;
  auto served = server.Run();
  // Joined before either return, because destroying a thread that is still joinable terminates the
  // program.
  stopper.join();
  if (!served) {
    std::cerr << served.error().message << "\n";
    return 1;
  }
  return 0;
}
