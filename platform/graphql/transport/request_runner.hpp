#pragma once
// What every transport does with a decoded request: persisted queries, parsing through the document
// cache, validation, the choice of operation and the coercion of variables, then execution.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/context.hpp"
#include "platform/graphql/execution/executable_schema.hpp"
#include "platform/graphql/language/ast.hpp"
#include "platform/graphql/language/error.hpp"
#include "platform/graphql/transport/lru_cache.hpp"
#include "platform/graphql/transport/persisted_query.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace platform::graphql {

// Parsed documents that passed validation, by their text.
using DocumentCache = LruCache<std::shared_ptr<const ast::Document>>;

// A request as the client sent it.
struct RawParams {
  std::string query;
  std::string operation_name;
  std::optional<Value> variables;  // none when not sent
  ValueObject extensions;
};

struct RequestFailure {
  enum class Kind {
    kDocument,  // the document did not parse or validate
    kRequest,   // any other error found before execution
    kRefused,   // the transport's operation check said no
  };
  Kind kind = Kind::kRequest;
  std::vector<GraphQLError> errors;
  std::string code;  // extensions code of every error, empty when none
};

// A request made ready to run, or why it cannot run.
struct Prepared {
  std::shared_ptr<const OperationContext> operation;
  std::optional<RequestFailure> failure;
};

// Says why an operation may not run over a transport (for example a mutation over GET), or nothing.
using OperationCheck = std::function<std::optional<std::string>(const ast::OperationDefinition&)>;

struct RunnerSettings {
  std::shared_ptr<DocumentCache> documents;        // null: every text is parsed and validated
  std::shared_ptr<PersistedQueryCache> persisted;  // null: persisted queries are off
  bool introspection = false;
  size_t max_response_bytes = 0;  // 0: no limit (see OperationContext)
};

class RequestRunner {
 public:
  RequestRunner(std::shared_ptr<ExecutableSchema> schema, RunnerSettings settings = {});
  // Settings change only before serving starts.
  [[nodiscard]] RunnerSettings& settings() { return settings_; }
  [[nodiscard]] const RunnerSettings& settings() const { return settings_; }

  // May run long on a huge document, so transports call it off the I/O threads.
  [[nodiscard]] Prepared Prepare(RawParams params, const OperationCheck& check = nullptr) const;
  // The operation's responses; ctx carries its cancellation.
  [[nodiscard]] ResponseHandler Execute(const Context& ctx, std::shared_ptr<const OperationContext> op) const;

 private:
  const std::shared_ptr<ExecutableSchema> schema_;
  RunnerSettings settings_;
};

}  // namespace platform::graphql
