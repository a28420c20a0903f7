#pragma once
// The agent's settings: environment variables, after an optional ".env" file that only fills
// variables the environment lacks.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kuv_agent/result.hpp"

namespace kuv_agent {

// A variable's value, or nothing when it is not set at all (an empty value is set).
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
using EnvSetter = std::function<void(const std::string& name, const std::string& value)>;

// The process environment.
EnvLookup ProcessEnv();
EnvSetter ProcessEnvSetter();

struct Config {
  std::string KUVURL;
  std::string KUVUsername;
  std::string KUVPassword;
  std::string OpenAIKey;
  std::string OpenAIModel;
  double OpenAITemperature = 0;
  std::string OpenAIBaseURL;
  std::int64_t OpenAIMaxTokens = 0;
  std::string AgentName;
  std::string Specialization;
  std::string Values;
  std::string Goals;
  std::int64_t MaxQueueSize = 0;
  std::int64_t MaxIterations = 0;
};

// Fails with the first missing required variable, in the order KUV_URL, KUV_USERNAME, KUV_PASSWORD,
// OPENAI_API_KEY.
[[nodiscard]] Result<Config> LoadConfig(const EnvLookup& env);

std::string GetEnvWithDefault(const EnvLookup& env, std::string_view name, std::string_view fallback);
double GetEnvFloatWithDefault(const EnvLookup& env, std::string_view name, double fallback);
std::int64_t GetEnvIntWithDefault(const EnvLookup& env, std::string_view name, std::int64_t fallback);

// Reads KEY=value lines (blank lines, "#" comments, an "export " prefix and quoted values allowed) and
// sets each variable that env lacks. A file that cannot be read or parsed sets nothing.
[[nodiscard]] Result<void> LoadDotEnv(const std::string& path, const EnvLookup& env, const EnvSetter& set);

}  // namespace kuv_agent
