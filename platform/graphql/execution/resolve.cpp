#include "platform/graphql/execution/resolve.hpp"

#include <cxxabi.h>

#include <algorithm>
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
  JsonText text(GetResponseBudget(ctx));
  const ScopedJsonText scope(&text);
  ObjectWriter out(text);
  out.Key(field);
  const size_t mark = text.size();
  ResponseValue value;
  try {
    value = convert();
  } catch (...) {
    text.Truncate(mark);
    value = ResponseValue::Null();
    const OperationContext* op = GetOperationContext(ctx);
    AddError(ctx, op != nullptr ? op->Recover(ctx, std::current_exception())
                                : DefaultRecover(ctx, std::current_exception()));
  }
  out.Value(std::move(value), false);
  (void)out.Finish();
  return ResponseValue::Json(std::move(text));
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
  WorkPool& pool = WorkPool::Shared();
  // A few runs per worker balance uneven elements; runs too short to gain from a context of their own share
  // ctx.
  constexpr size_t kRunsPerThread = 4;
  constexpr size_t kOwnedRunFrom = 8;
  const size_t runs = std::min(n, (pool.threads() + 1) * kRunsPerThread);
  const size_t length = (n + runs - 1) / runs;
  pool.RunGroup((n + length - 1) / length,
                [&](size_t run) {
                  const size_t begin = run * length;
                  const size_t end = std::min(n, begin + length);
                  const Context base = !shared && end - begin >= kOwnedRunFrom ? OwnedBy(ctx) : ctx;
                  for (size_t i = begin; i < end; ++i) one(base, i);
                },
                limit);
}

namespace detail {
namespace {

// Lists shorter than twice this run on the calling thread, and longer ones in batches at least this long: a
// batch's work must outweigh handing it to another thread (waking it, and its cache fetching the records),
// which a few dozen elements do not.
constexpr size_t kBatch = 128;

struct ListOutcome {
  std::atomic<bool> null{false};
  std::atomic<bool> faulted{false};
  std::atomic<bool> abandoned{false};
};

// Writes element i at the end of out (after a comma unless it is the first of out).
void WriteElement(JsonText& out, bool first, const Context& ectx, const OperationContext& op, size_t i,
                  bool recover, const ListElement& element, ListOutcome& outcome) {
  if (const ResponseBudget* budget = out.budget(); budget != nullptr && budget->exceeded()) {
    outcome.abandoned.store(true, std::memory_order_relaxed);
    return;
  }
  if (!first) out.Raw(',');
  const size_t mark = out.size();
  auto put = [&] {
    ResponseValue value = element(ectx, i);
    if (value.kind() == ResponseValue::Kind::kWritten) return;
    if (value.IsNull()) outcome.null.store(true, std::memory_order_relaxed);
    out.Value(std::move(value));
  };
  if (!recover) return put();
  try {
    put();
  } catch (...) {
    out.Truncate(mark);
    (void)RecoverFault(ectx, op);
    outcome.faulted.store(true, std::memory_order_relaxed);
  }
}

ResponseValue WriteListInto(JsonText& out, const Context& ctx, const OperationContext& op, size_t n,
                            ListSettings settings, const ListElement& element) {
  const size_t start = out.size();
  if (n == 0) {
    out.Raw("[]");
    return ResponseValue::Written();
  }
  const bool scoped = settings.scoped && !op.field_middleware;
  ListOutcome outcome;
  auto one = [&](JsonText& into, bool first, const Context& base, size_t i) {
    if (scoped) {
      const ScopedFieldContext element_context(base, static_cast<int64_t>(i));
      WriteElement(into, first, element_context.context(), op, i, settings.recover, element, outcome);
    } else {
      WriteElement(into, first, WithElementContext(base, static_cast<int64_t>(i)), op, i, settings.recover,
                   element, outcome);
    }
  };

  WorkPool& pool = WorkPool::Shared();
  // A few batches per worker balance uneven elements.
  constexpr size_t kBatchesPerThread = 4;
  const size_t most = (pool.threads() + 1) * kBatchesPerThread;
  const size_t batches = settings.limit == 1 || n <= kBatch ? 1 : std::min(most, n / kBatch);
  out.Raw('[');
  if (batches == 1) {
    for (size_t i = 0; i < n; ++i) one(out, i == 0, ctx, i);
  } else {
    const size_t length = (n + batches - 1) / batches;
    std::vector<JsonText> texts;
    texts.reserve(batches);
    for (size_t b = 0; b < batches; ++b) texts.emplace_back(out.budget());
    pool.RunGroup(
        batches,
        [&](size_t b) {
          const size_t begin = b * length;
          const size_t end = std::min(n, begin + length);
          // Elements that derive contexts of their own derive them from one of the batch's own, so that
          // threads do not contend for the request context's reference counts.
          const Context base = !scoped ? OwnedBy(ctx) : ctx;
          const ScopedJsonText scope(&texts[b]);
          for (size_t i = begin; i < end; ++i) one(texts[b], i == begin, base, i);
        },
        settings.limit);
    if (!outcome.faulted.load() && !outcome.null.load() && !outcome.abandoned.load()) {
      for (size_t b = 0; b < batches; ++b) {
        if (b != 0 && !texts[b].empty()) out.Raw(',');
        out.Append(std::move(texts[b]));
      }
    }
  }
  if (outcome.abandoned.load()) {
    out.Truncate(start);
    return ResponseValue::Null();
  }
  if (outcome.faulted.load()) {
    out.Truncate(start);
    out.Raw("[]");
    return ResponseValue::Written();
  }
  if (outcome.null.load()) {
    out.Truncate(start);
    return ResponseValue::Null();
  }
  out.Raw(']');
  return ResponseValue::Written();
}

}  // namespace

ResponseValue WriteList(const Context& ctx, const OperationContext& op, size_t n, ListSettings settings,
                        const ListElement& element) {
  return InTextOfItsOwn(ctx,
                        [&] { return WriteListInto(*CurrentJsonText(), ctx, op, n, settings, element); });
}

}  // namespace detail

ResponseHandler SubscriptionResponses(NextEvent next) {
  auto buffer_size = std::make_shared<size_t>(0);
  ResponseHandler::Next call = [next, buffer_size](const Context& ctx) -> std::optional<Response> {
    std::optional<ResponseValue> event = next(ctx);
    if (!event) return std::nullopt;
    Response response;
    response.data.emplace();
    response.data->reserve(*buffer_size);
    std::move(*event).MoveJsonTo(*response.data);
    *buffer_size = response.data->size();
    return response;
  };
  ResponseHandler::Ready ready = [next](const Context& ctx, std::function<void()> fn) {
    next.WhenReady(ctx, std::move(fn));
  };
  return ResponseHandler(std::move(call), std::move(ready));
}

}  // namespace platform::graphql
