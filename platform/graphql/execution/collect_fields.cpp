/*
 * Flattens the selections asked of one object type into a list of fields and remembers the list
 * for the operation. CollectFields looks in the cache by the identity of the selection sets and
 * the text of the type names. On a miss, a Collector walks the sets depth first, expanding
 * fragments in place and merging repeated fields into the entry of the first, and its list is
 * stored under an owning key. The cache is shared by the operation's threads, and stored lists are
 * handed out by reference, so entries are added but not changed or erased.
 */
#include <algorithm>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/graphql/execution/collected_field.hpp"
#include "platform/graphql/execution/executable_schema.hpp"
#include "platform/graphql/execution/json_text.hpp"
#include "platform/graphql/schema/schema.hpp"

namespace platform::graphql {
namespace {

// The "if" argument of @skip, @include or @defer: a literal or a variable; absent gives fallback.
bool IfArgument(const OperationContext& op, const ast::Directive& directive, bool fallback) {
  // A variable without a coerced value, or any value that is not a boolean, ends at fallback just
  // as an absent argument does. Callers pass the value that leaves the directive's default effect:
  // false for skip, true for include and defer.
  const ast::Argument* argument = directive.FindArgument("if");
  if (argument == nullptr || argument->value == nullptr) return fallback;
  const ast::Value& value = *argument->value;
  if (value.kind == ast::ValueKind::kBoolean) return value.boolean;
  if (value.kind == ast::ValueKind::kVariable) {
    const Value* given = op.variables.Find(value.text);
    if (given != nullptr && given->kind() == Value::Kind::kBoolean) return given->boolean();
  }
  return fallback;
}

// The directives combine as a conjunction, whatever their order: one that excludes is enough. With
// skip false and include false, the first lets the loop go on and the second returns false.
bool ShouldInclude(const OperationContext& op, std::span<const ast::Directive> directives) {
  for (const auto& directive : directives) {
    if (directive.name.value == "skip" && IfArgument(op, directive, false)) return false;
    if (directive.name.value == "include" && !IfArgument(op, directive, true)) return false;
  }
  return true;
}

// The first defer directive decides, and one whose "if" is false gives no deferral. The label is a
// view into the document or into op's variables, so it must not outlive them.
std::optional<Deferral> DeferralOf(const OperationContext& op, std::span<const ast::Directive> directives) {
  for (const auto& directive : directives) {
    if (directive.name.value != "defer") continue;
    if (!IfArgument(op, directive, true)) return std::nullopt;
    Deferral deferral;
    if (const ast::Argument* label = directive.FindArgument("label"); label != nullptr && label->value) {
      if (label->value->kind == ast::ValueKind::kString) {
        deferral.label = label->value->text;
      } else if (label->value->kind == ast::ValueKind::kVariable) {
        const Value* given = op.variables.Find(label->value->text);
        if (given != nullptr && given->kind() == Value::Kind::kString) deferral.label = given->text();
      }
    }
    return deferral;
  }
  return std::nullopt;
}

class Collector {
 public:
  Collector(const OperationContext& op, Implementors implementors) : op_(op), implementors_(implementors) {
    if (op.schema != nullptr && !implementors.empty()) object_type_ = op.schema->FindType(implementors[0]);
  }

  // Recursive through Visit: a fragment's set is collected at the point of its spread, which keeps
  // document order. deferral is the mark inherited from the enclosing fragment, none at the root.
  void Collect(SelectionSets sets, const std::optional<Deferral>& deferral) {
    for (const ast::SelectionSet* set : sets) {
      if (set == nullptr) continue;
      for (const ast::Selection* selection : set->selections) Visit(*selection, deferral);
    }
  }

  std::vector<CollectedField> Take() { return std::move(fields_); }

 private:
  bool Matches(const ast::Type* type_condition) const {
    if (type_condition == nullptr) return true;
    const std::string_view name = type_condition->NamedType().value;
    return std::find(implementors_.begin(), implementors_.end(), name) != implementors_.end();
  }

  const Field* DefinitionOf(std::string_view name) const {
    if (name == "__typename" && op_.schema != nullptr) return &op_.schema->typename_field();
    return object_type_ == nullptr ? nullptr : object_type_->FindField(name);
  }

  void Visit(const ast::Selection& selection, const std::optional<Deferral>& deferral) {
    if (const auto* field = selection.As<ast::Field>()) {
      if (!ShouldInclude(op_, field->directives)) return;
      CollectedField& collected = FindOrAdd(*field);
      if (field->selection_set != nullptr) collected.selections.push_back(field->selection_set);
      // A mark is set by a deferred occurrence and not cleared by a later plain one; of several
      // marks the last stays.
      if (deferral) collected.deferral = deferral;
    } else if (const auto* inline_fragment = selection.As<ast::InlineFragment>()) {
      if (!ShouldInclude(op_, inline_fragment->directives) || !Matches(inline_fragment->type_condition))
        return;
      std::optional<Deferral> inner = DeferralOf(op_, inline_fragment->directives);
      // The fragment's own mark takes the place of the inherited one; without its own, the
      // inherited one passes down.
      Collect({&inline_fragment->selection_set, 1}, inner ? inner : deferral);
    } else if (const auto* spread = selection.As<ast::FragmentSpread>()) {
      if (!ShouldInclude(op_, spread->directives)) return;
      // Each named fragment is expanded once per collection, which also ends the recursion if
      // fragments spread each other in a cycle. The name is recorded only after the directives
      // passed, so a skipped spread does not block a later one that is included. Recording it
      // before the type condition is tested loses nothing, since the implementors are the same for
      // the whole walk.
      if (!visited_.insert(spread->name.value).second) return;
      const ast::FragmentDefinition* fragment =
          op_.document == nullptr ? nullptr : op_.document->FindFragment(spread->name.value);
      if (fragment == nullptr || !Matches(fragment->type_condition)) return;
      std::optional<Deferral> inner = DeferralOf(op_, spread->directives);
      Collect({&fragment->selection_set, 1}, inner ? inner : deferral);
    }
  }

  // Two occurrences merge when both the response name and the field name agree: "a: x" and "a: x"
  // share an entry, "a: x" and "b: x" do not. The reference points into fields_ and is good only
  // until the next entry is added, so Visit finishes with it before anything else is collected.
  CollectedField& FindOrAdd(const ast::Field& field) {
    const std::string_view response_name = field.response_name();
    for (auto& collected : fields_) {
      if (collected.response_name() == response_name && collected.name() == field.name.value)
        return collected;
    }
    CollectedField& added = fields_.emplace_back();
    added.field = &field;
    added.definition = DefinitionOf(field.name.value);
    JsonText member;
    member.Key(response_name);
    added.json_member = member.Take();
    return added;
  }

  const OperationContext& op_;
  Implementors implementors_;
  const Type* object_type_ = nullptr;
  std::unordered_set<std::string_view> visited_;
  std::vector<CollectedField> fields_;
};

struct KeyView {
  SelectionSets sets;
  Implementors implementors;
};

// The owning form of KeyView, needed because the caller's spans may end before the cache does. The
// sets are still bare pointers compared by address, so the document has to stay alive as long as
// the entries.
struct Key {
  std::vector<const ast::SelectionSet*> sets;
  std::vector<std::string> implementors;
};

// The running seed is shifted into each step, so order counts: sets A, B and B, A normally hash
// differently.
size_t Mix(size_t seed, size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// One template serves both key forms because they must hash alike for a lookup by view to find a
// stored key. The standard gives std::string and std::string_view of equal text equal hashes,
// which makes this hold.
template <class Sets, class Names>
size_t HashOf(const Sets& sets, const Names& names) {
  size_t h = sets.size();
  for (const ast::SelectionSet* set : sets) h = Mix(h, std::hash<const void*>{}(set));
  for (const auto& name : names) h = Mix(h, std::hash<std::string_view>{}(name));
  return h;
}

struct KeyHash {
  using is_transparent = void;
  size_t operator()(const Key& key) const { return HashOf(key.sets, key.implementors); }
  size_t operator()(const KeyView& key) const { return HashOf(key.sets, key.implementors); }
};

// is_transparent here and in KeyHash lets find take a KeyView directly, so a hit copies neither
// pointers nor strings.
struct KeyEqual {
  using is_transparent = void;
  static bool Same(SelectionSets sets, Implementors names, const Key& key) {
    return std::equal(sets.begin(), sets.end(), key.sets.begin(), key.sets.end()) &&
           std::equal(names.begin(), names.end(), key.implementors.begin(), key.implementors.end());
  }
  bool operator()(const Key& a, const Key& b) const {
    return a.sets == b.sets && a.implementors == b.implementors;
  }
  bool operator()(const KeyView& a, const Key& b) const { return Same(a.sets, a.implementors, b); }
  bool operator()(const Key& a, const KeyView& b) const { return Same(b.sets, b.implementors, a); }
};

}  // namespace

// mu guards entries. The map is node based, so a rehash leaves references to stored lists valid,
// and CollectFields can return them after letting go of the lock.
struct FieldCollectionCache::Impl {
  std::shared_mutex mu;
  std::unordered_map<Key, std::vector<CollectedField>, KeyHash, KeyEqual> entries;
};

FieldCollectionCache::FieldCollectionCache() : impl_(std::make_unique<Impl>()) {}
FieldCollectionCache::~FieldCollectionCache() = default;
// A copied context may be given another schema, as ExecuteOperation does when it fills one in, so
// definitions found under the old one are not carried over.
FieldCollectionCache::FieldCollectionCache(const FieldCollectionCache&) : impl_(std::make_unique<Impl>()) {}
FieldCollectionCache& FieldCollectionCache::operator=(const FieldCollectionCache&) {
  // Frees the previous entries, so references returned from this cache earlier end here.
  impl_ = std::make_unique<Impl>();
  return *this;
}

const std::vector<CollectedField>& CollectFields(const OperationContext& op, SelectionSets sets,
                                                 Implementors implementors) {
  FieldCollectionCache::Impl& cache = *op.collected_fields.impl_;
  const KeyView view{sets, implementors};
  {
    std::shared_lock lock(cache.mu);
    if (auto it = cache.entries.find(view); it != cache.entries.end()) return it->second;
  }
  // Collected with no lock held, so other threads can read meanwhile. Two threads may both miss
  // and do the same work; try_emplace then keeps the list that came first and both get a reference
  // to it.
  Collector collector(op, implementors);
  collector.Collect(sets, std::nullopt);
  Key key{{sets.begin(), sets.end()}, {implementors.begin(), implementors.end()}};
  std::unique_lock lock(cache.mu);
  return cache.entries.try_emplace(std::move(key), collector.Take()).first->second;
}

// The object's own name has to come first, because Collector looks up the type by implementors[0].
// Type Cat with interface Pet, held by union Animal, gives Cat, Pet, Animal. Union members are
// compared by address, so object_type must be the schema's own instance, not a copy.
std::vector<std::string_view> ImplementorsOf(const Schema& schema, const Type& object_type) {
  std::vector<std::string_view> names{object_type.name};
  for (const Type* iface : object_type.interfaces) names.push_back(iface->name);
  for (const Type* type : schema.types()) {
    if (type->kind != TypeKind::kUnion) continue;
    if (std::find(type->possible_types.begin(), type->possible_types.end(), &object_type) !=
        type->possible_types.end()) {
      names.push_back(type->name);
    }
  }
  return names;
}

}  // namespace platform::graphql
