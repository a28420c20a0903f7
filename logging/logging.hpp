#pragma once
// The operation log: one line on standard output per successful query and mutation, naming when,
// who, what and which record: "2024-05-01 12:00:00 ada@example.com CREATE_TASK Fix login".
#include <functional>
#include <string_view>

#include "platform/core/context.hpp"
#include "platform/core/time.hpp"

namespace logging {

// The caller's e-mail (or "anonymous"), the operation word and the detail, with the local time first.
// Control bytes in the fields are escaped (a line feed as \n, others as \xHH), so no field can end
// the line or start another one. Never fails; a failed write is dropped.
void LogOperation(const platform::Context& ctx, std::string_view operation, std::string_view detail);

// Operation word action + "_" + entity: LogMutation(ctx, "CREATE", "TASK", title).
void LogMutation(const platform::Context& ctx, std::string_view action, std::string_view entity,
                 std::string_view detail);

// Operation word "QUERY_" + query word: LogQuery(ctx, "TASKS", "all").
void LogQuery(const platform::Context& ctx, std::string_view query, std::string_view detail);

// Where finished lines go, each whole and ending in "\n". The default writes each line to file
// descriptor 1 with one write(2), and lets no other line in before a line is out whole, so lines of
// concurrent operations never mix.
using Sink = std::function<void(std::string_view line)>;
using Clock = std::function<platform::Time()>;

// Replace the writer or the clock (tests); an empty function restores the default.
void SetSink(Sink sink);
void SetClock(Clock clock);

}  // namespace logging
