// The endpoint over a temporary store for the SDK interoperability run: prints "PORT TOKEN USER_ID" on
// one line, then serves until its standard input closes.
#include <cstdio>
#include <iostream>
#include <string>

#include "mcp/testing/endpoint.hpp"

int main() {
  platform::http::Settings settings;
  settings.threads = 2;
  mcp::testing::Endpoint endpoint(settings);
  const models::User agent = endpoint.AddUser("agent@example.com");
  std::printf("%u %s %llu\n", static_cast<unsigned>(endpoint.port()), endpoint.TokenFor(agent).c_str(),
              static_cast<unsigned long long>(agent.id));
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
