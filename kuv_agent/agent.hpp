#pragma once
// The agent: its prompts, the tool-calling loop that answers one event, the two event queues and the
// single worker that takes queued events one at a time.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "kuv_agent/llm.hpp"
#include "kuv_agent/mcp_client.hpp"
#include "kuv_agent/result.hpp"

namespace kuv_agent {

struct QueuedEvent {
  std::string URI;
  std::string Data;
  std::chrono::system_clock::time_point Timestamp;
};

class EventQueue;

// Both queues and the worker's wait share one lock, so that a worker waiting on both can be handed an
// event from either at the moment it waits, which is all a queue without room can ever accept.
struct QueueSignal {
  std::mutex mu;
  std::condition_variable_any cv;
  bool receiver_waiting = false;
  std::optional<std::pair<QueuedEvent, EventQueue*>> handed;
};

class EventQueue {
 public:
  // A negative capacity counts as no room.
  EventQueue(std::string name, std::int64_t capacity, std::shared_ptr<QueueSignal> signal);
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // False when there is no room; never waits.
  bool TryEnqueue(QueuedEvent event);
  [[nodiscard]] std::size_t Len() const;
  [[nodiscard]] const std::string& name() const { return name_; }

 private:
  friend class Agent;
  const std::string name_;
  const std::size_t capacity_;
  std::shared_ptr<QueueSignal> signal_;
  std::deque<QueuedEvent> events_;  // guarded by signal_->mu
};

// The text blocks of a tool result, joined by line feeds.
std::string ExtractTextFromResult(const CallToolResult& result);
// The first 200 bytes and "..." when the text is longer.
std::string Truncate(const std::string& text);

class Agent {
 public:
  Agent(ChatModel& llm, ToolCaller& mcp, std::string agent_name, std::string username,
        std::string specialization, std::string values, std::string goals, std::int64_t max_iterations);
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  // Lists the server's tools and converts them for the chat model.
  [[nodiscard]] Result<void> Initialize();
  [[nodiscard]] Result<void> ProcessEvent(std::stop_token stop, const std::string& uri,
                                          const std::string& data);
  // At most max_iterations model calls; tool results reach the model in the following call.
  [[nodiscard]] Result<void> ProcessWithTools(std::stop_token stop, std::vector<ChatMessage>& conversation);

  [[nodiscard]] std::string GetSystemPrompt() const;
  [[nodiscard]] std::string AgentIdentity() const;
  [[nodiscard]] std::string BuildEventPrompt(const std::string& uri, const std::string& data) const;

  void SetupQueues(std::int64_t capacity);
  // Never waits: a full queue drops the event with a warning.
  void QueueEvent(const std::string& uri, const std::string& data);
  // Starts the worker; it ends when parent or Stop ends it, after the event in progress.
  void Start(std::stop_token parent);
  void Stop();

  [[nodiscard]] const std::vector<FunctionTool>& tools() const { return tools_; }
  [[nodiscard]] EventQueue& task_queue() { return *task_queue_; }
  [[nodiscard]] EventQueue& message_queue() { return *message_queue_; }

 private:
  void ProcessQueues();
  void ProcessPendingEvents();
  // Waits for an event or the end of the worker; none means the worker ends.
  std::optional<std::pair<QueuedEvent, EventQueue*>> WaitForEvent();
  std::optional<std::pair<QueuedEvent, EventQueue*>> TakePending();
  std::string ToolResultText(const ToolCall& call);

  ChatModel& llm_;
  ToolCaller& mcp_;
  std::vector<FunctionTool> tools_;
  const std::string agent_name_;
  const std::string username_;
  const std::string specialization_;
  const std::string values_;
  const std::string goals_;
  const std::int64_t max_iterations_;

  std::shared_ptr<QueueSignal> signal_;
  std::unique_ptr<EventQueue> task_queue_;
  std::unique_ptr<EventQueue> message_queue_;

  std::stop_source worker_stop_;
  std::optional<std::stop_callback<std::function<void()>>> parent_link_;
  std::thread worker_;
  std::mt19937 rng_;  // the worker's only
};

}  // namespace kuv_agent
