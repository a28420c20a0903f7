#include "platform/graphql/transport/websocket_transport.hpp"

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/core/async_queue.hpp"
#include "platform/core/line_log.hpp"
#include "platform/core/work_pool.hpp"
#include "platform/graphql/transport/response_json.hpp"
#include "platform/graphql/input_value/json.hpp"
#include "platform/http/websocket.hpp"

namespace platform::graphql {

namespace {

// Close codes of graphql-transport-ws.
constexpr int kBadRequest = 4400;
constexpr int kUnauthorized = 4401;
constexpr int kForbidden = 4403;
constexpr int kSubscriberExists = 4409;
constexpr int kTooManyInits = 4429;
constexpr int kInternalError = 4500;

// A close reason holds at most 123 bytes; cut at a character boundary so it stays valid UTF-8.
std::string CloseReason(std::string text) {
  constexpr size_t kMax = 123;
  if (text.size() <= kMax) return text;
  size_t end = kMax;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// A message up to its payload: {"id":…,"type":…
std::string MessageHead(std::string_view type, const std::string* id) {
  std::string out = "{";
  if (id != nullptr) {
    out.append("\"id\":");
    AppendJsonString(out, *id);
    out.push_back(',');
  }
  out.append("\"type\":");
  AppendJsonString(out, type);
  return out;
}

std::string Message(std::string_view type, const std::string* id = nullptr, std::string_view payload = {}) {
  std::string out = MessageHead(type, id);
  if (!payload.empty()) out.append(",\"payload\":").append(payload);
  out.push_back('}');
  return out;
}

// A message whose payload is a response, written around the response's own data.
std::string ResponseMessage(std::string_view type, const std::string& id, Response&& response) {
  return ResponseJson(std::move(response), MessageHead(type, &id) + ",\"payload\":", "}");
}

std::string MessagePayload(std::string_view text) {
  std::string out = "{\"message\":";
  AppendJsonString(out, text);
  out.push_back('}');
  return out;
}

// Responses of one stream handed to the socket and not yet written. A burst of events goes out without
// waiting for each write, while a client that stops reading holds back the stream after a few.
constexpr unsigned kResponsesInFlight = 8;

struct Operation {
  std::string id;
  Context context;
  Canceller cancel;
  std::mutex mu;
  bool stopped = false;  // under mu: once set, nothing more is sent for this operation
  // Set once prepared, before anything waits on it; then only called, never changed.
  ResponseHandler next;
  bool stream = false;  // a subscription: set with next
  // A stream's, on the socket's I/O thread.
  unsigned in_flight = 0;
  bool full = false;  // in_flight reached the limit: the next write asks for the next response

  void Stop() {
    {
      std::lock_guard lock(mu);
      stopped = true;
    }
    cancel.Cancel();
  }
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(const std::shared_ptr<http::WebSocket>& socket, std::shared_ptr<const RequestRunner> runner,
             InitFunc init)
      : socket_(socket),
        socket_context_(socket->context()),
        transport_ws_(socket->subprotocol() == kGraphqlTransportWs),
        runner_(std::move(runner)),
        init_(std::move(init)) {}

  void Begin() {
    // Ends every operation when the socket goes, even one whose context the init function did not
    // derive from the socket's.
    socket_gone_ = socket_context_.OnCancel([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->StopAll();
    });
  }

  // On the socket's I/O thread, one message at a time.
  void OnMessage(const std::string& text) {
    Result<Value> parsed = ReadJson(text);
    if (!parsed || parsed->kind() != Value::Kind::kObject)
      return Malformed("the message is not a JSON object");
    const ValueObject& message = parsed->object();
    const Value* type = message.Find("type");
    if (type == nullptr || type->kind() != Value::Kind::kString) return Malformed("the message has no type");
    const Value* id = message.Find("id");
    const Value* payload = message.Find("payload");
    if (payload != nullptr && payload->is_null()) payload = nullptr;
    const std::string& kind = type->text();

    if (kind == "connection_init") return Init(payload);
    if (transport_ws_) {
      if (kind == "ping") return Send(Message("pong"));
      if (kind == "pong") return;
      if (kind == "subscribe") return Subscribe(id, payload);
      if (kind == "complete") return Complete(id);
    } else {
      if (kind == "start") return Subscribe(id, payload);
      if (kind == "stop") return Complete(id);
      if (kind == "connection_terminate") return Close(1000, "");
    }
    Malformed("unknown message type \"" + kind + "\"");
  }

  void StopAll() {
    std::map<std::string, std::shared_ptr<Operation>> ops;
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      ops.swap(ops_);
    }
    for (auto& [id, op] : ops) op->Stop();
  }

 private:
  void Send(std::string text, std::function<void()> sent = nullptr) {
    if (auto socket = socket_.lock()) {
      socket->Send(std::move(text), std::move(sent));
    }
  }

  void Close(int code, std::string reason) {
    if (auto socket = socket_.lock()) socket->Close(code, CloseReason(std::move(reason)));
  }

  // A message that breaks the protocol: graphql-transport-ws closes, graphql-ws answers and goes on.
  void Malformed(const std::string& why) {
    if (transport_ws_) return Close(kBadRequest, why);
    Send(Message("connection_error", nullptr, MessagePayload(why)));
  }

  // A fault of the protocol tied to one operation.
  void OperationError(const std::string& id, int code, const std::string& why) {
    if (transport_ws_) return Close(code, why);
    std::string errors = "[" + MessagePayload(why) + "]";
    Send(Message("error", &id, errors));
  }

  void Init(const Value* payload) {
    if (init_received_) {
      if (transport_ws_) return Close(kTooManyInits, "Too many initialisation requests");
      return Send(Message("connection_error", nullptr, MessagePayload("too many initialisation requests")));
    }
    if (payload != nullptr && payload->kind() != Value::Kind::kObject) {
      return Malformed("the connection_init payload is not an object");
    }
    init_received_ = true;
    const ValueObject empty;
    const ValueObject& fields = payload != nullptr ? payload->object() : empty;

    Result<InitResult> accepted = InitResult{socket_context_, std::nullopt};
    int refusal_code = kForbidden;
    if (init_) {
      try {
        accepted = init_(socket_context_, fields);
      } catch (const std::exception& e) {
        LogLine(std::string("graphql websocket: init function failed: ") + e.what());
        accepted = Error("internal server error");
        refusal_code = kInternalError;
      }
    }
    if (!accepted) {
      if (transport_ws_)
        return Close(refusal_code, refusal_code == kForbidden ? "Forbidden" : "Internal server error");
      Send(Message("connection_error", nullptr, MessagePayload(accepted.error().message)));
      return Close(refusal_code, accepted.error().message);
    }
    context_ = std::move(accepted->context);
    ready_ = true;
    std::string ack_payload;
    if (accepted->ack_payload) AppendJson(ack_payload, Value::Object(std::move(*accepted->ack_payload)));
    Send(Message("connection_ack", nullptr, ack_payload));
    if (!transport_ws_) Send(Message("ka"));
  }

  void Subscribe(const Value* id_value, const Value* payload) {
    if (id_value == nullptr || id_value->kind() != Value::Kind::kString || id_value->text().empty()) {
      return Malformed("the message has no operation id");
    }
    const std::string& id = id_value->text();
    if (!ready_) {
      if (transport_ws_) return Close(kUnauthorized, "Unauthorized");
      return OperationError(id, 0, "the connection has not been initialised");
    }
    RawParams params;
    if (payload == nullptr || payload->kind() != Value::Kind::kObject) {
      return OperationError(id, kBadRequest, "the operation has no payload object");
    }
    const ValueObject& fields = payload->object();
    const Value* query = fields.Find("query");
    const Value* name = fields.Find("operationName");
    const Value* variables = fields.Find("variables");
    const Value* extensions = fields.Find("extensions");
    auto is = [](const Value* v, Value::Kind kind) {
      return v == nullptr || v->is_null() || v->kind() == kind;
    };
    if (!is(query, Value::Kind::kString) || !is(name, Value::Kind::kString) ||
        !is(variables, Value::Kind::kObject) || !is(extensions, Value::Kind::kObject)) {
      return OperationError(id, kBadRequest, "the operation payload has a member of the wrong type");
    }
    if (query != nullptr && !query->is_null()) params.query = query->text();
    if (name != nullptr && !name->is_null()) params.operation_name = name->text();
    if (variables != nullptr && !variables->is_null()) params.variables = *variables;
    if (extensions != nullptr && !extensions->is_null()) params.extensions = extensions->object();

    auto op = std::make_shared<Operation>();
    op->id = id;
    std::tie(op->context, op->cancel) = context_.WithCancel();
    bool duplicate = false;
    {
      std::lock_guard lock(mu_);
      if (closed_) return;
      duplicate = !ops_.emplace(id, op).second;
    }
    // The running operation keeps its id; the newcomer is refused.
    if (duplicate) return OperationError(id, kSubscriberExists, "Subscriber for " + id + " already exists");
    WorkPool::Shared().Submit([self = shared_from_this(), op, params = std::move(params)]() mutable {
      self->Run(op, std::move(params));
    });
  }

  void Complete(const Value* id_value) {
    if (id_value == nullptr || id_value->kind() != Value::Kind::kString) {
      return Malformed("the message has no operation id");
    }
    std::shared_ptr<Operation> op;
    {
      std::lock_guard lock(mu_);
      auto it = ops_.find(id_value->text());
      if (it == ops_.end()) return;
      op = std::move(it->second);
      ops_.erase(it);
    }
    // graphql-ws clients wait for the stopped operation's complete; graphql-transport-ws ones do not.
    if (!transport_ws_) (void)SendFor(*op, Message("complete", &op->id), nullptr, /*last=*/true);
    op->Stop();
  }

  // Queues text for op unless it was stopped; false when nothing was queued. The last message of an
  // operation stops it under the same lock, so nothing follows it and an operation ending by itself while
  // the client stops it sends one complete, not two.
  bool SendFor(Operation& op, std::string text, std::function<void()> sent = nullptr, bool last = false) {
    std::lock_guard lock(op.mu);
    if (op.stopped) return false;
    op.stopped = last;
    auto socket = socket_.lock();
    if (!socket) return false;
    socket->Send(std::move(text), std::move(sent));
    return true;
  }

  // On the work pool: preparation, then a query's or mutation's answer, or a stream's first wait.
  void Run(const std::shared_ptr<Operation>& op, RawParams params) {
    try {
      Start(op, std::move(params));
    } catch (...) {
      Finish(op);
      throw;
    }
  }

  void Start(const std::shared_ptr<Operation>& op, RawParams params) {
    Prepared prepared = runner_->Prepare(std::move(params));
    if (prepared.failure) {
      std::string extensions;
      if (!prepared.failure->code.empty()) {
        extensions = "{\"code\":";
        AppendJsonString(extensions, prepared.failure->code);
        extensions.push_back('}');
      }
      std::string errors;
      AppendErrorsJson(errors, prepared.failure->errors, extensions);
      (void)SendFor(*op, Message("error", &op->id, errors), nullptr, /*last=*/true);
      return Finish(op);
    }
    op->stream = prepared.operation->operation->operation == ast::OperationType::kSubscription;
    op->next = runner_->Execute(op->context, std::move(prepared.operation));
    // A query or mutation is answered here, on the work pool, at once.
    if (!op->stream) return Step(op);
    if (Await(op)) PostStep(op);
  }

  // Runs a stream's next step on the socket's I/O thread; with the socket gone the operation just ends.
  void PostStep(const std::shared_ptr<Operation>& op) {
    if (auto socket = socket_.lock()) {
      socket->Post([self = shared_from_this(), op] { self->Step(op); });
    } else {
      Finish(op);
    }
  }

  // Waits by callback, holding no thread, until the operation's next call will not wait. The steps then
  // run on the socket's own I/O thread rather than the work pool: an event is small work that ends in a
  // write, and queued behind the requests of a busy server it came late, while the events after it
  // overflowed the subscription's queues. True when the call will not wait already (the callback then
  // does nothing), for a caller on that thread to go on itself.
  bool Await(const std::shared_ptr<Operation>& op) {
    Rearm rearm;
    op->next.WhenReady(op->context, [self = shared_from_this(), op, state = rearm.state()] {
      if (Rearm::Fired(state)) self->PostStep(op);
    });
    return rearm.FiredEarly();
  }

  // Once the operation's next call will not wait (a stream's on the socket's I/O thread): its responses,
  // each sent before the next is asked for, while they come without waiting and the socket takes them.
  void Step(const std::shared_ptr<Operation>& op) {
    do {
      std::optional<Response> response;
      try {
        response = op->next(op->context);
      } catch (const std::exception& e) {
        LogLine(std::string("graphql websocket: an operation failed: ") + e.what());
        return Finish(op);
      } catch (...) {
        LogLine("graphql websocket: an operation failed");
        return Finish(op);
      }
      if (!response) {
        (void)SendFor(*op, Message("complete", &op->id), nullptr, /*last=*/true);
        return Finish(op);
      }
      const std::string_view type = transport_ws_ ? "next" : "data";
      std::function<void()> sent;
      if (op->stream) sent = [self = shared_from_this(), op] { self->Sent(op); };
      if (!SendFor(*op, ResponseMessage(type, op->id, std::move(*response)), std::move(sent))) {
        return Finish(op);
      }
      if (op->stream && ++op->in_flight == kResponsesInFlight) {
        op->full = true;
        return;
      }
    } while (Await(op));
  }

  // On the socket's I/O thread, once a response of a stream is written (or dropped with the socket).
  void Sent(const std::shared_ptr<Operation>& op) {
    --op->in_flight;
    if (!std::exchange(op->full, false)) return;
    if (Await(op)) Step(op);
  }

  // The handler stays with the operation until its last holder lets go: a step may finish the operation
  // on a worker while the thread that asked the handler to call back is still inside that call.
  void Finish(const std::shared_ptr<Operation>& op) {
    {
      std::lock_guard lock(mu_);
      auto it = ops_.find(op->id);
      if (it != ops_.end() && it->second == op) ops_.erase(it);
    }
    op->Stop();
  }

  const std::weak_ptr<http::WebSocket> socket_;
  const Context socket_context_;
  const bool transport_ws_;
  const std::shared_ptr<const RequestRunner> runner_;
  const InitFunc init_;
  CancelSubscription socket_gone_;

  // Only on the socket's I/O thread.
  bool init_received_ = false;
  bool ready_ = false;
  Context context_;

  std::mutex mu_;
  std::map<std::string, std::shared_ptr<Operation>> ops_;  // under mu_
  bool closed_ = false;                                    // under mu_
};

}  // namespace

std::string ChooseSubprotocol(const std::vector<std::string>& offered) {
  for (const auto& name : offered) {
    if (name == kGraphqlTransportWs || name == kGraphqlWs) return name;
  }
  return std::string(kGraphqlWs);
}

bool WebSocketTransport::Supports(const http::Request& r) const { return http::IsUpgrade(r); }

void WebSocketTransport::Do(http::ResponseWriter w, http::Request r,
                            std::shared_ptr<const RequestRunner> runner) {
  http::WebSocketOptions options;
  options.choose_subprotocol = ChooseSubprotocol;
  std::shared_ptr<http::WebSocket> socket = http::AcceptWebSocket(w, r, std::move(options));
  if (!socket) return;
  auto connection = std::make_shared<Connection>(socket, std::move(runner), settings_.init);
  connection->Begin();
  socket->Start([connection](std::string message) { connection->OnMessage(message); },
                [connection] { connection->StopAll(); });
}

}  // namespace platform::graphql
