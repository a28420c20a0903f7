#pragma once
// Passes the events of one subscriber queue on until the context it started under ends or the queue is
// closed; then the queue leaves its registry. It waits by callback, so an idle relay holds no thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "graph/resolver.hpp"
#include "platform/core/async_queue.hpp"
#include "platform/core/context.hpp"

namespace graph {

template <class Event>
class EventRelay : public std::enable_shared_from_this<EventRelay<Event>> {
 public:
  using Registry = SubscriberRegistry<Event>;
  using Queue = platform::AsyncQueue<Event>;
  // Called for each event, in order, never for two at once.
  using Pass = std::function<void(const Event&)>;
  // Called once, when the relay ends.
  using OnStop = std::function<void()>;
  // Runs the pass that an event's arrival asks for; empty: on the publishing thread itself.
  using Executor = std::function<void(std::function<void()>)>;

  // Relays queue, registered in registry under user_id; at once ended when ctx has ended already.
  static void Start(const platform::Context& ctx, const std::shared_ptr<Registry>& registry,
                    std::uint64_t user_id, std::shared_ptr<Queue> queue, Pass pass, OnStop on_stop = {},
                    Executor executor = {}) {
    auto relay = std::make_shared<EventRelay>(registry, user_id, std::move(queue), std::move(pass),
                                              std::move(on_stop), std::move(executor));
    std::weak_ptr<EventRelay> weak = relay;
    platform::CancelSubscription on_end = ctx.OnCancel([weak] {
      if (auto self = weak.lock()) self->Stop();
    });
    {
      std::lock_guard lock(relay->mu_);
      if (!relay->stopped_) relay->on_end_ = std::move(on_end);
    }
    relay->Pump();
  }

  EventRelay(const std::shared_ptr<Registry>& registry, std::uint64_t user_id, std::shared_ptr<Queue> queue,
             Pass pass, OnStop on_stop, Executor executor)
      : registry_(registry),
        user_id_(user_id),
        in_(std::move(queue)),
        pass_(std::move(pass)),
        on_stop_(std::move(on_stop)),
        executor_(std::move(executor)) {}

 private:
  bool Stopped() {
    std::lock_guard lock(mu_);
    return stopped_;
  }

  // Leaving the registry means a subscription that ended costs publishers nothing.
  void Stop() {
    platform::CancelSubscription on_end;
    {
      std::lock_guard lock(mu_);
      if (stopped_) return;
      stopped_ = true;
      on_end = std::move(on_end_);
    }
    if (auto registry = registry_.lock()) registry->Unsubscribe(user_id_, in_);
    in_->CancelWait();
    if (on_stop_) on_stop_();
  }

  // Passes on what is waiting, then leaves a callback for the next event. A callback that fires while it
  // is being left (an event arrived in between) makes this loop again rather than recurse.
  void Pump() {
    for (;;) {
      while (!Stopped()) {
        auto event = in_->TryPop();
        if (!event.has_value()) break;
        pass_(*event);
      }
      if (Stopped()) return;
      if (in_->Finished()) {  // unsubscribed elsewhere, or the registry went away
        Stop();
        return;
      }
      platform::Rearm rearm;
      in_->OnReady([self = this->shared_from_this(), state = rearm.state()] {
        if (!platform::Rearm::Fired(state)) return;
        if (self->executor_) {
          self->executor_([self] { self->Pump(); });
        } else {
          self->Pump();
        }
      });
      if (!rearm.FiredEarly()) return;
    }
  }

  // Weak: a relay must not keep its registry alive.
  const std::weak_ptr<Registry> registry_;
  const std::uint64_t user_id_;
  const std::shared_ptr<Queue> in_;
  const Pass pass_;
  const OnStop on_stop_;
  const Executor executor_;
  std::mutex mu_;
  bool stopped_ = false;
  platform::CancelSubscription on_end_;
};

}  // namespace graph
