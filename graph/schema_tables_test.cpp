// The field tables against the parsed schema: every object type, input object and root type of the schema
// has its table, every table a type of the schema, and each holds the type's fields in its order, each with
// the schema's type and nullability (and the arguments of root fields with theirs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <numeric>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "graph/generated.hpp"
#include "graph/model/fields.hpp"
#include "graph/root_fields.hpp"
#include "platform/graphql/schema/schema.hpp"

namespace graph {
namespace {

namespace gql = platform::graphql;

std::string KindName(model::Kind kind) { return kind == model::kID ? "ID" : "String"; }

// A row as the schema would write it: "name: [Type!]!".
template <class Field>
std::string Text(const Field& field) {
  std::string type;
  if constexpr (Field::shape == model::Shape::kRecord || Field::shape == model::Shape::kRecords) {
    type = std::string(model::Fields<typename Field::Traits::Record>::name);
  } else {
    type = KindName(field.kind);
  }
  if constexpr (Field::shape == model::Shape::kTexts || Field::shape == model::Shape::kRecords) {
    type = "[" + type + "!]";
  }
  return std::string(field.name) + ": " + type + (field.non_null ? "!" : "");
}

// "id: ID!", "input: NewTask!".
template <class Parameter>
std::string ArgumentText(const RootArgument& argument) {
  if constexpr (std::is_same_v<Parameter, std::string_view>) {
    return std::string(argument.name) + ": " + KindName(argument.kind) + "!";
  } else {
    return std::string(argument.name) + ": " + std::string(model::Fields<Parameter>::name) + "!";
  }
}

// "name(id: ID!, input: NewTask!): Task!".
template <class Row>
std::string RootText(const Row& row) {
  const std::vector<std::string> arguments = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::vector<std::string>{ArgumentText<typename Row::template Parameter<I>>(row.arguments[I])...};
  }
  (std::make_index_sequence<Row::kArguments>{});
  std::string out(row.name);
  for (size_t i = 0; i < arguments.size(); ++i) out += (i == 0 ? "(" : ", ") + arguments[i];
  if (!arguments.empty()) out += ")";
  using Traits = ValueTraits<typename Row::Value>;
  std::string type;
  if constexpr (Traits::kBoolean) {
    type = "Boolean";
  } else {
    type = std::string(model::Fields<typename Traits::Record>::name);
    if (Traits::kList) type = "[" + type + "!]";
  }
  return out + ": " + type + (row.non_null ? "!" : "");
}

std::string SchemaFieldText(const gql::Field& field) {
  std::string out(field.name);
  if (!field.arguments.empty()) {
    out += "(";
    for (size_t i = 0; i < field.arguments.size(); ++i) {
      if (i != 0) out += ", ";
      out += std::string(field.arguments[i].name) + ": " + field.arguments[i].type.ToString();
    }
    out += ")";
  }
  return out + ": " + field.type.ToString();
}

// Type name -> its fields as written, in their order.
using TypeTexts = std::map<std::string, std::vector<std::string>>;

template <class... Record>
TypeTexts Tables(model::TypeList<Record...>) {
  TypeTexts out;
  auto one = [&]<class R>(std::type_identity<R>) {
    const auto emplaced = out.try_emplace(std::string(model::Fields<R>::name));
    EXPECT_TRUE(emplaced.second) << "two tables for " << model::Fields<R>::name;
    auto& texts = emplaced.first->second;
    model::ForEachField<R>([&](const auto& field) { texts.push_back(Text(field)); });
  };
  (one(std::type_identity<Record>{}), ...);
  return out;
}

template <class... View>
TypeTexts RootTables(model::TypeList<View...>) {
  TypeTexts out;
  auto one = [&]<class V>(std::type_identity<V>) {
    auto& rows = out[std::string(RootFields<V>::name)];
    ForEachRootField<V>([&](const auto& row) { rows.push_back(RootText(row)); });
  };
  (one(std::type_identity<View>{}), ...);
  return out;
}

class SchemaTables : public ::testing::Test {
 protected:
  const gql::Schema& schema_ = *parsedSchema();

  bool IsRoot(const gql::Type* type) const {
    return type == schema_.query_type() || type == schema_.mutation_type() ||
           type == schema_.subscription_type();
  }

  // The schema's own types of the kind, as written.
  TypeTexts Schema(gql::TypeKind kind, bool roots) const {
    TypeTexts out;
    for (const gql::Type* type : schema_.types()) {
      if (type->built_in || type->kind != kind || IsRoot(type) != roots) continue;
      auto& fields = out[std::string(type->name)];
      if (kind == gql::TypeKind::kInputObject) {
        for (const gql::InputValue& field : type->input_fields) {
          fields.push_back(std::string(field.name) + ": " + field.type.ToString());
        }
        continue;
      }
      for (const gql::Field& field : type->fields) {
        if (!field.introspection) fields.push_back(SchemaFieldText(field));
      }
    }
    return out;
  }
};

TEST_F(SchemaTables, EveryObjectTypeHasItsFieldsInItsTable) {
  EXPECT_EQ(Tables(model::ApiRecords{}), Schema(gql::TypeKind::kObject, false));
}

TEST_F(SchemaTables, EveryInputObjectHasItsFieldsInItsTable) {
  EXPECT_EQ(Tables(model::InputRecords{}), Schema(gql::TypeKind::kInputObject, false));
}

TEST_F(SchemaTables, EveryRootFieldHasItsArgumentsAndResultInItsTable) {
  const TypeTexts roots = Schema(gql::TypeKind::kObject, true);
  ASSERT_EQ(roots.size(), 3u);  // the schema has all three root types
  EXPECT_EQ(RootTables(RootViews{}), roots);
}

// A complexity member is named after its field ("createdById" -> "CreatedByID") and a sub-record holds
// its members in the order of those names; so the members listed for a type's fields, in the fields'
// order, must lie in memory in the order of the names their fields give.
std::string CostName(std::string_view field) {
  std::string name(field);
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  if (name.ends_with("Id")) name.replace(name.size() - 2, 2, "ID");
  return name;
}

template <class Described>
void ExpectCostsInTheOrderOfTheirNames(const std::vector<std::string_view>& fields) {
  const ComplexityRoot root;
  const auto& sub = root.*CostsOf<Described>::of;
  std::vector<std::ptrdiff_t> offsets;
  std::apply(
      [&](auto... member) {
        (offsets.push_back(reinterpret_cast<const char*>(&(sub.*member)) -
                           reinterpret_cast<const char*>(&sub)),
         ...);
      },
      CostsOf<Described>::members);
  ASSERT_EQ(offsets.size(), fields.size());
  std::vector<size_t> by_offset(fields.size()), by_name(fields.size());
  std::iota(by_offset.begin(), by_offset.end(), 0);
  std::iota(by_name.begin(), by_name.end(), 0);
  std::sort(by_offset.begin(), by_offset.end(), [&](size_t a, size_t b) { return offsets[a] < offsets[b]; });
  std::sort(by_name.begin(), by_name.end(),
            [&](size_t a, size_t b) { return CostName(fields[a]) < CostName(fields[b]); });
  std::vector<std::string> in_memory, by_names;
  for (size_t i : by_offset) in_memory.push_back(CostName(fields[i]));
  for (size_t i : by_name) by_names.push_back(CostName(fields[i]));
  EXPECT_EQ(in_memory, by_names);
}

TEST(ComplexityMembers, EachFieldHasTheMemberOfItsName) {
  EXPECT_EQ(CostName("createdById"), "CreatedByID");
  EXPECT_EQ(CostName("receiverObjects"), "ReceiverObjects");
  [&]<class... Record>(model::TypeList<Record...>) {
    auto one = [&]<class R>(std::type_identity<R>) {
      std::vector<std::string_view> fields;
      model::ForEachField<R>([&](const auto& field) { fields.push_back(field.name); });
      SCOPED_TRACE(std::string(model::Fields<R>::name));
      ExpectCostsInTheOrderOfTheirNames<R>(fields);
    };
    (one(std::type_identity<Record>{}), ...);
  }(model::ApiRecords{});
  [&]<class... View>(model::TypeList<View...>) {
    auto one = [&]<class V>(std::type_identity<V>) {
      std::vector<std::string_view> fields;
      ForEachRootField<V>([&](const auto& row) { fields.push_back(row.name); });
      SCOPED_TRACE(std::string(RootFields<V>::name));
      ExpectCostsInTheOrderOfTheirNames<V>(fields);
    };
    (one(std::type_identity<View>{}), ...);
  }(RootViews{});
}

}  // namespace
}  // namespace graph
