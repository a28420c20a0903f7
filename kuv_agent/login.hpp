#pragma once
// Obtains the agent's bearer token through the server's GraphQL login mutation.
#include <chrono>
#include <string>

#include "kuv_agent/result.hpp"

namespace kuv_agent {

[[nodiscard]] Result<std::string> Login(const std::string& base_url, const std::string& email,
                                        const std::string& password,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace kuv_agent
