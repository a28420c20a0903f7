#pragma once
// The agent's side of an MCP session: one event stream that carries every answer and notification,
// and JSON-RPC requests posted to the address that the stream's "endpoint" event names.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "kuv_agent/blocking_queue.hpp"
#include "kuv_agent/json.hpp"
#include "kuv_agent/mcp_records.hpp"
#include "kuv_agent/result.hpp"

namespace kuv_agent {

// What the tool-calling loop needs of the MCP session.
class ToolCaller {
 public:
  virtual ~ToolCaller() = default;
  [[nodiscard]] virtual Result<std::vector<Tool>> ListTools() = 0;
  // A tool's own failure is a result with isError, not an error.
  [[nodiscard]] virtual Result<CallToolResult> CallTool(const std::string& name,
                                                        const std::optional<Json>& arguments) = 0;
};

// Routes the stream's events: an answer to the request that waits for its id, everything else (the
// "endpoint" event, notifications, messages that are no JSON object) to the notification queue.
class ResponseRouter {
 public:
  static constexpr std::size_t kNotificationRoom = 100;

  ResponseRouter() : notifications_(kNotificationRoom) {}

  void Register(std::int64_t id);
  void Unregister(std::int64_t id);
  // The answer's text, "connection closed" once Shutdown ran, or "timeout waiting for response".
  // The entry is gone afterwards.
  [[nodiscard]] Result<std::string> Wait(std::int64_t id, std::chrono::milliseconds timeout);

  void OnEvent(const std::string& type, const std::string& data);
  // The stream ended: no more notifications.
  void CloseNotifications() { notifications_.Close(); }
  // The client is closed: every waiting request gives up.
  void Shutdown();

  BlockingQueue<std::string>& Notifications() { return notifications_; }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::int64_t, std::optional<std::string>> pending_;
  bool done_ = false;
  BlockingQueue<std::string> notifications_;
};

struct McpTimeouts {
  std::chrono::milliseconds endpoint{10000};
  std::chrono::milliseconds response{30000};
  std::chrono::milliseconds post{30000};
};

class McpClient : public ToolCaller {
 public:
  McpClient(std::string base_url, std::string token, McpTimeouts timeouts = {});
  ~McpClient() override;
  McpClient(const McpClient&) = delete;
  McpClient& operator=(const McpClient&) = delete;

  // Opens the stream, starts its reader and waits for the endpoint.
  [[nodiscard]] Result<void> Connect();
  [[nodiscard]] Result<InitializeResult> Initialize();
  [[nodiscard]] Result<std::vector<Tool>> ListTools() override;
  [[nodiscard]] Result<CallToolResult> CallTool(const std::string& name,
                                                const std::optional<Json>& arguments) override;
  [[nodiscard]] Result<std::vector<Resource>> ListResources();
  [[nodiscard]] Result<void> SubscribeResource(const std::string& uri);
  // Wakes waiting requests with "connection closed" and ends the stream. Safe to call twice.
  Result<void> Close();

  // The raw texts of the notifications; closed when the stream ends.
  BlockingQueue<std::string>& Notifications() { return router_.Notifications(); }
  [[nodiscard]] const std::string& message_endpoint() const { return message_endpoint_; }

 private:
  std::int64_t NextID();
  // The answer's "result" member, when it has one.
  [[nodiscard]] Result<std::optional<Json>> SendRequest(const std::string& method,
                                                        const std::optional<Json>& params);
  std::vector<std::string> AuthHeaders() const;

  const std::string base_url_;
  const std::string token_;
  const McpTimeouts timeouts_;
  std::string message_endpoint_;
  std::mutex id_mu_;
  std::int64_t id_counter_ = 0;
  std::vector<Tool> tools_;
  ResponseRouter router_;
  std::stop_source stream_stop_;
  std::thread reader_;
  bool closed_ = false;
};

}  // namespace kuv_agent
