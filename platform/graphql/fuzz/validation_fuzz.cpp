// Any document validates to a list of errors without crashing; a valid one then has its variables (the bytes
// after the first NUL, read as JSON) coerced and the arguments of its top-level fields coerced.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/graphql/language/parser.hpp"
#include "platform/graphql/schema/schema.hpp"
#include "platform/graphql/validation/testing/schema.hpp"
#include "platform/graphql/validation/validate.hpp"
#include "platform/graphql/input_value/json.hpp"
#include "platform/graphql/coercion/argument_values.hpp"
#include "platform/graphql/coercion/variables.hpp"

namespace {

using namespace platform::graphql;

// The detail goes to stderr before abort(), which is what the fuzzer records as a crash.
void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

void CheckErrors(const std::vector<GraphQLError>& errors) {
  for (const auto& error : errors) {
    if (error.message.empty()) Fail("empty message", "");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first call and kept, since the fuzzer calls this function again for each input in
  // the same process.
  static const auto schema = validation::TestSchema();
  if (schema == nullptr) Fail("test schema", "does not load");
  const std::string input(reinterpret_cast<const char*>(data), size);
  // For {a}, NUL, {"x":1} the split is 3 and the JSON starts at byte 4. Without a NUL find gives
  // npos, and substr then takes the whole input.
  const size_t split = input.find('\0');
  const std::string text = input.substr(0, split);

  auto parsed = Parse(Source{"fuzz", text});
  if (!parsed.ok()) return 0;
  const auto& document = **parsed;
  const auto errors = Validate(*schema, document);
  CheckErrors(errors);
  // A list of 101 errors passes and one of 102 aborts.
  if (errors.size() > 101) Fail("too many errors", std::to_string(errors.size()));
  if (!errors.empty()) return 0;

  // Without a NUL this stays as default-constructed and is still passed to the coercion below.
  Value variables;
  if (split != std::string::npos) {
    auto json = ReadJson(std::string_view(input).substr(split + 1));
    if (!json.ok()) return 0;
    variables = std::move(*json);
  }
  for (const auto* operation : document.operations()) {
    auto coerced = CoerceVariableValues(*schema, *operation, &variables);
    // Refused variables are a normal outcome, so the loop goes on to the next operation once the
    // errors have been checked.
    if (!coerced.ok()) {
      CheckErrors(coerced.errors());
      continue;
    }
    const Type* root = schema->RootType(operation->operation);
    for (const auto* selection : operation->selection_set->selections) {
      const auto* field = selection->As<ast::Field>();
      // Fragment spreads and inline fragments are not entered; just the fields written directly in
      // the operation are tried.
      if (field == nullptr || root == nullptr) continue;
      if (const Field* definition = root->FindField(field->name.value)) {
        auto arguments = ArgumentValues(*schema, *definition, *field, *coerced);
        if (!arguments.ok()) CheckErrors(arguments.errors());
      }
    }
  }
  return 0;
}
