#pragma once
// Addresses of the agent's outbound calls, all derived from the configured base addresses.
#include <string>
#include <string_view>

#include "kuv_agent/result.hpp"

namespace kuv_agent {

// The password of an address's "user:password@" part as written there (escapes kept), or empty.
std::string UserInfoPassword(std::string_view address);
// The address with any "user:password@" part removed, for log lines.
std::string WithoutUserInfo(std::string_view address);

// The GraphQL endpoint for the login: one trailing "/" dropped, "/query" added unless already there.
std::string LoginAddress(std::string_view base);
// The event stream: the base itself when it ends with "/mcp", else one trailing "/" dropped and
// "/mcp" added.
std::string StreamAddress(std::string_view base);
// Where requests are posted, given the "endpoint" event's text. An endpoint starting with "/" takes
// the place of the base's path and query; any other is resolved against the base. The result must
// stay on the base's scheme, host and port, so the bearer token never goes anywhere else.
[[nodiscard]] Result<std::string> PostAddress(std::string_view base, std::string_view endpoint);
// The chat-completions address: trailing slashes dropped, "/chat/completions" added; an empty base
// means the public service.
std::string ChatAddress(std::string_view base);

inline constexpr std::string_view kDefaultChatBaseUrl = "https://api.openai.com/v1";

}  // namespace kuv_agent
