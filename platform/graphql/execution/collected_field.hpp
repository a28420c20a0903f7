#pragma once
// Field collection: the fields a selection asks of one object type, after fragments are expanded in place,
// @skip and @include are applied and occurrences of one response name are merged at the place of the first.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphql/language/ast.hpp"

namespace platform::graphql {

struct Field;
struct Type;
class Schema;
struct OperationContext;

// The selection sets a field's occurrences carry, in document order; one set for an operation's root.
using SelectionSets = std::span<const ast::SelectionSet* const>;
// The names a fragment's type condition may match for one object type: its own name first, then its
// interfaces and the unions it belongs to.
using Implementors = std::span<const std::string_view>;

// Set on fields that came from a fragment marked @defer (with "if" absent or true). Nothing is deferred:
// the mark is carried for whoever wants to look, and every field is answered in the one response.
struct Deferral {
  std::string_view label;  // empty without a label
};

struct CollectedField {
  const ast::Field* field = nullptr;  // the first occurrence
  // The schema's definition of the field on the collected object type (the shared one for __typename);
  // null when the type or field is unknown, which validation rules out.
  const Field* definition = nullptr;
  std::vector<const ast::SelectionSet*> selections;  // sub-selections of every occurrence, in document order
  std::optional<Deferral> deferral;
  // The response name as a JSON member name with its colon ("name":), written once for every object that
  // has the field; empty on fields not made by CollectFields.
  std::string json_member;

  [[nodiscard]] std::string_view name() const { return field->name.value; }
  [[nodiscard]] std::string_view response_name() const { return field->response_name(); }
  [[nodiscard]] SelectionSets selection_sets() const { return selections; }
};

// The operation's root selection, as a span whose storage lives in the document.
[[nodiscard]] inline SelectionSets RootSelection(const ast::OperationDefinition& operation) {
  return {&operation.selection_set, 1};
}

// Collects the fields of sets for an object type that satisfies implementors (implementors[0] names it).
// Results are cached per operation by the content of sets and implementors, so the elements of a list
// collect once; the reference stays valid as long as the operation context.
[[nodiscard]] const std::vector<CollectedField>& CollectFields(const OperationContext& op, SelectionSets sets,
                                                               Implementors implementors);

// The implementor list of an object type: its name, its interfaces, then the unions that hold it, in the
// schema's order. The views point into the schema.
[[nodiscard]] std::vector<std::string_view> ImplementorsOf(const Schema& schema, const Type& object_type);

// A per-operation cache of collected fields, safe for concurrent use. Copying gives an empty cache.
class FieldCollectionCache {
 public:
  FieldCollectionCache();
  ~FieldCollectionCache();
  FieldCollectionCache(const FieldCollectionCache&);
  FieldCollectionCache& operator=(const FieldCollectionCache&);

 private:
  friend const std::vector<CollectedField>& CollectFields(const OperationContext&, SelectionSets,
                                                          Implementors);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::graphql
