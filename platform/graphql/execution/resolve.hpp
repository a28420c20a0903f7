#pragma once
// Field resolution, the concurrent list routine and stream resolution: the three services a binding runs
// its fields through. Each takes the binding's own functions:
//   builder   (const Context&, const CollectedField&) -> FieldContextResult
//   reader    (const Context&) -> T or Result<T>          the field's value, before conversion
//   converter (const Context&, SelectionSets, const T&) -> ResponseValue
#include <any>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/core/async_queue.hpp"
#include "platform/core/context.hpp"
#include "platform/core/result.hpp"
#include "platform/graphql/execution/collected_field.hpp"
#include "platform/graphql/execution/errors.hpp"
#include "platform/graphql/execution/executable_schema.hpp"
#include "platform/graphql/execution/field_context.hpp"
#include "platform/graphql/execution/json_text.hpp"
#include "platform/graphql/execution/response_value.hpp"

namespace platform::graphql {

struct FieldSettings {
  bool recover = true;    // catch faults at this field: "internal system error" at its path, value null
  bool non_null = false;  // the field's type ends in "!"
  // When set, receives the field's installed context, which holds the field's value once read: keeping it
  // keeps what the converted value refers to.
  Context* installed = nullptr;
  // The reader, the converter and all below them keep no context beyond their call, so the field context
  // is installed for the call alone (ScopedFieldContext). Not with installed, nor with a field middleware,
  // which might keep one.
  bool scoped = false;
};

// How the concurrent list routine runs a list's elements.
struct ListSettings {
  size_t limit = 0;  // at most this many at once; 0: as many as the pool allows
  bool recover = true;
  // The element function keeps no context beyond its call, so each element context is installed for the
  // call alone (ScopedFieldContext). Not with a field middleware, which might keep one.
  bool scoped = false;
};

namespace detail {

template <class R>
struct ReaderTraits {
  using Value = R;
  static constexpr bool kResult = false;
};
template <class T>
struct ReaderTraits<Result<T>> {
  using Value = T;
  static constexpr bool kResult = true;
};

// Called inside a catch block: records the operation's recovery of the current fault at ctx's path.
ResponseValue RecoverFault(const Context& ctx, const OperationContext& op);
// "must not be null" at the current field's path, unless an error is recorded there already.
void RecordMustNotBeNull(const Context& ctx);
// "unexpected type %T from middleware/directive chain, should be %T".
void RecordUnexpectedType(const Context& ctx, const std::type_info& got, const std::type_info& want);

template <class Q>
struct QueueItem;
template <class T>
struct QueueItem<std::shared_ptr<AsyncQueue<T>>> {
  using type = T;
};

template <class T, class Reader>
FieldReader EraseReader(Reader& reader, Context& current) {
  using Traits = ReaderTraits<std::decay_t<std::invoke_result_t<Reader&, const Context&>>>;
  return [&reader, &current](const Context& c) -> Result<std::any> {
    current = c;
    if constexpr (Traits::kResult) {
      KUV_TRY(auto read, reader(c));
      return std::any(std::move(read));
    } else {
      return std::any(T(reader(c)));
    }
  };
}

}  // namespace detail

// Resolves one field:
//  1. builds its field context; when the builder reports an error (it has recorded it) the value is null;
//  2. installs the context, so the field's errors take its path;
//  3. with recovery on, catches any fault from here on ("internal system error" at the field, null);
//  4. reads the value, through the operation's field middleware when there is one;
//  5. an error from the reader is recorded at the field's path and gives null; no value at all gives null
//  and,
//     for a non-null field, "must not be null" unless an error is already recorded there; a response value
//     from the middleware is taken as it is; another type is "unexpected type ..."; a value of the field's
//     type is kept as the context's result and converted with the field's merged sub-selection.
namespace detail {

// Steps 3 to 5 of ResolveField with no field middleware, under the installed context fctx.
template <class T, class Traits, class Reader, class Converter>
ResponseValue ReadAndConvert(const Context& fctx, const OperationContext& op, const CollectedField& field,
                             Reader& reader, Converter& converter, bool recover) {
  const FieldContext* fc = GetFieldContext(fctx);
  auto direct = [&]() -> ResponseValue {
    if constexpr (Traits::kResult) {
      auto read = reader(fctx);
      if (!read.ok()) {
        AddError(fctx, read.error());
        return ResponseValue::Null();
      }
      fc->result = T(std::move(read).value());
    } else {
      fc->result = T(reader(fctx));
    }
    return converter(fctx, field.selection_sets(), *std::any_cast<T>(&fc->result));
  };
  if (!recover) return direct();
  // A fault leaves nothing of the field in the current text: its value is null.
  JsonText* const text = CurrentJsonText();
  const size_t mark = text != nullptr ? text->size() : 0;
  try {
    return direct();
  } catch (...) {
    if (text != nullptr) text->Truncate(mark);
    return RecoverFault(fctx, op);
  }
}

// The same through the operation's field middleware.
template <class T, class Reader, class Converter>
ResponseValue ReadThroughMiddleware(const Context& fctx, const OperationContext& op,
                                    const CollectedField& field, Reader& reader, Converter& converter,
                                    FieldSettings settings) {
  const FieldContext* fc = GetFieldContext(fctx);
  Context current = fctx;
  auto through_middleware = [&]() -> ResponseValue {
    const FieldReader next = EraseReader<T>(reader, current);
    Result<std::any> out = op.field_middleware(fctx, next);
    if (!out.ok()) {
      AddError(current, out.error());
      return ResponseValue::Null();
    }
    std::any& value = out.value();
    if (!value.has_value()) {
      if (settings.non_null) RecordMustNotBeNull(current);
      return ResponseValue::Null();
    }
    if (std::any_cast<T>(&value) != nullptr) {
      fc->result = std::move(value);
      return converter(current, field.selection_sets(), *std::any_cast<T>(&fc->result));
    }
    if (const auto* ready = std::any_cast<ResponseValue>(&value)) {
      ResponseValue taken = *ready;
      fc->result = std::move(value);
      return taken;
    }
    RecordUnexpectedType(current, value.type(), typeid(T));
    return ResponseValue::Null();
  };
  if (!settings.recover) return through_middleware();
  JsonText* const text = CurrentJsonText();
  const size_t mark = text != nullptr ? text->size() : 0;
  try {
    return through_middleware();
  } catch (...) {
    if (text != nullptr) text->Truncate(mark);
    return RecoverFault(current, op);
  }
}

}  // namespace detail

template <class Builder, class Reader, class Converter>
ResponseValue ResolveField(const Context& ctx, const OperationContext& op, const CollectedField& field,
                           Builder&& builder, Reader&& reader, Converter&& converter,
                           FieldSettings settings) {
  using Traits = detail::ReaderTraits<std::decay_t<std::invoke_result_t<Reader&, const Context&>>>;
  using T = std::decay_t<typename Traits::Value>;

  FieldContextResult built = builder(ctx, field);
  if (built.error) return ResponseValue::Null();
  if (settings.scoped && settings.installed == nullptr && !op.field_middleware) {
    const ScopedFieldContext scoped(ctx, std::move(built.context));
    return detail::ReadAndConvert<T, Traits>(scoped.context(), op, field, reader, converter,
                                             settings.recover);
  }
  const Context owned = WithFieldContext(ctx, std::move(built.context));
  if (settings.installed != nullptr) *settings.installed = owned;
  if (!op.field_middleware) {
    return detail::ReadAndConvert<T, Traits>(owned, op, field, reader, converter, settings.recover);
  }
  return detail::ReadThroughMiddleware<T>(owned, op, field, reader, converter, settings);
}

// Runs one(ctx', i) for i in [0, n) on the shared work pool, the caller taking part, at most limit at once
// (0: no cap). Elements are taken in runs. Unless shared, each run has a context of its own derived from
// ctx, so that threads deriving owned contexts do not contend for the request context's reference counts;
// elements whose contexts are scoped touch none and share ctx. See ResolveList.
void RunListGroup(const Context& ctx, size_t n, size_t limit,
                  const std::function<void(const Context&, size_t)>& one, bool shared = false);

// The concurrent list routine: element(ctx, i) -> ResponseValue for i in [0, n), each under an element
// context of its own (index i, below the current field), so errors inside carry the index. One element
// runs on the calling thread; more run on the shared work pool with the caller taking part, at most limit
// at once (0: as many as the pool allows). The result keeps the elements' order. With recovery on, a fault
// in an element is recorded at the element's path ("internal system error"), the other elements still run,
// and the result is then empty.
template <class Element>
std::vector<ResponseValue> ResolveList(const Context& ctx, const OperationContext& op, size_t n,
                                       ListSettings settings, Element&& element) {
  std::vector<ResponseValue> slots(n);
  std::atomic<bool> faulted{false};
  const bool scoped = settings.scoped && !op.field_middleware;
  auto run = [&](const Context& ectx, size_t i) {
    const ScopedJsonText none(nullptr);
    if (!settings.recover) {
      slots[i] = element(ectx, i);
      return;
    }
    try {
      slots[i] = element(ectx, i);
    } catch (...) {
      (void)detail::RecoverFault(ectx, op);
      faulted.store(true, std::memory_order_relaxed);
    }
  };
  auto one = [&](const Context& base, size_t i) {
    if (scoped) {
      const ScopedFieldContext element_context(base, static_cast<int64_t>(i));
      run(element_context.context(), i);
    } else {
      run(WithElementContext(base, static_cast<int64_t>(i)), i);
    }
  };
  if (n == 1) {
    one(ctx, 0);
  } else if (n > 1) {
    RunListGroup(ctx, n, settings.limit, one, scoped);
  }
  if (faulted.load()) return {};
  return slots;
}

template <class Element>
std::vector<ResponseValue> ResolveList(const Context& ctx, const OperationContext& op, size_t n, size_t limit,
                                       bool recover, Element&& element) {
  return ResolveList(ctx, op, n, ListSettings{limit, recover, false}, std::forward<Element>(element));
}

namespace detail {

using ListElement = std::function<ResponseValue(const Context&, size_t)>;
ResponseValue WriteList(const Context& ctx, const OperationContext& op, size_t n, ListSettings settings,
                        const ListElement& element);

}  // namespace detail

// The concurrent list routine, writing: the list is written in place into the current text (json_text.hpp)
// as a JSON array of element(ctx', i) for i in [0, n), each under an element context of its own (index i,
// below the current field) and each written in place or from the value it gives. Short lists run on the
// calling thread; longer ones in batches of elements on the shared work pool, the caller taking part, at
// most limit batches at once (0: as many as the pool allows), each batch written into a text of its own and
// the texts joined in order. Gives Written(); the null value when an element came out null (the text then
// cut back to where the list began); with recovery on, a fault in an element is recorded at the element's
// path ("internal system error"), the other elements still run, and the list is then written empty. Once
// the response's budget is exceeded, the elements not started yet are left out and the list is null.
template <class Element>
ResponseValue WriteList(const Context& ctx, const OperationContext& op, size_t n, ListSettings settings,
                        Element&& element) {
  return detail::WriteList(ctx, op, n, settings, std::ref(element));
}

// Gives a subscription's events, one call at a time: each call waits until an event is there or ctx ends,
// and gives an object whose one member, named by the field's response name, holds the converted event; or
// none once ctx has ended or the source is closed and empty (a closed source gives what it holds first).
class NextEvent {
 public:
  class Source {
   public:
    virtual ~Source() = default;
    virtual std::optional<ResponseValue> Next(const Context& ctx) = 0;
    virtual void WhenReady(const Context& ctx, std::function<void()> fn) = 0;
  };

  NextEvent() = default;
  explicit NextEvent(std::shared_ptr<Source> source) : source_(std::move(source)) {}

  std::optional<ResponseValue> operator()(const Context& ctx) const { return source_->Next(ctx); }
  // Runs fn once the next call will not wait (at once when it would not now), without holding a thread.
  void WhenReady(const Context& ctx, std::function<void()> fn) const {
    source_->WhenReady(ctx, std::move(fn));
  }
  explicit operator bool() const { return static_cast<bool>(source_); }

 private:
  std::shared_ptr<Source> source_;
};

namespace detail {

// Runs fn once: when ready() already holds or ctx has ended, at once; otherwise when the callback given to
// on_ready runs or ctx ends, whichever comes first (cancel_wait then drops the other registration).
void WhenQueueReady(const Context& ctx, const std::function<bool()>& ready,
                    const std::function<void(std::function<void()>)>& on_ready,
                    std::function<void()> cancel_wait, std::function<void()> fn);
// Blocks the calling thread until the source says it is ready.
void WaitUntilReady(NextEvent::Source& source, const Context& ctx);
// {response name: value}, with the operation's recovery when converting the value faults.
ResponseValue WrapEvent(const Context& ctx, const CollectedField& field,
                        const std::function<ResponseValue()>& convert);

template <class T, class Converter>
class QueueSource final : public NextEvent::Source {
 public:
  QueueSource(std::shared_ptr<AsyncQueue<T>> queue, CollectedField field, Converter converter)
      : queue_(std::move(queue)), field_(std::move(field)), converter_(std::move(converter)) {}

  std::optional<ResponseValue> Next(const Context& ctx) override {
    for (;;) {
      if (ctx.Cancelled()) return std::nullopt;
      if (std::optional<T> item = queue_->TryPop()) {
        // The value may refer to the event, which the response written from it needs: kept until the next
        // call.
        last_ = std::move(item);
        return WrapEvent(ctx, field_, [&] { return converter_(ctx, field_.selection_sets(), *last_); });
      }
      if (queue_->Finished()) return std::nullopt;
      WaitUntilReady(*this, ctx);
    }
  }

  void WhenReady(const Context& ctx, std::function<void()> fn) override {
    auto queue = queue_;
    WhenQueueReady(
        ctx, [queue] { return queue->Size() > 0 || queue->Finished(); },
        [queue](std::function<void()> ready) { queue->OnReady(std::move(ready)); },
        [queue] { queue->CancelWait(); }, std::move(fn));
  }

 private:
  std::shared_ptr<AsyncQueue<T>> queue_;
  CollectedField field_;
  Converter converter_;
  std::optional<T> last_;
};

}  // namespace detail

// Resolves a subscription field: steps 1 to 4 of ResolveField, run once when the subscription starts. The
// reader gives the queue of events (a std::shared_ptr<AsyncQueue<T>>, or a Result of one). An error, a fault
// or no value gives no stream (the error recorded at the field's path); otherwise the next-event function
// over the queue, converting each event with converter under the context of the call that takes it.
template <class Builder, class Reader, class Converter>
std::optional<NextEvent> ResolveStream(const Context& ctx, const OperationContext& op,
                                       const CollectedField& field, Builder&& builder, Reader&& reader,
                                       Converter converter, FieldSettings settings) {
  using Traits = detail::ReaderTraits<std::decay_t<std::invoke_result_t<Reader&, const Context&>>>;
  using Queue = std::decay_t<typename Traits::Value>;
  using T = typename detail::QueueItem<Queue>::type;

  FieldContextResult built = builder(ctx, field);
  if (built.error) return std::nullopt;
  const Context fctx = WithFieldContext(ctx, std::move(built.context));
  const FieldContext* fc = GetFieldContext(fctx);
  Context current = fctx;

  auto start = [&]() -> std::optional<NextEvent> {
    Queue queue;
    if (!op.field_middleware) {
      if constexpr (Traits::kResult) {
        auto read = reader(fctx);
        if (!read.ok()) {
          AddError(fctx, read.error());
          return std::nullopt;
        }
        queue = std::move(read).value();
      } else {
        queue = reader(fctx);
      }
    } else {
      Result<std::any> out = op.field_middleware(fctx, detail::EraseReader<Queue>(reader, current));
      if (!out.ok()) {
        AddError(current, out.error());
        return std::nullopt;
      }
      if (!out.value().has_value()) {
        if (settings.non_null) detail::RecordMustNotBeNull(current);
        return std::nullopt;
      }
      const Queue* typed = std::any_cast<Queue>(&out.value());
      if (typed == nullptr) {
        detail::RecordUnexpectedType(current, out.value().type(), typeid(Queue));
        return std::nullopt;
      }
      queue = *typed;
    }
    if (!queue) {
      if (settings.non_null) detail::RecordMustNotBeNull(current);
      return std::nullopt;
    }
    fc->result = queue;
    return NextEvent(
        std::make_shared<detail::QueueSource<T, Converter>>(std::move(queue), field, std::move(converter)));
  };
  if (!settings.recover) return start();
  try {
    return start();
  } catch (...) {
    (void)detail::RecoverFault(current, op);
    return std::nullopt;
  }
}

// Turns a subscription's next-event function into the responses of its operation: each call writes the
// next event as the response's data, or gives none once the stream has ended; WhenReady is passed on.
[[nodiscard]] ResponseHandler SubscriptionResponses(NextEvent next);

}  // namespace platform::graphql
