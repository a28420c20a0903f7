#pragma once
// The agent endpoint: sessions bound to an event stream at "/mcp", JSON-RPC requests posted beside it
// to "/message", their answers and the resource notifications travelling back on the stream.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "mcp/protocol.hpp"
#include "platform/core/async_queue.hpp"
#include "platform/core/context.hpp"
#include "platform/http/request.hpp"
#include "platform/http/response.hpp"

namespace auth {
struct UserContext;
}
namespace graph {
class Resolver;
}
namespace platform::graphql {
class Schema;
}

namespace mcp {

inline constexpr std::size_t kSessionQueueSize = 100;
// A larger post is refused before it is read as JSON.
inline constexpr std::size_t kMaxPostBytes = std::size_t{1} << 20;

using UserPtr = std::shared_ptr<const auth::UserContext>;

// Runs a job later on another thread. Tool calls go there, off the I/O threads, and so does a relay
// woken by a publisher, so a mutation does not pay for its subscribers.
using Executor = std::function<void(std::function<void()>)>;

// One open stream. Its identifier is a bearer secret: it goes into the stream's own endpoint event and
// nowhere else.
class Session {
 public:
  Session(std::string id, UserPtr user);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  [[nodiscard]] const std::string& ID() const { return id_; }

  // The user the session belongs to: the one of the stream's token, else the first post's that carried
  // one; none until then.
  [[nodiscard]] UserPtr User() const;
  // Whether a post by caller may use the session: any post while it belongs to nobody, afterwards only
  // one by its user.
  [[nodiscard]] bool Admits(const UserPtr& caller) const;
  // Admits, and makes an unowned session the caller's. Gives the user the post runs as (none for an
  // anonymous post on an unowned session), or false when the caller is refused.
  [[nodiscard]] bool Bind(const UserPtr& caller, UserPtr& runs_as);

  // Offers a serialised message to the stream without waiting; false when all places are taken.
  bool Offer(std::string message);
  [[nodiscard]] platform::AsyncQueue<std::string>& Events() { return events_; }

  // Ends with the stream; every relay of the session runs under it.
  [[nodiscard]] const platform::Context& Done() const { return done_; }
  void Close() const { close_.Cancel(); }

  // The subscription table: one cancel handle per uri.
  // Puts the handle in and gives back the one it replaces, if any.
  [[nodiscard]] std::optional<platform::Canceller> PutSubscription(const std::string& uri,
                                                                   platform::Canceller cancel);
  [[nodiscard]] std::optional<platform::Canceller> TakeSubscription(const std::string& uri);
  [[nodiscard]] std::size_t SubscriptionCount() const;

 private:
  const std::string id_;
  mutable std::mutex user_mu_;
  UserPtr user_;
  platform::AsyncQueue<std::string> events_{kSessionQueueSize};
  platform::Context done_;
  platform::Canceller close_;
  mutable std::shared_mutex subs_mu_;
  std::map<std::string, platform::Canceller> subscriptions_;
};

// Letters and digits from 160 bits of the operating system's random source.
[[nodiscard]] std::string generateSessionID();

class Server {
 public:
  // resolver: the domain root the tools and subscriptions reach; schema: the schema the tools read;
  // executor: the process-wide work pool when empty.
  Server(std::shared_ptr<graph::Resolver> resolver, std::shared_ptr<const platform::graphql::Schema> schema,
         Executor executor = {});
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // "/mcp": opens a session and streams it. Returns at once; the stream lives on by callbacks until the
  // request's context ends.
  void ServeHTTP(platform::http::ResponseWriter w, const platform::http::Request& r);
  // "/message": one JSON-RPC request for a session.
  void HandleMessage(platform::http::ResponseWriter w, const platform::http::Request& r);

  // The method dispatch; none for a message that gets no answer.
  [[nodiscard]] std::optional<JSONRPCResponse> handleRequest(const platform::Context& ctx,
                                                             const JSONRPCRequest& request,
                                                             const std::shared_ptr<Session>& session);

  [[nodiscard]] std::size_t SessionCount() const;
  [[nodiscard]] std::shared_ptr<Session> FindSession(const std::string& id) const;

 private:
  struct Table {
    mutable std::shared_mutex mu;
    std::unordered_map<std::string, std::shared_ptr<Session>> sessions;
  };

  JSONRPCResponse handleInitialize(const platform::Context& ctx, const JSONRPCRequest& request);
  JSONRPCResponse handlePing(const JSONRPCRequest& request);
  JSONRPCResponse handleToolsList(const platform::Context& ctx, const JSONRPCRequest& request);
  JSONRPCResponse handleToolsCall(const platform::Context& ctx, const JSONRPCRequest& request);
  JSONRPCResponse handleResourcesList(const JSONRPCRequest& request);
  JSONRPCResponse handleResourcesRead(const platform::Context& ctx, const JSONRPCRequest& request);
  JSONRPCResponse handleResourcesSubscribe(const platform::Context& ctx, const JSONRPCRequest& request,
                                           const std::shared_ptr<Session>& session);
  JSONRPCResponse handleResourcesUnsubscribe(const platform::Context& ctx, const JSONRPCRequest& request,
                                             const std::shared_ptr<Session>& session);

  static void writeError(platform::http::ResponseWriter& w, const RPCError& error);

  const std::shared_ptr<graph::Resolver> resolver_;
  const std::shared_ptr<const platform::graphql::Schema> schema_;
  const Executor executor_;
  // Shared with the streams' end-of-stream clean-up.
  const std::shared_ptr<Table> sessions_ = std::make_shared<Table>();
};

}  // namespace mcp
