#pragma once
// Addresses of the agent's outbound calls, all derived from the configured base addresses.
#include <string>
#include <string_view>

#include "kuv_agent/result.hpp"

namespace kuv_agent {

// An absolute address split into its parts; raw text, nothing decoded.
struct Url {
  std::string scheme;
  std::string userinfo;  // without the "@"
  std::string host;      // brackets of an IPv6 literal kept
  std::string port;      // empty when not given
  std::string path;
  std::string query;  // without the "?"
  bool has_query = false;
  std::string fragment;  // without the "#"
  bool has_fragment = false;

  [[nodiscard]] std::string ToString() const;
  // scheme://host:port in lower case with the scheme's default port filled in, never the user part.
  [[nodiscard]] std::string Origin() const;
};

[[nodiscard]] Result<Url> ParseAbsoluteUrl(std::string_view text);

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
