#pragma once
// Test support: a small executable schema that answers its root fields by hand, so the transports are
// tested without the executor. Its subscription is fed by Publish.
//
//   hello(name: String = "world"): String   "Hello, <name>!"
//   fail: String                            null with the error "boom" at its path
//   whoami: String                          the text under kFakeUser in the request context
//   __typename
//   bump: Int (mutation)                    counts calls
//   ticks(count: Int): Int! (subscription)  each published number; ends after count events when given
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphql/execution/executable_schema.hpp"
#include "platform/graphql/schema/loader.hpp"
#include "platform/graphql/input_value/json.hpp"

namespace platform::graphql::testing {

inline constexpr const char* kFakeSdl = R"(
type Query {
  hello(name: String = "world"): String
  fail: String
  whoami: String
}
type Mutation { bump: Int }
type Subscription { ticks(count: Int): Int! }
)";

inline const ContextKey<std::string> kFakeUser("fake user");

class FakeSchema final : public ExecutableSchema {
 public:
  FakeSchema() {
    auto loaded = LoadSchema({SchemaSource{"fake.graphql", kFakeSdl, false}});
    if (!loaded) throw std::runtime_error(loaded.errors()[0].ToString());
    schema_ = std::move(loaded).value();
  }

  std::shared_ptr<const Schema> GetSchema() const override { return schema_; }
  std::optional<int64_t> Complexity(const Context&, std::string_view, std::string_view, int64_t,
                                    const ValueObject&) const override {
    return std::nullopt;
  }

  ResponseHandler Exec(const Context& ctx) override {
    const OperationContext* op = GetOperationContext(ctx);
    if (op == nullptr) throw std::logic_error("no operation in the context");
    last_introspection_disabled = op->disable_introspection;
    last_exec_thread = std::this_thread::get_id();
    ++execs;
    auto live = std::make_shared<Live>(live_operations);
    if (op->operation->operation == ast::OperationType::kSubscription) return Subscribe(*op, live);
    Response response = Resolve(*op, ctx);
    return [response = std::move(response), done = false,
            live](const Context&) mutable -> std::optional<Response> {
      if (done) return std::nullopt;
      done = true;
      return response;
    };
  }

  // Hands value to every running ticks subscription.
  void Publish(int64_t value) {
    std::vector<std::shared_ptr<Waiter>> ready;
    {
      std::lock_guard lock(mu_);
      events_.push_back(value);
      cv_.notify_all();
      ready.swap(waiters_);
    }
    for (auto& waiter : ready) waiter->Fire();
  }

  // Events published so far; a subscription starts at the next one.
  [[nodiscard]] size_t published() const {
    std::lock_guard lock(mu_);
    return events_.size();
  }

  std::atomic<int> execs{0};
  std::atomic<int> bumps{0};
  std::atomic<int> live_operations{0};  // response handlers not yet released
  std::atomic<int> streams{0};          // ticks streams not yet released
  std::atomic<bool> last_introspection_disabled{false};
  std::atomic<std::thread::id> last_exec_thread{};

 private:
  struct Live {
    explicit Live(std::atomic<int>& n) : count(n) { ++count; }
    ~Live() { --count; }
    std::atomic<int>& count;
  };

  static std::optional<Value> Argument(const OperationContext& op, const ast::Field& field,
                                       std::string_view name) {
    const ast::Argument* arg = field.FindArgument(name);
    if (arg == nullptr) return std::nullopt;
    if (arg->value->kind == ast::ValueKind::kVariable) {
      const Value* v = op.variables.Find(arg->value->text);
      return v == nullptr ? std::nullopt : std::optional<Value>(*v);
    }
    if (arg->value->kind == ast::ValueKind::kString) return Value::String(std::string(arg->value->text));
    if (arg->value->kind == ast::ValueKind::kInt) return Value::Int(std::string(arg->value->text));
    return std::nullopt;
  }

  Response Resolve(const OperationContext& op, const Context& ctx) {
    Response response;
    std::string data = "{";
    for (const ast::Selection* selection : op.operation->selection_set->selections) {
      const ast::Field* field = selection->As<ast::Field>();
      if (field == nullptr) continue;
      if (data.size() > 1) data.push_back(',');
      AppendJsonString(data, field->response_name());
      data.push_back(':');
      const std::string_view name = field->name.value;
      if (name == "__typename") {
        AppendJsonString(data,
                         op.operation->operation == ast::OperationType::kMutation ? "Mutation" : "Query");
      } else if (name == "hello") {
        std::optional<Value> who = Argument(op, *field, "name");
        AppendJsonString(
            data, "Hello, " + (who && who->kind() == Value::Kind::kString ? who->text() : "world") + "!");
      } else if (name == "whoami") {
        const std::string* user = ctx.Value(kFakeUser);
        if (user == nullptr) {
          data.append("null");
        } else {
          AppendJsonString(data, *user);
        }
      } else if (name == "bump") {
        data.append(std::to_string(++bumps));
      } else {
        data.append("null");
        GraphQLError error("boom", {{field->loc.line, field->loc.column}});
        error.path.emplace_back(std::string(field->response_name()));
        response.errors.push_back(std::move(error));
      }
    }
    data.push_back('}');
    response.data = std::move(data);
    return response;
  }

  // Each stream takes the events published after it started; a call whose event is not there yet waits
  // for it, and WhenReady leaves a callback for Publish or the end of the context instead.
  struct Stream {
    size_t next;
    int64_t left;  // events still to give; negative: no end
    std::string key;
  };
  struct Waiter {
    std::function<void()> fn;
    std::atomic<bool> fired{false};
    CancelSubscription on_cancel;
    // Lets go of fn once it ran: it may hold the operation that holds this schema.
    void Fire() {
      if (fired.exchange(true)) return;
      std::function<void()> run = std::move(fn);
      fn = nullptr;
      run();
    }
  };

  ResponseHandler Subscribe(const OperationContext& op, std::shared_ptr<Live> live) {
    const ast::Field* field = op.operation->selection_set->selections[0]->As<ast::Field>();
    std::optional<Value> count = Argument(op, *field, "count");
    auto stream = std::make_shared<Stream>(
        Stream{published(), count ? count->ToInt64().value_or(-1) : -1, std::string(field->response_name())});
    auto alive = std::make_shared<Live>(streams);
    ResponseHandler::Next next = [this, stream, live, alive](const Context& ctx) -> std::optional<Response> {
      if (stream->left == 0) return std::nullopt;
      auto wake = ctx.OnCancel([this] {
        std::lock_guard inner(mu_);
        cv_.notify_all();
      });
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return ctx.Cancelled() || events_.size() > stream->next; });
      if (ctx.Cancelled()) return std::nullopt;
      const int64_t value = events_[stream->next++];
      if (stream->left > 0) --stream->left;
      Response response;
      std::string data = "{";
      AppendJsonString(data, stream->key);
      data.append(":").append(std::to_string(value)).append("}");
      response.data = std::move(data);
      return response;
    };
    ResponseHandler::Ready ready = [this, stream](const Context& ctx, std::function<void()> fn) {
      auto waiter = std::make_shared<Waiter>();
      waiter->fn = std::move(fn);
      bool waiting = false;
      {
        std::lock_guard lock(mu_);
        waiting = stream->left != 0 && events_.size() <= stream->next;
        if (waiting) waiters_.push_back(waiter);
      }
      if (!waiting) return waiter->Fire();
      // Outside the lock: on a context that has already ended it runs at once.
      auto subscription = ctx.OnCancel([weak = std::weak_ptr<Waiter>(waiter)] {
        if (auto w = weak.lock()) w->Fire();
      });
      std::lock_guard lock(mu_);
      waiter->on_cancel = std::move(subscription);
    };
    return ResponseHandler(std::move(next), std::move(ready));
  }

  std::shared_ptr<const Schema> schema_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<int64_t> events_;
  std::vector<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace platform::graphql::testing
