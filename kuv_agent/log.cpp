#include "kuv_agent/log.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/core/line_log.hpp"

namespace kuv_agent {
namespace {

struct LogState {
  std::mutex mu;
  std::vector<std::string> secrets;
  std::function<void(std::string_view)> sink;
};

LogState& State() {
  static LogState state;
  return state;
}

std::string Masked(std::string_view message, const std::vector<std::string>& secrets) {
  std::string text(message);
  for (const std::string& secret : secrets) {
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
      text.replace(at, secret.size(), "[redacted]");
      at += 10;
    }
  }
  return text;
}

}  // namespace

void Log(std::string_view message) {
  LogState& state = State();
  std::lock_guard lock(state.mu);
  std::string text = Masked(message, state.secrets);
  if (state.sink) {
    state.sink(text);
    return;
  }
  platform::LogLine(text);
}

void RegisterSecret(std::string secret) {
  // Shorter texts cannot be told apart from ordinary words; masking them would only garble the log.
  if (secret.size() < kMinSecretLength) return;
  LogState& state = State();
  std::lock_guard lock(state.mu);
  // Longest first, so a secret that holds a shorter one is masked whole.
  auto at = std::find_if(state.secrets.begin(), state.secrets.end(),
                         [&](const std::string& s) { return s.size() < secret.size(); });
  state.secrets.insert(at, std::move(secret));
}

LogCapture::LogCapture(std::function<void(std::string_view)> sink) {
  LogState& state = State();
  std::lock_guard lock(state.mu);
  state.sink = std::move(sink);
}

LogCapture::~LogCapture() {
  LogState& state = State();
  std::lock_guard lock(state.mu);
  state.sink = nullptr;
}

}  // namespace kuv_agent
