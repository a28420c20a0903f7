#pragma once
// The agent's run: start-up in its fixed order, the main loop that hands notifications to the event
// queues, and the shutdown.
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

#include "kuv_agent/config.hpp"
#include "kuv_agent/mcp_client.hpp"

namespace kuv_agent {

class Agent;

// Reads one server message and queues it when it is a resource update.
void HandleNotification(Agent& agent, const std::string& message);

struct RunOptions {
  // Called once the subscriptions are made, with the handle that stops the run (the signal task's).
  std::function<void(std::stop_source)> on_listening;
  McpTimeouts mcp_timeouts;
  std::chrono::milliseconds login_timeout{30000};
};

// The whole program from the ".env" file on; returns the exit status (1 after a fatal start-up step).
int RunAgentProgram(const EnvLookup& env, const EnvSetter& set, const std::string& dotenv_path,
                    const RunOptions& options);

}  // namespace kuv_agent
