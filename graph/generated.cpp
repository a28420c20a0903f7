// The executable schema and the dispatch of an operation by its kind.
#include "graph/generated.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "graph/generated_context.hpp"
#include "platform/graphql/schema/loader.hpp"
#include "platform/graphql/schema/schema.hpp"

extern const std::string_view kGraphSchemaSource;  // schema.graphqls, built into this library

namespace graph {
namespace {

// Keyed to a shared_ptr, so a context that carries the table also shares its ownership.
const platform::ContextKey<std::shared_ptr<const InputUnmarshalMap>> kInputUnmarshalKey(
    "unmarshal_input_context");

// Wraps the decoder of one record type so that all input types share one signature, with the
// record held in a std::any. The wrapper refers to ec without owning it, so it must not be called
// after the execution context is gone. The value is filled in even when the error is set, so a
// filled any is no proof of success.
template <class Record>
InputUnmarshalMap::Decoder Erase(executionContext& ec,
                                 Decoded<Record> (executionContext::*decoder)(const Context&,
                                                                              const gql::ValueObject&)) {
  return [&ec, decoder](const Context& ctx, const gql::ValueObject& raw) {
    Decoded<Record> decoded = (ec.*decoder)(ctx, raw);
    return Decoded<std::any>{std::any(std::move(decoded.value)), std::move(decoded.error)};
  };
}

}  // namespace

std::string_view sourceData(std::string_view filename) {
  if (filename == "schema.graphqls") return kGraphSchemaSource;
  // The view need not end in a null byte, so the length goes along as the precision, which printf
  // wants as an int.
  std::fprintf(stderr, "codegen problem: %.*s not available\n", static_cast<int>(filename.size()),
               filename.data());
  std::abort();
}

const std::shared_ptr<const gql::Schema>& parsedSchema() {
  // A local static: the first call loads the schema, concurrent first calls wait for it, and later
  // ones get the same pointer.
  static const std::shared_ptr<const gql::Schema> schema = [] {
    auto loaded = gql::LoadSchema({{"schema.graphqls", std::string(sourceData("schema.graphqls")), false}});
    if (!loaded.ok()) {
      for (const auto& error : loaded.errors()) std::fprintf(stderr, "%s\n", error.ToString().c_str());
      std::abort();
    }
    return std::move(loaded).value();
  }();
  return schema;
}

std::shared_ptr<gql::ExecutableSchema> NewExecutableSchema(Config config) {
  return std::make_shared<executableSchema>(std::move(config));
}

namespace {

// Serials start at 1, because the constructor adds one to the value it fetched. That leaves 0 to
// mean an unused CollectedEntry.
std::atomic<uint64_t> g_operations{0};

// A thread's last field collections: enough for the object types of one selection's nesting.
struct CollectedEntry {
  // Serials are not reused, so an entry left by an ended operation can't match a later one, even
  // if its addresses recur. Its pointers may dangle by then, but they are read only after a match.
  uint64_t operation = 0;
  const void* sets = nullptr;
  size_t count = 0;
  const void* implementors = nullptr;
  const std::vector<CollectedField>* fields = nullptr;
  const int32_t* rows = nullptr;
};
// The entries form a ring: after slot 7 the next is (7 + 1) % 8 = 0, which overwrites the oldest.
constexpr size_t kRememberedCollections = 8;
thread_local CollectedEntry t_collected[kRememberedCollections];
thread_local size_t t_next_collected = 0;

}  // namespace

// Relaxed order is enough, as the counter only has to give distinct numbers and publishes no other
// data.
executionContext::executionContext(const gql::OperationContext* op, const executableSchema& schema)
    : op_(op), schema_(schema), serial_(g_operations.fetch_add(1, std::memory_order_relaxed) + 1) {}

// Finds the fields to resolve and, for each, its row in the type's table. The thread's own entries
// are tried first, without a lock; then the rows kept in plans_ for the whole operation; only then
// does find run. Selection sets are compared by address and count, not by content.
executionContext::ObjectPlan executionContext::Plan(SelectionSets sets, gql::Implementors implementors,
                                                    RowFinder find, const void* type) {
  for (const CollectedEntry& e : t_collected) {
    if (e.operation == serial_ && e.sets == sets.data() && e.count == sets.size() &&
        e.implementors == implementors.data()) {
      return {*e.fields, e.rows};
    }
  }
  const std::vector<CollectedField>& fields = gql::CollectFields(*op_, sets, implementors);
  const int32_t* kept = nullptr;
  {
    // Held from search to insertion, so two threads that miss together can't both add rows for one
    // key.
    std::lock_guard lock(plans_mu_);
    for (const PlanRows& p : plans_) {
      if (p.sets == sets.data() && p.count == sets.size() && p.implementors == implementors.data()) {
        kept = p.rows.get();
        break;
      }
    }
    if (kept == nullptr) {
      // rows[i] belongs to fields[i]. With no fields this is still a non-null array of length
      // zero, so kept is set either way.
      auto rows = std::make_unique<int32_t[]>(fields.size());
      for (size_t i = 0; i < fields.size(); ++i) rows[i] = find(type, fields[i].name());
      kept = rows.get();
      // Growth of plans_ moves the unique_ptr, not the array behind it, so row pointers already
      // handed out stay good.
      plans_.push_back({sets.data(), sets.size(), implementors.data(), std::move(rows)});
    }
  }
  t_collected[t_next_collected] = {serial_, sets.data(), sets.size(), implementors.data(), &fields, kept};
  t_next_collected = (t_next_collected + 1) % kRememberedCollections;
  return {fields, kept};
}

executableSchema::executableSchema(Config config)
    : schema_data_(std::move(config.schema)),
      resolvers_(std::move(config.resolvers)),
      directives_(config.directives),
      complexity_root_(std::move(config.complexity)) {}

std::shared_ptr<const gql::Schema> executableSchema::GetSchema() const {
  return schema_data_ != nullptr ? schema_data_ : parsedSchema();
}

// Queries and mutations run when the handler is called, under that call's context; a subscription
// starts here, under ctx. The context must carry an operation, as op is dereferenced at once.
gql::ResponseHandler executableSchema::Exec(const Context& ctx) {
  const gql::OperationContext* op = gql::GetOperationContext(ctx);
  auto ec = std::make_shared<executionContext>(op, *this);
  auto decoders = std::make_shared<const InputUnmarshalMap>(*ec);
  const SelectionSets root = gql::RootSelection(*op->operation);
  // Shared, so copies of the handler use one flag and the operation runs once among them.
  auto first_call = std::make_shared<bool>(true);

  switch (op->operation->operation) {
    case gql::ast::OperationType::kQuery:
    case gql::ast::OperationType::kMutation: {
      const auto run = op->operation->operation == gql::ast::OperationType::kQuery
                           ? &executionContext::_Query
                           : &executionContext::_Mutation;
      return gql::ResponseHandler([ec, decoders, root, first_call,
                                   run](const Context& call) -> std::optional<gql::Response> {
        // exchange returns the old value: true on the first call, which runs, and false on the
        // next, which reports the end.
        if (!std::exchange(*first_call, false)) return std::nullopt;
        gql::Response response;
        response.data = ec->Respond([&] { return (*ec.*run)(WithInputUnmarshalMap(call, decoders), root); });
        return response;
      });
    }
    case gql::ast::OperationType::kSubscription: {
      std::optional<NextEvent> next = ec->_Subscription(ctx, root);
      // No stream was started, so the caller gets an empty handler.
      if (!next) return nullptr;
      gql::ResponseHandler responses = gql::SubscriptionResponses(*next);
      // The handler keeps the execution context for as long as the stream.
      return gql::ResponseHandler([ec, responses](const Context& call) { return responses(call); },
                                  [responses](const Context& call, std::function<void()> fn) {
                                    responses.WhenReady(call, std::move(fn));
                                  });
    }
  }
  return gql::OneShot(gql::ErrorResponse("unsupported GraphQL operation"));
}

InputUnmarshalMap::InputUnmarshalMap(executionContext& ec) {
  [&]<class... Input>(model::TypeList<Input...>) {
    // Expands to one entry per type in InputRecords. Keeping the address of a type_info is fine,
    // since it lives until the program ends.
    entries_ = {{&typeid(Input), Erase(ec, &executionContext::UnmarshalInputOf<Input>)}...};
  }(model::InputRecords{});
}

const InputUnmarshalMap::Decoder* InputUnmarshalMap::Find(const std::type_info& record) const {
  for (const auto& [type, decoder] : entries_) {
    // Compares the type_info objects, not their addresses, because one type may have several
    // across shared libraries.
    if (*type == record) return &decoder;
  }
  return nullptr;
}

Context WithInputUnmarshalMap(const Context& ctx, std::shared_ptr<const InputUnmarshalMap> map) {
  return ctx.WithValue(kInputUnmarshalKey, std::move(map));
}

const InputUnmarshalMap* GetInputUnmarshalMap(const Context& ctx) {
  const auto* map = ctx.Value(kInputUnmarshalKey);
  // Null both when the key is absent and when a null pointer was stored. The result is borrowed
  // from ctx.
  return map == nullptr ? nullptr : map->get();
}

std::string Quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : text) {
    // Unsigned, so that bytes from 0x80 up don't turn negative and pass for control characters;
    // they are copied unchanged, which keeps UTF-8 intact.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Byte 0x1f becomes \x1f: the high half, 1, and the low half, 15, each index kHex.
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

gql::ChildLookup RefuseChildren(std::string_view scalar) {
  // Captures the view, not the text, so scalar must outlive the returned lookup.
  return [scalar](const Context&, const CollectedField&) -> platform::Result<gql::FieldContext> {
    return platform::Error("field of type " + std::string(scalar) + " does not have child fields");
  };
}

}  // namespace graph
