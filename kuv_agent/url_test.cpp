#include "kuv_agent/url.hpp"

#include <gtest/gtest.h>

namespace kuv_agent {
namespace {

TEST(Addresses, LoginStreamAndChat) {
  struct Case {
    std::string base;
    std::string login;
    std::string stream;
  };
  const Case cases[] = {
      {"http://kuv:8080", "http://kuv:8080/query", "http://kuv:8080/mcp"},
      {"http://kuv:8080/", "http://kuv:8080/query", "http://kuv:8080/mcp"},
      {"http://kuv/api/", "http://kuv/api/query", "http://kuv/api/mcp"},
      {"http://kuv/query", "http://kuv/query", "http://kuv/query/mcp"},
      {"http://kuv/query/", "http://kuv/query", "http://kuv/query/mcp"},
      {"http://kuv/mcp", "http://kuv/mcp/query", "http://kuv/mcp"},
      {"http://kuv/mcp/", "http://kuv/mcp/query", "http://kuv/mcp/mcp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoginAddress(c.base), c.login) << c.base;
    EXPECT_EQ(StreamAddress(c.base), c.stream) << c.base;
  }
  EXPECT_EQ(ChatAddress(""), "https://api.openai.com/v1/chat/completions");
  EXPECT_EQ(ChatAddress("http://chat:1/v1"), "http://chat:1/v1/chat/completions");
  EXPECT_EQ(ChatAddress("http://chat:1/v1//"), "http://chat:1/v1/chat/completions");
}

TEST(Addresses, PostsStayOnTheServersOrigin) {
  struct Case {
    std::string base;
    std::string endpoint;
    std::string address;  // empty: refused
    std::string error_part;
  };
  const Case cases[] = {
      {"http://kuv:8080", "", "http://kuv:8080", ""},
      {"http://kuv:8080", "/message?sessionId=abc", "http://kuv:8080/message?sessionId=abc", ""},
      {"http://kuv:8080/api/v2/", "/message?sessionId=abc", "http://kuv:8080/message?sessionId=abc", ""},
      {"http://u:p@kuv:8080/x?y=1#f", "/message?sessionId=abc", "http://u:p@kuv:8080/message?sessionId=abc#f",
       ""},
      {"http://kuv:8080/api/mcp", "message?sessionId=abc", "http://kuv:8080/api/message?sessionId=abc", ""},
      {"http://kuv:8080/a/b/c?q", "../../m/./n?x#f", "http://kuv:8080/m/n?x#f", ""},
      {"http://kuv:8080/a?z", "#f", "http://kuv:8080/a?z#f", ""},
      {"http://[::1]:8080/a/b", "m", "http://[::1]:8080/a/m", ""},
      {"http://[::1]:8080/a/b", "http://[::2]:8080/m", "", "another origin: http://[::2]:8080"},
      {"http://kuv:8080", "http://KUV:8080/message?sessionId=abc", "http://KUV:8080/message?sessionId=abc",
       ""},
      {"http://kuv", "http://kuv:80/message", "http://kuv:80/message", ""},
      {"https://kuv", "https://kuv:443/m", "https://kuv:443/m", ""},
      {"http://kuv:8080", "http://evil:8080/message", "", "another origin: http://evil:8080"},
      {"http://kuv:8080", "http://kuv:9090/message", "", "another origin: http://kuv:9090"},
      {"http://kuv:8080", "https://kuv:8080/message", "", "another origin: https://kuv:8080"},
      {"http://kuv:8080", "//evil/message", "", "another origin: http://evil:80"},
      {"http://kuv:8080", "http://kuv:8080@evil/m", "", "another origin: http://evil:80"},
      {"http://kuv:8080", "/bad%zz", "", "failed to parse endpoint URL: invalid URL escape"},
      {"http://kuv:8080", "/a b", "", "failed to parse endpoint URL"},
      {"kuv:8080", "/message", "", "failed to parse base URL"},
  };
  for (const Case& c : cases) {
    Result<std::string> address = PostAddress(c.base, c.endpoint);
    if (c.address.empty()) {
      ASSERT_FALSE(address.ok()) << c.endpoint << " -> " << *address;
      EXPECT_NE(address.error().message.find(c.error_part), std::string::npos) << address.error().message;
    } else {
      ASSERT_TRUE(address.ok()) << c.endpoint << ": " << address.error().message;
      EXPECT_EQ(*address, c.address);
    }
  }
}

TEST(Addresses, LoggedWithoutUserInformation) {
  EXPECT_EQ(WithoutUserInfo("http://user:secret@kuv:8080/a@b"), "http://kuv:8080/a@b");
  EXPECT_EQ(WithoutUserInfo("http://kuv:8080/x"), "http://kuv:8080/x");
  EXPECT_EQ(WithoutUserInfo("user:secret@kuv"), "kuv");
  EXPECT_EQ(UserInfoPassword("http://user:s%40cret@kuv:8080/x"), "s%40cret");
  EXPECT_EQ(UserInfoPassword("http://user@kuv:8080/x"), "");
  EXPECT_EQ(UserInfoPassword("http://kuv:8080/x"), "");
}

}  // namespace
}  // namespace kuv_agent
