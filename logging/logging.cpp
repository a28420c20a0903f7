#include "logging/logging.hpp"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "auth/context.hpp"
#include "platform/core/escape.hpp"
#include "platform/core/fd_write.hpp"

namespace logging {
namespace {

struct Output {
  std::mutex mu;
  std::shared_ptr<const Sink> sink;
  std::shared_ptr<const Clock> clock;
};

Output& TheOutput() {
  static Output output;
  return output;
}

void WriteToStdout(std::string_view line) {
  // A pipe may take a long line in parts; the lock keeps another line from landing in between.
  static std::mutex mu;
  std::lock_guard lock(mu);
  platform::WriteAll(STDOUT_FILENO, line);
}

void AppendTime(std::string& out, const platform::Time& now) {
  const platform::CivilTime c = now.Civil();
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d",
                              static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
  if (n > 0) out.append(text, static_cast<std::size_t>(n));
}

}  // namespace

void LogOperation(const platform::Context& ctx, std::string_view operation, std::string_view detail) {
  std::shared_ptr<const Sink> sink;
  std::shared_ptr<const Clock> clock;
  {
    Output& output = TheOutput();
    std::lock_guard lock(output.mu);
    sink = output.sink;
    clock = output.clock;
  }
  const auto caller = auth::CurrentUser(ctx);
  const std::string_view email = caller.ok() ? std::string_view((*caller)->email) : "anonymous";

  std::string line;
  line.reserve(32 + email.size() + operation.size() + detail.size());
  AppendTime(line, clock ? (*clock)() : platform::Time::Now());
  line.push_back(' ');
  platform::AppendEscaped(line, email, platform::escapes::kLogField);
  line.push_back(' ');
  platform::AppendEscaped(line, operation, platform::escapes::kLogField);
  line.push_back(' ');
  platform::AppendEscaped(line, detail, platform::escapes::kLogField);
  line.push_back('\n');
  if (sink) {
    (*sink)(line);
  } else {
    WriteToStdout(line);
  }
}

void LogMutation(const platform::Context& ctx, std::string_view action, std::string_view entity,
                 std::string_view detail) {
  std::string operation;
  operation.reserve(action.size() + 1 + entity.size());
  operation.append(action).append("_").append(entity);
  LogOperation(ctx, operation, detail);
}

void LogQuery(const platform::Context& ctx, std::string_view query, std::string_view detail) {
  std::string operation = "QUERY_";
  operation.append(query);
  LogOperation(ctx, operation, detail);
}

void SetSink(Sink sink) {
  auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  Output& output = TheOutput();
  std::lock_guard lock(output.mu);
  output.sink = std::move(next);
}

void SetClock(Clock clock) {
  auto next = clock ? std::make_shared<const Clock>(std::move(clock)) : nullptr;
  Output& output = TheOutput();
  std::lock_guard lock(output.mu);
  output.clock = std::move(next);
}

}  // namespace logging
