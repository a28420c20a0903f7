/*
 * Checks the settings code against maps in place of the process environment, except for one test
 * that uses the real one. The LoadConfig tests cover required variables, defaults and number
 * parsing. The DotEnvTest cases write a file, load it into a map through a lookup and a setter
 * that share that map, and compare the whole map afterwards, so a variable set by mistake is
 * noticed too.
 */
#include "kuv_agent/config.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/testing/temp_dir.hpp"

namespace kuv_agent {
namespace {

using Env = std::map<std::string, std::string>;

// Keeps a reference, so the map must outlive the lookup. In return the lookup sees changes made to
// the map later.
EnvLookup Lookup(const Env& env) {
  return [&env](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

const Env kRequired = {{"KUV_URL", "http://kuv:8080"},
                       {"KUV_USERNAME", "agent@example.com"},
                       {"KUV_PASSWORD", "pw"},
                       {"OPENAI_API_KEY", "key"}};

// Entries in extra replace those in base. They can blank a variable but not remove it, which is
// enough because LoadConfig treats both as missing.
Env With(Env base, const Env& extra) {
  for (const auto& [k, v] : extra) base[k] = v;
  return base;
}

TEST(LoadConfig, ReportsTheFirstMissingRequiredVariable) {
  struct Case {
    Env env;
    std::string error;
  };
  // The third case lacks two variables and expects the earlier one in the checking order,
  // KUV_USERNAME.
  const Case cases[] = {
      {{}, "KUV_URL environment variable is required"},
      {With(kRequired, {{"KUV_URL", ""}}), "KUV_URL environment variable is required"},
      {With(kRequired, {{"KUV_USERNAME", ""}, {"OPENAI_API_KEY", ""}}),
       "KUV_USERNAME environment variable is required"},
      {With(kRequired, {{"KUV_PASSWORD", ""}}), "KUV_PASSWORD environment variable is required"},
      {With(kRequired, {{"OPENAI_API_KEY", ""}}), "OPENAI_API_KEY environment variable is required"},
  };
  for (const Case& c : cases) {
    Result<Config> config = LoadConfig(Lookup(c.env));
    ASSERT_FALSE(config.ok());
    EXPECT_EQ(config.error().message, c.error);
  }
}

TEST(LoadConfig, DefaultsAndGivenValues) {
  Result<Config> defaults = LoadConfig(Lookup(kRequired));
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->KUVURL, "http://kuv:8080");
  EXPECT_EQ(defaults->OpenAIModel, "gpt-4");
  EXPECT_EQ(defaults->OpenAITemperature, 0);
  EXPECT_EQ(defaults->OpenAIBaseURL, "");
  EXPECT_EQ(defaults->OpenAIMaxTokens, 4096);
  EXPECT_EQ(defaults->AgentName, "AI Assistant");
  EXPECT_EQ(defaults->Specialization, "general assistance");
  EXPECT_EQ(defaults->Values, "helpfulness, accuracy, and collaboration");
  EXPECT_EQ(defaults->Goals, "help teammates accomplish their goals and contribute to the team's success");
  EXPECT_EQ(defaults->MaxQueueSize, 100);
  EXPECT_EQ(defaults->MaxIterations, 10);

  // The map made by With is a temporary that lives until the end of this statement. That is long
  // enough, because the Config holds its own strings.
  Result<Config> given = LoadConfig(Lookup(With(kRequired, {{"OPENAI_MODEL", "m"},
                                                            {"OPENAI_TEMPERATURE", "0.5"},
                                                            {"OPENAI_BASE_URL", " http://chat/ "},
                                                            {"OPENAI_MAX_TOKENS", "0"},
                                                            {"KUV_AGENT_NAME", "Ada"},
                                                            {"KUV_MAX_QUEUE_SIZE", "-1"},
                                                            {"KUV_MAX_ITERATIONS", "3"}})));
  ASSERT_TRUE(given.ok());
  EXPECT_EQ(given->OpenAIModel, "m");
  EXPECT_EQ(given->OpenAITemperature, 0.5);
  EXPECT_EQ(given->OpenAIBaseURL, " http://chat/ ");  // taken as it stands
  // "0" is a valid number and stays 0; only an empty or unparsable text would give 4096.
  EXPECT_EQ(given->OpenAIMaxTokens, 0);
  EXPECT_EQ(given->AgentName, "Ada");
  // A negative size passes through, since loading checks no ranges.
  EXPECT_EQ(given->MaxQueueSize, -1);
  EXPECT_EQ(given->MaxIterations, 3);
}

// Each text goes through both parsers, with defaults that no valid case produces, so a fallback is
// easy to tell from a parsed value.
TEST(LoadConfig, NumbersThatDoNotParseGiveTheDefault) {
  struct Case {
    std::string text;
    std::int64_t integer;  // default 10
    double real;           // default 0.25
  };
  // The columns part where only one parser accepts the text: "1e3" is 1000 as a real but no
  // integer. 9223372036854775807 is the largest 64-bit integer; one more gives the integer default
  // but still fits a double.
  const Case cases[] = {
      {"5", 5, 5},
      {"-3", -3, -3},
      {"+7", 7, 7},
      {"5.0", 10, 5},
      {" 5", 10, 0.25},
      {"5 ", 10, 0.25},
      {"abc", 10, 0.25},
      {"1e3", 10, 1000},
      {"-.5", 10, -0.5},
      {"9223372036854775807", 9223372036854775807LL, 9223372036854775807.0},
      {"9223372036854775808", 10, 9223372036854775808.0},
      {"1e400", 10, 0.25},
      {"inf", 10, 0.25},
      {"nan", 10, 0.25},
      {"+-1", 10, 0.25},
      {"0x10", 10, 0.25},
      {"", 10, 0.25},
  };
  for (const Case& c : cases) {
    Env env = {{"N", c.text}};
    EXPECT_EQ(GetEnvIntWithDefault(Lookup(env), "N", 10), c.integer) << c.text;
    EXPECT_EQ(GetEnvFloatWithDefault(Lookup(env), "N", 0.25), c.real) << c.text;
  }
}

// Each test gets its own fixture object and with it its own directory. Cases within a test share
// one file name.
class DotEnvTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) {
    std::string path = dir_.File(".env");
    // Opening the stream truncates the file, so nothing of the previous case remains, and the
    // temporary closes it before the path is returned.
    std::ofstream(path) << text;
    return path;
  }
  platform::testing::TempDir dir_{"kuv_agent_env_"};
};

TEST_F(DotEnvTest, SetsOnlyVariablesTheEnvironmentLacks) {
  struct Case {
    std::string file;
    Env env;
    Env expected;  // the environment afterwards
  };
  // Mind the two levels of escaping: "\\n" here is a backslash and an n in the file. Double quotes
  // turn that into a line break, single quotes keep both characters.
  const Case cases[] = {
      {"A=1\nB=2\n", {}, {{"A", "1"}, {"B", "2"}}},
      {"A=1\n", {{"A", ""}}, {{"A", ""}}},  // present but empty keeps its value
      {"A=1\n", {{"A", "env"}}, {{"A", "env"}}},
      {"# note\n\nexport A=1\r\nB = two words # trailing\n", {}, {{"A", "1"}, {"B", "two words"}}},
      {"A=\"x # not a comment\\n\"\nB='a\\n'\nC=\n",
       {},
       {{"A", "x # not a comment\n"}, {"B", "a\\n"}, {"C", ""}}},
      {"A=1\nA=2\n", {}, {{"A", "2"}}},
      {"URL=http://h/?a=b\n", {}, {{"URL", "http://h/?a=b"}}},
  };
  for (const Case& c : cases) {
    // A copy, because the case is const and the setter writes to the map that the lookup reads.
    Env env = c.env;
    Result<void> loaded = LoadDotEnv(Write(c.file), Lookup(env),
                                     [&env](const std::string& k, const std::string& v) { env[k] = v; });
    ASSERT_TRUE(loaded.ok()) << c.file << loaded.error().message;
    EXPECT_EQ(env, c.expected) << c.file;
  }
}

TEST_F(DotEnvTest, AFileThatDoesNotParseSetsNothing) {
  // In order: a line without "=", a name that starts with a digit, a quote left open, and text
  // after a closing quote. The first two follow a valid A=1, which must not be set either.
  for (const std::string file : {"A=1\njust words\n", "A=1\n1B=2\n", "A=\"open\n", "A='x' y\n"}) {
    Env env;
    Result<void> loaded = LoadDotEnv(Write(file), Lookup(env),
                                     [&env](const std::string& k, const std::string& v) { env[k] = v; });
    EXPECT_FALSE(loaded.ok()) << file;
    EXPECT_TRUE(env.empty()) << file;
  }
  Env env;
  // For a file that does not exist, the load must fail without calling the setter even once.
  EXPECT_FALSE(LoadDotEnv(dir_.File("missing"), Lookup(env), [&](auto&, auto&) { FAIL(); }).ok());
}

TEST_F(DotEnvTest, ProcessEnvironmentKeepsAPresentEmptyVariable) {
  ::setenv("KUV_AGENT_TEST_EMPTY", "", 1);
  ::unsetenv("KUV_AGENT_TEST_ABSENT");
  // Both names are in the file, but one already exists with an empty value. Only the absent one
  // may take the file's text.
  std::string path = Write("KUV_AGENT_TEST_EMPTY=file\nKUV_AGENT_TEST_ABSENT=file\n");
  ASSERT_TRUE(LoadDotEnv(path, ProcessEnv(), ProcessEnvSetter()).ok());
  EXPECT_EQ(ProcessEnv()("KUV_AGENT_TEST_EMPTY"), std::optional<std::string>(""));
  EXPECT_EQ(ProcessEnv()("KUV_AGENT_TEST_ABSENT"), std::optional<std::string>("file"));
  ::unsetenv("KUV_AGENT_TEST_EMPTY");
  ::unsetenv("KUV_AGENT_TEST_ABSENT");
}

}  // namespace
}  // namespace kuv_agent
