// Any input parses or fails with an error; what parses prints to text that parses again to the same print.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/graphql/language/parser.hpp"
#include "platform/graphql/language/printer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::graphql;
  auto parsed = Parse(Source{"fuzz", std::string(reinterpret_cast<const char*>(data), size)});
  if (!parsed.ok()) {
    if (parsed.errors().size() != 1 || parsed.errors()[0].locations.size() != 1) std::abort();
    return 0;
  }
  const std::string printed = Print(**parsed);
  auto again = Parse(Source{"printed", printed});
  if (!again.ok()) {
    std::fprintf(stderr, "printed form does not parse: %s\n%s\n", again.errors()[0].ToString().c_str(),
                 printed.c_str());
    std::abort();
  }
  if (Print(**again) != printed) {
    std::fprintf(stderr, "printing is not stable:\n%s\n", printed.c_str());
    std::abort();
  }
  return 0;
}
