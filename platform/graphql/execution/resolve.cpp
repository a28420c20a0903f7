#include "platform/graphql/execution/resolve.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/core/work_pool.hpp"

namespace platform::graphql {
namespace detail {
namespace {

std::string TypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

ResponseValue RecoverFault(const Context& ctx, const OperationContext& op) {
  AddError(ctx, op.Recover(ctx, std::current_exception()));
  return ResponseValue::Null();
}

void RecordMustNotBeNull(const Context& ctx) {
  if (!HasFieldError(ctx)) AddError(ctx, GraphQLError("must not be null"));
}

void RecordUnexpectedType(const Context& ctx, const std::type_info& got, const std::type_info& want) {
  AddError(ctx, GraphQLError("unexpected type " + TypeName(got) +
                             " from middleware/directive chain, should be " + TypeName(want)));
}

void WhenQueueReady(const Context& ctx, const std::function<bool()>& ready,
                    const std::function<void(std::function<void()>)>& on_ready,
                    std::function<void()> cancel_wait, std::function<void()> fn) {
  if (ctx.Cancelled() || ready()) {
    fn();
    return;
  }
  struct Once {
    std::atomic<bool> fired{false};
    std::function<void()> fn;
    std::function<void()> cancel_wait;
    std::mutex mu;
    CancelSubscription subscription;
  };
  auto once = std::make_shared<Once>();
  once->fn = std::move(fn);
  once->cancel_wait = std::move(cancel_wait);
  auto fire = [once](bool cancelled) {
    if (once->fired.exchange(true)) return;
    if (cancelled) once->cancel_wait();
    CancelSubscription dropped;
    {
      std::lock_guard lock(once->mu);
      dropped = std::move(once->subscription);
    }
    dropped.Reset();
    std::function<void()> run = std::move(once->fn);
    run();
  };
  on_ready([fire] { fire(false); });
  CancelSubscription subscription = ctx.OnCancel([fire] { fire(true); });
  {
    std::lock_guard lock(once->mu);
    if (!once->fired.load()) once->subscription = std::move(subscription);
  }
}

void WaitUntilReady(NextEvent::Source& source, const Context& ctx) {
  struct Waiter {
    std::mutex mu;
    std::condition_variable cv;
    bool ready = false;
  };
  auto waiter = std::make_shared<Waiter>();
  source.WhenReady(ctx, [waiter] {
    std::lock_guard lock(waiter->mu);
    waiter->ready = true;
    waiter->cv.notify_all();
  });
  std::unique_lock lock(waiter->mu);
  waiter->cv.wait(lock, [&] { return waiter->ready; });
}

ResponseValue WrapEvent(const Context& ctx, const CollectedField& field,
                        const std::function<ResponseValue()>& convert) {
  std::vector<ResponseValue> values(1);
  try {
    values[0] = convert();
  } catch (...) {
    const OperationContext* op = GetOperationContext(ctx);
    AddError(ctx, op != nullptr ? op->Recover(ctx, std::current_exception())
                                : DefaultRecover(ctx, std::current_exception()));
  }
  return ResponseValue::Object({&field, 1}, std::move(values));
}

}  // namespace detail

namespace {

const ContextKey<bool> kRunKey("graphql list run");

// A context like ctx whose shared parts (the value chain's head, the cancellation state) belong to one run
// alone, so the many contexts derived for the run's elements touch no reference count another thread uses.
Context OwnedBy(const Context& ctx) { return ctx.WithCancel().first.WithValue(kRunKey, true); }

}  // namespace

void RunListGroup(const Context& ctx, size_t n, size_t limit,
                  const std::function<void(const Context&, size_t)>& one, bool shared) {
  if (limit == 1) {
    for (size_t i = 0; i < n; ++i) one(ctx, i);
    return;
  }
  // Waking a worker takes about as long as a short list takes to convert, and a request on the thread
  // that read it would then wait for that worker too: the caller begins alone, and only the elements still
  // left after a short while are shared with idle workers.
  constexpr auto kAlone = std::chrono::microseconds(50);
  size_t first = 0;
  const auto alone_until = std::chrono::steady_clock::now() + kAlone;
  for (; first < n; ++first) {
    if (first > 0 && std::chrono::steady_clock::now() >= alone_until) break;
    one(ctx, first);
  }
  if (first == n) return;
  const size_t left = n - first;
  WorkPool& pool = WorkPool::Shared();
  // A few runs per worker balance uneven elements; runs too short to gain from a context of their own share
  // ctx.
  constexpr size_t kRunsPerThread = 4;
  constexpr size_t kOwnedRunFrom = 8;
  const size_t runs = std::min(left, (pool.threads() + 1) * kRunsPerThread);
  const size_t length = (left + runs - 1) / runs;
  pool.RunGroup((left + length - 1) / length,
                [&](size_t run) {
                  const size_t begin = first + run * length;
                  const size_t end = std::min(n, begin + length);
                  const Context base = !shared && end - begin >= kOwnedRunFrom ? OwnedBy(ctx) : ctx;
                  for (size_t i = begin; i < end; ++i) one(base, i);
                },
                limit);
}

ResponseHandler SubscriptionResponses(NextEvent next) {
  auto buffer_size = std::make_shared<size_t>(0);
  ResponseHandler::Next call = [next, buffer_size](const Context& ctx) -> std::optional<Response> {
    std::optional<ResponseValue> event = next(ctx);
    if (!event) return std::nullopt;
    Response response;
    response.data.emplace();
    response.data->reserve(*buffer_size);
    event->AppendJson(*response.data);
    *buffer_size = response.data->size();
    return response;
  };
  ResponseHandler::Ready ready = [next](const Context& ctx, std::function<void()> fn) {
    next.WhenReady(ctx, std::move(fn));
  };
  return ResponseHandler(std::move(call), std::move(ready));
}

}  // namespace platform::graphql
