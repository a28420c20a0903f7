/*
 * Feeds resource events to a chat model that can call tools, one event at a time on a worker
 * thread. QueueEvent sorts events into a task and a message queue; the worker takes them out, and
 * each runs through a loop of model replies and tool calls until the model answers without a call.
 * Both queues share one signal, whose mutex guards their contents and the direct hand-off to a
 * waiting worker. SetupQueues must come before QueueEvent and Start, and Initialize before the
 * first event if the model is to be offered tools.
 */
#include "kuv_agent/agent.hpp"

#include <algorithm>

#include "kuv_agent/log.hpp"

namespace kuv_agent {
namespace {

// Items are parted by single spaces: a and b give "[a b]", and an empty list gives "[]".
std::string BracketList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    out += items[i];
  }
  return out + "]";
}

}  // namespace

// A zero or negative capacity becomes 0; such a queue stores nothing and accepts an event only
// while the worker is waiting for one.
EventQueue::EventQueue(std::string name, std::int64_t capacity, std::shared_ptr<QueueSignal> signal)
    : name_(std::move(name)),
      capacity_(capacity > 0 ? static_cast<std::size_t>(capacity) : 0),
      signal_(std::move(signal)) {}

bool EventQueue::TryEnqueue(QueuedEvent event) {
  {
    std::lock_guard lock(signal_->mu);
    // The worker waits only when both queues are empty, so a direct hand-off overtakes no stored
    // event.
    if (signal_->receiver_waiting && !signal_->handed) {
      // The worker waits right now: it takes the event directly, whatever room the queue has.
      signal_->handed.emplace(std::move(event), this);
      // Cleared at once, so that a second event arriving before the worker wakes goes to the queue
      // instead of the occupied slot.
      signal_->receiver_waiting = false;
    } else if (events_.size() < capacity_) {
      events_.push_back(std::move(event));
    } else {
      return false;
    }
  }
  // Sent after the lock is released, so the woken worker needn't block on a mutex still held here.
  signal_->cv.notify_all();
  return true;
}

std::size_t EventQueue::Len() const {
  std::lock_guard lock(signal_->mu);
  return events_.size();
}

std::string ExtractTextFromResult(const CallToolResult& result) {
  std::string text;
  // A flag rather than a test for empty text: a first block that is itself empty still gets its
  // newline, so "" and "a" give "\na".
  bool first = true;
  for (const ContentBlock& block : result.content) {
    if (block.type != "text") continue;
    if (!first) text += '\n';
    text += block.text;
    first = false;
  }
  return text;
}

std::string Truncate(const std::string& text) {
  if (text.size() <= 200) return text;
  // The limit counts bytes: 200 pass unchanged, while 201 are cut to 200 plus three dots.
  return text.substr(0, 200) + "...";
}

Agent::Agent(ChatModel& llm, ToolCaller& mcp, std::string agent_name, std::string username,
             std::string specialization, std::string values, std::string goals, std::int64_t max_iterations)
    : llm_(llm),
      mcp_(mcp),
      agent_name_(std::move(agent_name)),
      username_(std::move(username)),
      specialization_(std::move(specialization)),
      values_(std::move(values)),
      goals_(std::move(goals)),
      max_iterations_(max_iterations),
      signal_(std::make_shared<QueueSignal>()),
      rng_(std::random_device{}()) {}

Agent::~Agent() {
  // The stop request has to precede the join, or an idle worker would never wake. After Stop the
  // thread is no longer joinable and the join is skipped.
  worker_stop_.request_stop();
  if (worker_.joinable()) worker_.join();
}

Result<void> Agent::Initialize() {
  Result<std::vector<Tool>> listed = mcp_.ListTools();
  if (!listed) return listed.error().Wrap("failed to list tools");
  // Reached only when the listing succeeded, so a failure leaves the tools as they were.
  tools_ = ConvertMCPToolsToOpenAI(*listed);
  std::vector<std::string> names;
  for (const Tool& tool : *listed) names.push_back(tool.name);
  Log("Discovered " + std::to_string(names.size()) + " MCP tools: " + BracketList(names));
  return Ok();
}

Result<void> Agent::ProcessEvent(std::stop_token stop, const std::string& uri, const std::string& data) {
  // Each event starts a fresh conversation, so nothing said about an earlier event carries over.
  std::vector<ChatMessage> conversation = {
      ChatMessage{.role = "system", .content = GetSystemPrompt()},
      ChatMessage{.role = "user", .content = BuildEventPrompt(uri, data)},
  };
  return ProcessWithTools(stop, conversation);
}

// Failures in parsing or calling come back as text instead of an error, so the model reads them as
// the tool's answer and the event goes on.
std::string Agent::ToolResultText(const ToolCall& call) {
  Result<ParsedToolCall> parsed = ParseToolCall(call);
  if (!parsed) {
    Log("Failed to parse tool call: " + parsed.error().message);
    return "Error parsing tool arguments: " + parsed.error().message;
  }
  std::vector<std::string> keys;
  if (parsed->arguments) {
    for (auto it = parsed->arguments->begin(); it != parsed->arguments->end(); ++it) keys.push_back(it.key());
  }
  std::sort(keys.begin(), keys.end());
  // Only the names: argument values may hold anything the model chose to send.
  Log("Calling tool: " + parsed->name + " with args: " + BracketList(keys));
  Result<CallToolResult> result = mcp_.CallTool(parsed->name, parsed->arguments);
  if (!result) {
    Log("Tool call failed: " + result.error().message);
    return "Error: " + result.error().message;
  }
  std::string text =
      result->isError ? "Tool error: " + ExtractTextFromResult(*result) : ExtractTextFromResult(*result);
  Log("Tool result: " + Truncate(text));
  return text;
}

// Each round sends the whole conversation so far. With a limit of 1, a reply that asks for tools
// has them run, then the call ends in the error below; with 0 the model isn't asked at all.
Result<void> Agent::ProcessWithTools(std::stop_token stop, std::vector<ChatMessage>& conversation) {
  for (std::int64_t iteration = 0; iteration < max_iterations_; ++iteration) {
    Result<ChatMessage> reply = llm_.Chat(stop, conversation, tools_);
    if (!reply) return reply.error().Wrap("LLM error");
    if (reply->tool_calls.empty()) {
      if (!reply->content.empty()) Log("Agent response: " + reply->content);
      return Ok();
    }
    Log("Processing " + std::to_string(reply->tool_calls.size()) + " tool call(s)");
    // The reply that asked for the calls must stand before their results, which refer back to it
    // by call id.
    conversation.push_back(*reply);
    for (const ToolCall& call : reply->tool_calls) {
      std::string text = ToolResultText(call);
      conversation.push_back(
          ChatMessage{.role = "tool", .content = std::move(text), .tool_call_id = call.id});
    }
  }
  return Error("max iterations reached");
}

void Agent::SetupQueues(std::int64_t capacity) {
  task_queue_ = std::make_unique<EventQueue>("task", capacity, signal_);
  message_queue_ = std::make_unique<EventQueue>("message", capacity, signal_);
}

// An event that matches none of the names goes to the task queue, as does one that matches both
// kinds, since the task names are tested first.
void Agent::QueueEvent(const std::string& uri, const std::string& data) {
  QueuedEvent event{uri, data, std::chrono::system_clock::now()};
  bool task = uri.find("taskCreated") != std::string::npos || uri.find("taskUpdated") != std::string::npos ||
              uri.find("taskDeleted") != std::string::npos;
  bool message = !task && uri.find("messageAdded") != std::string::npos;
  EventQueue& queue = message ? *message_queue_ : *task_queue_;
  if (queue.TryEnqueue(std::move(event))) {
    // The size is read under a new lock after the event went in, so it may be 0 when the worker
    // took it directly or has already removed it.
    Log("Queued event in " + queue.name() + " queue: " + uri +
        " (queue size: " + std::to_string(queue.Len()) + ")");
  } else {
    Log("Warning: " + queue.name() + " queue is full, dropping event: " + uri);
  }
}

void Agent::Start(std::stop_token parent) {
  // Copies of a stop source share one state, so the callback can stop the worker without touching
  // the agent. If the parent has already stopped, the callback runs at once and the worker ends
  // without taking an event.
  std::stop_source worker = worker_stop_;
  parent_link_.emplace(parent, std::function<void()>([worker]() mutable { worker.request_stop(); }));
  worker_ = std::thread([this] { ProcessQueues(); });
  Log("Agent queue processor started");
}

void Agent::Stop() {
  // The join lasts until the event in hand returns; events still queued stay there.
  worker_stop_.request_stop();
  if (worker_.joinable()) worker_.join();
  Log("Agent queue processor stopped");
}

// Blocks until there is an event, and returns nothing only when a stop was requested.
std::optional<std::pair<QueuedEvent, EventQueue*>> Agent::WaitForEvent() {
  std::stop_token stop = worker_stop_.get_token();
  std::unique_lock lock(signal_->mu);
  auto ready = [&] { return !task_queue_->events_.empty() || !message_queue_->events_.empty(); };
  if (!ready()) {
    signal_->receiver_waiting = true;
    // Waiting for the slot alone is enough, because TryEnqueue fills it instead of a queue while
    // the worker waits. An event handed over just before a stop is still returned.
    signal_->cv.wait(lock, stop, [&] { return signal_->handed.has_value(); });
    signal_->receiver_waiting = false;
    if (signal_->handed) {
      auto handed = std::move(*signal_->handed);
      signal_->handed.reset();
      return handed;
    }
    return std::nullopt;
  }
  // Several ready at once: each, the end of the worker included, has the same chance.
  std::vector<EventQueue*> choices;
  for (EventQueue* q : {task_queue_.get(), message_queue_.get()}) {
    if (!q->events_.empty()) choices.push_back(q);
  }
  // At least one queue is ready here, so options is 1 or more and the subtraction can't wrap. With
  // both queues ready and a stop requested there are 3 options, and a pick of 2 means the stop.
  std::size_t options = choices.size() + (stop.stop_requested() ? 1 : 0);
  std::size_t pick = std::uniform_int_distribution<std::size_t>(0, options - 1)(rng_);
  if (pick >= choices.size()) return std::nullopt;
  EventQueue* q = choices[pick];
  QueuedEvent event = std::move(q->events_.front());
  q->events_.pop_front();
  return std::make_pair(std::move(event), q);
}

std::optional<std::pair<QueuedEvent, EventQueue*>> Agent::TakePending() {
  std::lock_guard lock(signal_->mu);
  std::vector<EventQueue*> choices;
  for (EventQueue* q : {task_queue_.get(), message_queue_.get()}) {
    if (!q->events_.empty()) choices.push_back(q);
  }
  // Needed before the draw: with no choices, size() - 1 would wrap around to a huge bound.
  if (choices.empty()) return std::nullopt;
  EventQueue* q = choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(rng_)];
  QueuedEvent event = std::move(q->events_.front());
  q->events_.pop_front();
  return std::make_pair(std::move(event), q);
}

void Agent::ProcessQueues() {
  std::stop_token stop = worker_stop_.get_token();
  while (!stop.stop_requested()) {
    std::optional<std::pair<QueuedEvent, EventQueue*>> next = WaitForEvent();
    if (!next) return;
    const QueuedEvent& event = next->first;
    Log("Processing " + next->second->name() + " event: " + event.URI);
    // A failed event is logged and dropped, and the worker carries on with the next.
    if (Result<void> done = ProcessEvent(stop, event.URI, event.Data); !done) {
      Log("Error processing event " + event.URI + ": " + done.error().message);
    }
    // Drains what piled up during the event before the worker waits again.
    ProcessPendingEvents();
  }
}

void Agent::ProcessPendingEvents() {
  std::stop_token stop = worker_stop_.get_token();
  // The stop is looked at between events, so a stopped worker leaves the rest of the backlog
  // unprocessed.
  while (!stop.stop_requested()) {
    std::optional<std::pair<QueuedEvent, EventQueue*>> next = TakePending();
    if (!next) return;
    const QueuedEvent& event = next->first;
    Log("Processing pending " + next->second->name() + " event: " + event.URI +
        " (remaining: " + std::to_string(next->second->Len()) + ")");
    if (Result<void> done = ProcessEvent(stop, event.URI, event.Data); !done) {
      Log("Error processing pending event " + event.URI + ": " + done.error().message);
    }
  }
}

}  // namespace kuv_agent
