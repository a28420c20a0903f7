/*
 * Turns request text and the caller's context into checked values, or into errors worded for the
 * client. The access checks build on one another: RequirePermission gets the caller from
 * RequireCaller, then hands RequireCode a code made from the entity and the action. The parsers
 * read their text strictly, character by character, and quote it in their errors. NotFound and
 * Failed wrap a lower error, so its cause stays behind the added context. No state is kept between
 * calls.
 */
#include "graph/schema_resolvers_common.hpp"

#include <cstdint>
#include <limits>

namespace graph::internal {
namespace {

std::string Quoted(std::string_view text) {
  std::string out = "parsing \"";
  out.append(text).append("\"");
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Exactly n digits at text[at], as a number; -1 otherwise.
int Digits(std::string_view text, std::size_t at, std::size_t n) {
  // This bound lets ParseRfc3339 ask for fixed positions without checking the length first; short
  // text gives -1.
  if (at + n > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (!IsDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The table is indexed by month - 1, so month must already be within 1 to 12.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

Result<Caller> RequireCaller(const platform::Context& ctx) {
  auto caller = auth::CurrentUser(ctx);
  if (!caller.ok()) return Error("unauthorized: authentication required");
  return std::move(*caller);
}

Result<Caller> RequirePermission(const platform::Context& ctx, const Entity& entity, Action action) {
  KUV_TRY(auto caller, RequireCaller(ctx));
  // Task status with kDelete gives "taskstatus:delete". The code field is used, not kind, which
  // has a space there.
  std::string code(entity.code);
  code.append(action == Action::kUpdate ? ":update" : ":delete");
  KUV_TRY(RequireCode(ctx, code));
  return caller;
}

Result<void> RequireCode(const platform::Context& ctx, std::string_view code) {
  if (!auth::HasPermission(ctx, code)) {
    return Error(std::string("unauthorized: missing ").append(code).append(" permission"));
  }
  return platform::Ok();
}

Result<models::Key> ParseId(std::string_view text, std::string_view kind) {
  auto fail = [&](std::string_view reason) {
    return Error(Quoted(text).append(": ").append(reason))
        .Wrap(std::string("invalid ").append(kind).append(" ID"));
  };
  if (text.empty()) return fail("invalid syntax");
  std::uint64_t value = 0;
  bool too_big = false;
  for (char c : text) {
    if (!IsDigit(c)) return fail("invalid syntax");
    // Adding stops at the first value above 4294967295, so a long run of digits cannot wrap
    // around. The loop still reads on, so "4294967296x" is a syntax error and "4294967296" a range
    // error. Leading zeros are accepted: "007" is 7.
    if (!too_big) {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      too_big = value > std::numeric_limits<std::uint32_t>::max();
    }
  }
  if (too_big) return fail("value out of range");
  return value;
}

Result<platform::Time> ParseRfc3339(std::string_view text) {
  // 2006-01-02T15:04:05[.999999999](Z|+07:00)
  const Error bad(Quoted(text).append(" as RFC 3339: invalid syntax"));
  auto range = [&](std::string_view what) {
    return Error(Quoted(text).append(": ").append(what).append(" out of range"));
  };
  const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
  // Passing this also proves that the text has at least 19 characters, which keeps the separator
  // reads on the next line in bounds.
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return bad;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') return bad;
  std::size_t at = 19;
  std::int32_t nanos = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t digits = 0;
    // The first fraction digit counts 100,000,000 nanoseconds and each later one a tenth of that:
    // ".25" gives 200,000,000 + 50,000,000. A tenth digit is refused, not rounded.
    std::int32_t scale = 100'000'000;
    while (at < text.size() && IsDigit(text[at])) {
      if (++digits > 9) return bad;
      nanos += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (digits == 0) return bad;
  }
  std::int32_t offset = 0;
  if (at < text.size() && text[at] == 'Z') {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const int oh = Digits(text, at + 1, 2), om = Digits(text, at + 4, 2);
    // The minutes end at at + 5, so om >= 0 means text[at + 3] exists; the order of these tests
    // matters.
    if (oh < 0 || om < 0 || text[at + 3] != ':') return bad;
    if (oh > 23 || om > 59) return range("time zone offset");
    // "+05:30" gives 19800 seconds and "-05:30" gives -19800.
    offset = (oh * 3600 + om * 60) * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return bad;
  }
  if (at != text.size()) return bad;
  // The month has to be checked before the day, because DaysInMonth indexes by it. 2023-02-29
  // fails on the day, while 2024-02-29 passes.
  if (month < 1 || month > 12) return range("month");
  if (day < 1 || day > DaysInMonth(year, month)) return range("day");
  if (hour > 23) return range("hour");
  if (minute > 59) return range("minute");
  // A leap second written as 60 is refused too.
  if (second > 59) return range("second");

  platform::CivilTime civil{year, month, day, hour, minute, second, nanos};
  return platform::Time::FromOffset(platform::Time::UnixSecondsFromCivil(civil, offset), nanos, offset);
}

Result<platform::Time> ParseDueDate(std::string_view text) {
  auto time = ParseRfc3339(text);
  if (!time.ok()) return time.error().Wrap("invalid due date format");
  return time;
}

Error NotFound(std::string_view kind, const Error& cause) {
  return cause.Wrap(std::string(kind).append(" not found"));
}

Error Failed(std::string_view verb, const Entity& entity, const Error& cause) {
  std::string context = "failed to ";
  context.append(verb).append(" ").append(entity.kind);
  return cause.Wrap(context);
}

}  // namespace graph::internal
