// Complexity: the cost function of a field, when one is set; its arguments decoded as the field's own
// argument decoder does. Which member is which field's comes from CostsOf, in the order of the tables.
#include "graph/generated_context.hpp"

namespace graph {
namespace {

using Cost = std::optional<int64_t> (*)(const ComplexityRoot&, executionContext&, const Context&, int64_t,
                                        const gql::ValueObject&);

// One line of the flat lookup table: the type and field names, and the instantiated function that
// reads and calls that field's cost.
struct CostRow {
  std::string_view type;
  std::string_view field;
  Cost cost;
};

// Applies two member pointers in turn. For model::User and index 1, of selects root.User and the
// tuple's second element selects Email in it.
template <class Described, size_t I>
const auto& MemberOf(const ComplexityRoot& root) {
  return (root.*CostsOf<Described>::of).*std::get<I>(CostsOf<Described>::members);
}

// The unnamed parameters are there so that it fits Cost, the signature it shares with RootCost.
template <class Record, size_t I>
std::optional<int64_t> ObjectCost(const ComplexityRoot& root, executionContext&, const Context&,
                                  int64_t child, const gql::ValueObject&) {
  const auto& cost = MemberOf<Record, I>(root);
  if (!cost) return std::nullopt;
  return cost(child);
}

// An unset member decodes nothing; arguments that fail to decode give no cost.
template <class View, size_t I>
std::optional<int64_t> RootCost(const ComplexityRoot& root, executionContext& ec, const Context& ctx,
                                int64_t child, const gql::ValueObject& raw) {
  const auto& cost = MemberOf<View, I>(root);
  if (!cost) return std::nullopt;
  static constexpr const auto& row = kRootField<View, I>;
  using Row = std::decay_t<decltype(row)>;
  // Decided at compile time: a field without arguments never touches the decoder, and its cost
  // takes the child value alone.
  if constexpr (Row::kArguments == 0) {
    return cost(child);
  } else {
    auto args = ec.RootArgsOf<View, I>(ctx, raw);
    if (!args.ok()) return std::nullopt;
    // J runs over the argument positions, so each decoded value is fetched by name and passed in
    // table order after child.
    return [&]<size_t... J>(std::index_sequence<J...>) {
      return cost(child, args->template Require<ArgumentValue<typename Row::template Parameter<J>>>(
                             row.arguments[J].name)...);
    }
    (std::make_index_sequence<Row::kArguments>{});
  }
}

template <class Record>
void AddObjectCosts(std::vector<CostRow>& rows) {
  // Breaks the build when a field is added without its cost member. It compares counts only, so a
  // wrong order goes unnoticed.
  static_assert(std::tuple_size_v<decltype(CostsOf<Record>::members)> == model::kFieldCount<Record>);
  [&]<size_t... I>(std::index_sequence<I...>) {
    (rows.push_back({model::Fields<Record>::name, model::kField<Record, I>.name, &ObjectCost<Record, I>}),
     ...);
  }
  (std::make_index_sequence<model::kFieldCount<Record>>{});
}

template <class View>
void AddRootCosts(std::vector<CostRow>& rows) {
  static_assert(std::tuple_size_v<decltype(CostsOf<View>::members)> == kRootFieldCount<View>);
  [&]<size_t... I>(std::index_sequence<I...>) {
    (rows.push_back({RootFields<View>::name, kRootField<View, I>.name, &RootCost<View, I>}), ...);
  }
  (std::make_index_sequence<kRootFieldCount<View>>{});
}

// Built on first use and then shared; object types come first, root types after them.
const std::vector<CostRow>& Costs() {
  static const std::vector<CostRow> rows = [] {
    std::vector<CostRow> all;
    [&]<class... Record>(model::TypeList<Record...>) {
      (AddObjectCosts<Record>(all), ...);
    }(model::ApiRecords{});
    [&]<class... View>(model::TypeList<View...>) { (AddRootCosts<View>(all), ...); }(RootViews{});
    return all;
  }();
  return rows;
}

}  // namespace

std::optional<int64_t> executableSchema::Complexity(const Context& ctx, std::string_view type_name,
                                                    std::string_view field_name, int64_t child_complexity,
                                                    const gql::ValueObject& raw_args) const {
  // Made only to decode arguments, hence the null operation: nothing on this path may use one.
  executionContext ec(nullptr, *this);
  // A linear search by both names. An unknown field ends as nullopt, just like a field whose cost
  // is unset.
  for (const CostRow& row : Costs()) {
    if (row.type == type_name && row.field == field_name) {
      return row.cost(complexity_root_, ec, ctx, child_complexity, raw_args);
    }
  }
  return std::nullopt;
}

}  // namespace graph
