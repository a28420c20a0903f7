/*
 * Opens event streams, takes the requests posted beside them and sends the answers back through a
 * bounded queue per session. ServeHTTP enters a new session in the shared table and starts a
 * Stream that drains its queue; HandleMessage finds that session, settles whom the post runs as,
 * runs the request and queues the answer before it replies 202. When the stream's request context
 * ends, a callback removes the session, cancels its context and stops the writer. The table, a
 * session's owner, its subscriptions and the stream's writer each have their own lock.
 */
#include "mcp/server.hpp"

#include <utility>

#include "auth/context.hpp"
#include "platform/core/async_queue.hpp"
#include "platform/core/random.hpp"
#include "platform/core/work_pool.hpp"

namespace mcp {
namespace {

using platform::http::Request;
using platform::http::ResponseWriter;

// Sets the cross-origin headers of both routes; a preflight is answered with them and nothing else.
bool AnsweredPreflight(ResponseWriter& w, const Request& r) {
  w.SetHeader("Access-Control-Allow-Origin", "*");
  w.SetHeader("Access-Control-Allow-Headers", "Content-Type, Authorization");
  // Any other method leaves with the headers set and the response still open for the route to
  // fill.
  if (r.method() != "OPTIONS") return false;
  w.WriteHeader(200);
  w.End();
  return true;
}

// Turns a failed lookup into null, which Admits and Bind treat as an anonymous caller.
UserPtr CallerOf(const platform::Context& ctx) {
  auto caller = auth::CurrentUser(ctx);
  return caller.ok() ? *caller : nullptr;
}

// The writer of one stream: takes the session's messages one at a time and writes the next only once
// the last has reached the socket, so a client that stops reading fills the session's queue, not memory.
class Stream : public std::enable_shared_from_this<Stream> {
 public:
  Stream(std::shared_ptr<Session> session, ResponseWriter w)
      : session_(std::move(session)), w_(std::move(w)) {}

  // Writes the first frame before any queued message can be taken. The lock is released before
  // Pump, which takes the same non-recursive mutex itself.
  void Start(std::string_view first) {
    {
      std::lock_guard lock(mu_);
      w_.Write(first);
      w_.Flush();
    }
    Pump();
  }

  // Keeps the end-of-stream clean-up registered for as long as the stream runs.
  void Watch(platform::CancelSubscription on_end) {
    std::lock_guard lock(mu_);
    on_end_ = std::move(on_end);
  }

  // The flag makes a second call harmless, and it stops a Pump that already holds a message from
  // writing to a finished response.
  void End() {
    std::lock_guard lock(mu_);
    if (ended_) return;
    ended_ = true;
    w_.End();
  }

 private:
  // Takes one message, writes it and goes on once the flush reports back; with an empty queue it
  // waits for the next message instead. Only one continuation is pending at a time, which keeps
  // the messages in queue order.
  void Pump() {
    for (;;) {
      if (session_->Done().Cancelled()) return;
      std::optional<std::string> message = session_->Events().TryPop();
      platform::Rearm rearm;
      // The callback owns the stream, which keeps it alive between messages. It calls Pump only if
      // it fires after this turn has given up the loop. One that fires sooner is picked up by
      // FiredEarly below, so callbacks do not nest Pump calls or lock mu_ twice on one thread.
      auto go_on = [self = shared_from_this(), state = rearm.state()] {
        if (platform::Rearm::Fired(state)) self->Pump();
      };
      if (message) {
        std::unique_lock lock(mu_);
        if (ended_) return;
        w_.Write(MessageEvent(*message));
        w_.Flush(std::move(go_on));
      } else {
        session_->Events().OnReady(std::move(go_on));
      }
      if (!rearm.FiredEarly()) return;
    }
  }

  const std::shared_ptr<Session> session_;
  // Guards the writer, the flag and the registration, since End can arrive from the cancel
  // callback while Pump is writing.
  std::mutex mu_;
  ResponseWriter w_;
  bool ended_ = false;
  platform::CancelSubscription on_end_;
};

}  // namespace

Session::Session(std::string id, UserPtr user) : id_(std::move(id)), user_(std::move(user)) {
  // Starts from an empty context and not the request's, so the session's context ends through
  // Close.
  auto [done, close] = platform::Context().WithCancel();
  done_ = std::move(done);
  close_ = std::move(close);
}

UserPtr Session::User() const {
  std::lock_guard lock(user_mu_);
  return user_;
}

// Users are compared by id, so two separate objects for the same user match. The answer may be
// outdated by the time a post runs, which is why Bind checks again.
bool Session::Admits(const UserPtr& caller) const {
  std::lock_guard lock(user_mu_);
  return user_ == nullptr || (caller != nullptr && caller->id == user_->id);
}

// Checking and claiming under one lock means two first posts by different users cannot both win.
// On a free session a post by bob sets the owner to bob; one by ann or without a user is then
// refused, with runs_as left untouched. A null caller on a free session succeeds and leaves it
// free.
bool Session::Bind(const UserPtr& caller, UserPtr& runs_as) {
  std::lock_guard lock(user_mu_);
  if (user_ == nullptr) {
    user_ = caller;
  } else if (caller == nullptr || caller->id != user_->id) {
    return false;
  }
  runs_as = user_;
  return true;
}

bool Session::Offer(std::string message) { return events_.TryPush(std::move(message)); }

std::optional<platform::Canceller> Session::PutSubscription(const std::string& uri,
                                                            platform::Canceller cancel) {
  std::unique_lock lock(subs_mu_);
  // The handle is copied here, so it is still available for the exchange when the uri is already
  // present.
  auto [at, fresh] = subscriptions_.try_emplace(uri, cancel);
  if (fresh) return std::nullopt;
  return std::exchange(at->second, std::move(cancel));
}

std::optional<platform::Canceller> Session::TakeSubscription(const std::string& uri) {
  std::unique_lock lock(subs_mu_);
  auto at = subscriptions_.find(uri);
  if (at == subscriptions_.end()) return std::nullopt;
  // Moved out and erased under one lock, so of two callers racing for the same uri only one
  // receives the handle.
  platform::Canceller cancel = std::move(at->second);
  subscriptions_.erase(at);
  return cancel;
}

std::size_t Session::SubscriptionCount() const {
  std::shared_lock lock(subs_mu_);
  return subscriptions_.size();
}

std::string generateSessionID() {
  static constexpr char kDigits[] = "0123456789abcdef";
  const std::string bytes = platform::RandomBytes(20);
  std::string id;
  id.reserve(bytes.size() * 2);
  for (char byte : bytes) {
    // A plain char may be negative, and shifting it would give a negative index. As unsigned, 0xAF
    // gives 'a' and then 'f', so 20 bytes make 40 characters.
    const auto b = static_cast<unsigned char>(byte);
    id.push_back(kDigits[b >> 4]);
    id.push_back(kDigits[b & 0xF]);
  }
  return id;
}

// An empty executor is replaced here, because calling an empty std::function would throw when the
// first tool call arrives.
Server::Server(std::shared_ptr<graph::Resolver> resolver,
               std::shared_ptr<const platform::graphql::Schema> schema, Executor executor)
    : resolver_(std::move(resolver)),
      schema_(std::move(schema)),
      executor_(executor ? std::move(executor) : [](std::function<void()> job) {
        platform::WorkPool::Shared().Submit(std::move(job));
      }) {}

void Server::ServeHTTP(ResponseWriter w, const Request& r) {
  w.SetHeader("Content-Type", "text/event-stream");
  w.SetHeader("Cache-Control", "no-cache");
  w.SetHeader("Connection", "keep-alive");
  if (AnsweredPreflight(w, r)) return;

  auto session = std::make_shared<Session>(generateSessionID(), CallerOf(r.context()));
  {
    std::unique_lock lock(sessions_->mu);
    // The entry must exist before Start sends the endpoint event, since the client may post to
    // that address as soon as it reads it.
    sessions_->sessions.emplace(session->ID(), session);
  }
  auto stream = std::make_shared<Stream>(session, w);
  // The request's context ends when the client goes away, even on a stream that has nothing to write.
  stream->Watch(r.context().OnCancel([table = sessions_, session, weak = std::weak_ptr<Stream>(stream)] {
    // The stream owns this callback's registration, so a strong pointer back to it would form a
    // cycle. Capturing the table in place of the server lets the clean-up run without the server.
    auto stream = weak.lock();
    {
      std::unique_lock lock(table->mu);
      auto at = table->sessions.find(session->ID());
      if (at != table->sessions.end() && at->second == session) table->sessions.erase(at);
    }
    // Closing comes first, so a Pump that wakes during the clean-up sees the cancelled context and
    // returns. The table lock is already released by now.
    session->Close();
    if (stream) stream->End();
    // A callback waiting on the queue owns the stream, which owns the session and with it the
    // queue; left waiting, it would keep them all alive.
    session->Events().CancelWait();
  }));
  stream->Start(EndpointEvent(session->ID()));
}

// Used only for refusals before the request runs, so the answer has no id. Errors found later
// travel on the stream.
void Server::writeError(ResponseWriter& w, const RPCError& error) {
  JSONRPCResponse response;
  response.error = error;
  std::string body = Serialize(response);
  body.push_back('\n');
  w.WriteHeader(400);
  w.Write(body);
  w.End();
}

void Server::HandleMessage(ResponseWriter w, const Request& r) {
  w.SetHeader("Content-Type", "application/json");
  if (AnsweredPreflight(w, r)) return;

  std::optional<std::string> id = r.Query("sessionId");
  if (!id || id->empty()) return writeError(w, ErrInvalidParams);
  const UserPtr caller = CallerOf(r.context());
  std::shared_ptr<Session> session = FindSession(*id);
  // A session that belongs to someone else does not exist for this caller.
  if (session == nullptr || !session->Admits(caller)) return writeError(w, ErrSessionNotFound);

  // Exactly 1048576 bytes still pass; one more is refused.
  if (r.body().size() > kMaxPostBytes) return writeError(w, ErrParseError);
  // Read before Bind, so a body that is not a request cannot claim a free session.
  auto request = ReadRequest(r.body());
  if (!request.ok()) return writeError(w, ErrParseError);

  UserPtr runs_as;
  // Another post may have claimed the session since Admits was asked, so the refusal is repeated
  // here.
  if (!session->Bind(caller, runs_as)) return writeError(w, ErrSessionNotFound);
  platform::Context ctx = runs_as ? auth::WithUser(r.context(), runs_as) : r.context();

  // Must be worked out before the request is moved into the job below.
  const bool tool_call = request->method == "tools/call";
  // The job may outlast this call, so it holds its own context, request, session and writer and
  // nothing of r. The server is held by plain pointer and must outlive the job.
  auto run = [this, ctx = std::move(ctx), request = std::move(*request), session, w]() mutable {
    if (std::optional<JSONRPCResponse> response = handleRequest(ctx, request, session)) {
      (void)session->Offer(Serialize(*response));
    }
    // Only once the answer is queued: a post that runs a slow tool stays open until it is done.
    w.WriteHeader(202);
    w.End();
  };
  // Tools reach the store; everything else answers at once on this thread.
  if (tool_call) {
    executor_(std::move(run));
  } else {
    run();
  }
}

std::size_t Server::SessionCount() const {
  std::shared_lock lock(sessions_->mu);
  return sessions_->sessions.size();
}

// Hands out shared ownership, so a session removed right after the lock is released stays valid
// for the caller.
std::shared_ptr<Session> Server::FindSession(const std::string& id) const {
  std::shared_lock lock(sessions_->mu);
  auto at = sessions_->sessions.find(id);
  return at == sessions_->sessions.end() ? nullptr : at->second;
}

}  // namespace mcp
