/*
 * Turns environment variables into a Config, reading them through an EnvLookup so that a map can
 * stand in for the process environment. LoadDotEnv has to run before LoadConfig if the file's
 * values are to count, because it passes them to an EnvSetter and LoadConfig sees only what the
 * lookup returns. The two treat an empty variable differently: for LoadDotEnv it is present and
 * blocks the file's value, while for LoadConfig it is missing and gets the default or an error. A
 * number that does not parse gives its default without a message.
 */
#include "kuv_agent/config.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace kuv_agent {
namespace {

// Digits and dots are allowed only after the first character: "A.1" is a valid name, "1B" is not.
bool IsKeyChar(char c, bool first) {
  bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  return first ? alpha : alpha || (c >= '0' && c <= '9') || c == '.';
}

// The carriage return is cut only at the end, where getline leaves it on lines that end in "\r\n".
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The value after "=": quoted (double quotes take \n, \" and \\ escapes), or bare up to a " #" comment.
Result<std::string> ParseValue(std::string_view raw) {
  raw = TrimBlanks(raw);
  if (raw.empty()) return std::string();
  char quote = raw.front();
  if (quote == '"' || quote == '\'') {
    std::string value;
    for (std::size_t i = 1; i < raw.size(); ++i) {
      char c = raw[i];
      if (c == quote) {
        std::string_view rest = TrimBlanks(raw.substr(i + 1));
        // After the closing quote only a comment may follow: 'x' # note gives x, while 'x' y is an
        // error.
        if (!rest.empty() && rest.front() != '#') return Error("unexpected text after quoted value");
        return value;
      }
      // A backslash that is the last character escapes nothing. It is added as it stands, and the
      // value then fails as unterminated.
      if (quote == '"' && c == '\\' && i + 1 < raw.size()) {
        char next = raw[++i];
        // Only \n is translated. Any other escaped character stands for itself, so \" gives a
        // quote and \t gives the letter t.
        value += next == 'n' ? '\n' : next;
        continue;
      }
      value += c;
    }
    return Error("unterminated quoted value");
  }
  std::size_t comment = raw.find(" #");
  if (comment != std::string_view::npos) raw = TrimBlanks(raw.substr(0, comment));
  return std::string(raw);
}

}  // namespace

EnvLookup ProcessEnv() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise, hence the copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

EnvSetter ProcessEnvSetter() {
  // The last argument 0 tells setenv to leave an existing variable alone, even an empty one.
  return [](const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 0); };
}

std::string GetEnvWithDefault(const EnvLookup& env, std::string_view name, std::string_view fallback) {
  std::optional<std::string> value = env(name);
  if (!value || value->empty()) return std::string(fallback);
  return *value;
}

double GetEnvFloatWithDefault(const EnvLookup& env, std::string_view name, double fallback) {
  std::string text = GetEnvWithDefault(env, name, "");
  if (text.empty()) return fallback;
  std::string_view digits = text;
  bool negative = false;
  // The sign is taken off by hand because from_chars does not accept a leading "+".
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Decimal notation only: from_chars would also take "inf", "nan" and a second sign.
  if (digits.empty() || !((digits.front() >= '0' && digits.front() <= '9') || digits.front() == '.')) {
    return fallback;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be used up: "5 " stops before the blank and "0x10" stops at the x, so both
  // give the fallback. "1e400" is out of range and does the same.
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return fallback;
  return negative ? -value : value;
}

std::int64_t GetEnvIntWithDefault(const EnvLookup& env, std::string_view name, std::int64_t fallback) {
  std::string text = GetEnvWithDefault(env, name, "");
  if (text.empty()) return fallback;
  std::string_view digits = text;
  bool negative = digits.front() == '-';
  if (negative || digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return fallback;
  // Digits only, so "5.0", "1e3" and "+-1" give the fallback.
  for (char c : digits) {
    if (c < '0' || c > '9') return fallback;
  }
  // A negative number is parsed with its sign, because the smallest value, -9223372036854775808,
  // has digits that would overflow on their own.
  if (negative) digits = std::string_view(text);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return fallback;
  return value;
}

Result<Config> LoadConfig(const EnvLookup& env) {
  Config c;
  c.KUVURL = GetEnvWithDefault(env, "KUV_URL", "");
  c.KUVUsername = GetEnvWithDefault(env, "KUV_USERNAME", "");
  c.KUVPassword = GetEnvWithDefault(env, "KUV_PASSWORD", "");
  c.OpenAIKey = GetEnvWithDefault(env, "OPENAI_API_KEY", "");
  // The table points into c, so the four fields must be filled before it is checked. Its order
  // decides which name is reported when several are missing.
  const std::pair<const std::string*, const char*> required[] = {
      {&c.KUVURL, "KUV_URL"},
      {&c.KUVUsername, "KUV_USERNAME"},
      {&c.KUVPassword, "KUV_PASSWORD"},
      {&c.OpenAIKey, "OPENAI_API_KEY"},
  };
  for (const auto& [value, name] : required) {
    if (value->empty()) return Error(std::string(name) + " environment variable is required");
  }
  c.OpenAIModel = GetEnvWithDefault(env, "OPENAI_MODEL", "gpt-4");
  c.OpenAITemperature = GetEnvFloatWithDefault(env, "OPENAI_TEMPERATURE", 0);
  c.OpenAIBaseURL = GetEnvWithDefault(env, "OPENAI_BASE_URL", "");
  c.OpenAIMaxTokens = GetEnvIntWithDefault(env, "OPENAI_MAX_TOKENS", 4096);
  c.AgentName = GetEnvWithDefault(env, "KUV_AGENT_NAME", "AI Assistant");
  c.Specialization = GetEnvWithDefault(env, "KUV_AGENT_SPECIALIZATION", "general assistance");
  c.Values = GetEnvWithDefault(env, "KUV_AGENT_VALUES", "helpfulness, accuracy, and collaboration");
  c.Goals = GetEnvWithDefault(env, "KUV_AGENT_GOALS",
                              "help teammates accomplish their goals and contribute to the team's success");
  // There is no range check: 0 and negative numbers reach the Config as given.
  c.MaxQueueSize = GetEnvIntWithDefault(env, "KUV_MAX_QUEUE_SIZE", 100);
  c.MaxIterations = GetEnvIntWithDefault(env, "KUV_MAX_ITERATIONS", 10);
  return c;
}

Result<void> LoadDotEnv(const std::string& path, const EnvLookup& env, const EnvSetter& set) {
  std::ifstream in(path);
  if (!in) return Error("open " + path + ": cannot read file");
  // Entries are collected first and set only after the last line has parsed, so an error further
  // down leaves the environment untouched.
  std::vector<std::pair<std::string, std::string>> entries;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string_view rest = TrimBlanks(line);
    if (rest.empty() || rest.front() == '#') continue;
    if (rest.substr(0, 7) == "export ") rest = TrimBlanks(rest.substr(7));
    std::size_t eq = rest.find('=');
    if (eq == std::string_view::npos) return Error("line " + std::to_string(number) + ": expected KEY=value");
    std::string_view key = TrimBlanks(rest.substr(0, eq));
    bool valid = !key.empty();
    for (std::size_t i = 0; valid && i < key.size(); ++i) valid = IsKeyChar(key[i], i == 0);
    if (!valid) return Error("line " + std::to_string(number) + ": invalid variable name");
    Result<std::string> value = ParseValue(rest.substr(eq + 1));
    if (!value) return value.error().Wrap("line " + std::to_string(number));
    entries.emplace_back(std::string(key), std::move(*value));
  }
  // getline stops in the same way at the end of the file and on a read error; only bad() tells
  // them apart.
  if (in.bad()) return Error("read " + path + ": I/O error");
  // A key given twice takes its last value; whether the environment has it is decided before any set.
  std::vector<std::pair<std::string, std::string>> absent;
  for (auto& entry : entries) {
    // Not a structured binding: clang 14 cannot capture one in a lambda.
    const std::string& key = entry.first;
    auto seen = std::find_if(absent.begin(), absent.end(), [&](const auto& e) { return e.first == key; });
    // With A=1 and then A=2, the second entry finds the first one here and replaces its value, so
    // A is set once, to 2.
    if (seen != absent.end()) {
      seen->second = std::move(entry.second);
    } else if (!env(key)) {
      absent.emplace_back(key, std::move(entry.second));
    }
  }
  for (const auto& [key, value] : absent) set(key, value);
  return Ok();
}

}  // namespace kuv_agent
