// Writes the playground page to standard output: print_page [TITLE [ENDPOINT]].
#include <cstdio>
#include <string>

#include "platform/graphql/playground/playground.hpp"

int main(int argc, char** argv) {
  const std::string page = platform::graphql::PlaygroundPage(argc > 1 ? argv[1] : "GraphQL playground",
                                                             argc > 2 ? argv[2] : "/query");
  return std::fwrite(page.data(), 1, page.size(), stdout) == page.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
