// The real kuv server over a seeded database, for the npm clients: prints "listening on PORT" once it
// serves, then runs until standard input closes.
#include <iostream>
#include <string>

#include "tests/e2e/graphql_fixture.hpp"

int main() {
  e2e::SeededServer server;
  std::cout << "listening on " << server.port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
