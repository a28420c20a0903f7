#pragma once
// The agent's line logger: standard error, "YYYY/MM/DD HH:MM:SS " in local time, one write a line.
// Registered secrets are masked in every line, whatever text carried them there.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kuv_agent {

void Log(std::string_view message);

// From now on every occurrence of the text in a log line is written as "[redacted]". The agent never
// formats a secret into a line itself; this catches services that echo one back.
inline constexpr std::size_t kMinSecretLength = 8;
void RegisterSecret(std::string secret);

// Tests: while alive, lines (without the time prefix, after masking) go to the function instead of
// standard error.
class LogCapture {
 public:
  explicit LogCapture(std::function<void(std::string_view)> sink);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
};

}  // namespace kuv_agent
