#pragma once
// A small executable schema with fake resolvers, written by hand over the execution frame the way a
// binding is: field contexts with argument decoding and child lookups, object marshallers, converters,
// the concurrent list routine, root executors with queued slot computations, root-field middleware and a
// subscription stream. Interfaces, unions, lists and non-null fields are all there. Tests, the benchmark and
// the transports' tests drive it. It is FakeBinding: the transports' own FakeSchema answers its root fields
// without the executor.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/async_queue.hpp"
#include "platform/core/context.hpp"
#include "platform/graphql/execution/executable_schema.hpp"

namespace platform::graphql::testing {

// The schema text the fake schema serves.
[[nodiscard]] std::string_view FakeBindingText();

struct Character {
  std::string id;
  std::string name;
  std::optional<std::string> nick;
  const Character* best = nullptr;
  const Character* mentor = nullptr;  // non-null in the schema: a missing mentor makes the character null
  std::vector<const Character*> friends;
  std::vector<std::string> tags;
  bool fault_in_element = false;  // converting this record as a list element faults
};

struct Droid {
  std::string name;
  std::optional<std::string> primary;
};

// What the fake resolvers read and record. The records must outlive the operations run over them.
struct FakeData {
  const Character* hero = nullptr;
  std::vector<const Character*> heroes;
  // cast(which:) by name; an unknown name is an error.
  std::vector<std::pair<std::string, std::vector<const Character*>>> casts;
  std::vector<const Droid*> droids;

  // Names in the order mutation steps ran, and in the order gates opened.
  std::mutex mu;
  std::vector<std::string> steps;
  std::vector<std::string> gates;

  // What events(token:) streams; a token "bad" gives "unauthorized: authentication required".
  std::shared_ptr<AsyncQueue<const Character*>> events;
};

// A cast of characters covering the table's cases: luke (full), leia (no nick, no best), han (no mentor,
// text that needs escaping), obi (his own mentor), bomb (faults as a list element), and the droid r2.
struct Cast {
  Cast();
  Character luke, leia, han, obi, bomb;
  Droid r2;
};
void FillData(FakeData& data, const Cast& cast);

class FakeBinding : public ExecutableSchema {
 public:
  explicit FakeBinding(std::shared_ptr<FakeData> data);
  [[nodiscard]] std::shared_ptr<const Schema> GetSchema() const override { return schema_; }
  [[nodiscard]] std::optional<int64_t> Complexity(const Context&, std::string_view, std::string_view, int64_t,
                                                  const ValueObject&) const override {
    return std::nullopt;
  }
  [[nodiscard]] ResponseHandler Exec(const Context& ctx) override;

  [[nodiscard]] FakeData& data() { return *data_; }

 private:
  std::shared_ptr<const Schema> schema_;
  std::shared_ptr<FakeData> data_;
};

// The binding over a cast of its own, as most tests take it.
struct CastBinding {
  CastBinding() : data(std::make_shared<FakeData>()), schema(data) { FillData(*data, cast); }
  Cast cast;
  std::shared_ptr<FakeData> data;
  FakeBinding schema;
};

// Running a request the way a transport does: parse, validate, pick the operation, coerce the variables,
// then ExecuteOperation.
struct RunOptions {
  std::string variables_json;  // empty: none sent
  std::string operation_name;
  bool disable_introspection = false;
  size_t max_response_bytes = 0;
  RootFieldMiddleware root_field_middleware;
  FieldMiddleware field_middleware;
};

// The operation's handler, or a one-shot handler with the request errors.
[[nodiscard]] ResponseHandler Start(const Context& ctx, ExecutableSchema& schema, std::string_view document,
                                    const RunOptions& options = {});
// {"data":…,"errors":[{"message":…,"path":[…]}]} with members only when present (locations are left out).
[[nodiscard]] std::string ResponseText(const Response& response);
// The first response of the operation as text; "none" when there is none.
[[nodiscard]] std::string RunQuery(ExecutableSchema& schema, std::string_view document,
                                   const RunOptions& options = {});

// A case of a table of documents: the exact response to document with variables (JSON; empty: none).
struct DocumentCase {
  const char* name;
  const char* document;
  const char* variables;
  const char* expected;
};

}  // namespace platform::graphql::testing
