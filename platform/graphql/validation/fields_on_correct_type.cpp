// FieldsOnCorrectType: every selected field is defined on the type it is selected on.
#include <algorithm>
#include <unordered_map>

#include "platform/graphql/language/suggest.hpp"
#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digit runs compare by value, the rest by byte.
bool NaturalLess(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t i_end = i;
      size_t j_end = j;
      while (i_end < a.size() && IsDigit(a[i_end])) ++i_end;
      while (j_end < b.size() && IsDigit(b[j_end])) ++j_end;
      std::string_view x = a.substr(i, i_end - i);
      std::string_view y = b.substr(j, j_end - j);
      while (x.size() > 1 && x[0] == '0') x.remove_prefix(1);
      while (y.size() > 1 && y[0] == '0') y.remove_prefix(1);
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      i = i_end;
      j = j_end;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

class FieldsOnCorrectType : public Rule {
 public:
  using Rule::Rule;
  void EnterField(const ast::Field& field) override {
    const Type* parent = info().parent_type();
    if (parent == nullptr || info().field_def() != nullptr) return;
    const std::string_view name = field.name.value;
    std::string hint;
    const auto types = SuggestedTypes(*parent, name);
    if (!types.empty()) {
      hint = DidYouMean(types, "to use an inline fragment on");
    } else if (parent->kind == TypeKind::kObject || parent->kind == TypeKind::kInterface) {
      hint = DidYouMean(SuggestionList(name, FieldNames(*parent)));
    }
    Report("Cannot query field " + Quote(name) + " on type " + Quote(parent->name) + "." + hint,
           {At(field.loc)});
  }

 private:
  // On an abstract type: the possible types and their interfaces that have the field, the most used first.
  std::vector<std::string> SuggestedTypes(const Type& parent, std::string_view name) const {
    if (!parent.IsAbstract()) return {};
    std::vector<const Type*> found;
    std::unordered_map<const Type*, int> usage;
    for (const auto* possible : parent.possible_types) {
      if (possible->FindField(name) == nullptr) continue;
      if (usage.emplace(possible, 1).second) found.push_back(possible);
      for (const auto* interface : possible->interfaces) {
        if (interface->FindField(name) == nullptr) continue;
        if (usage[interface]++ == 0) found.push_back(interface);
      }
    }
    std::stable_sort(found.begin(), found.end(), [&](const Type* a, const Type* b) {
      if (usage[a] != usage[b]) return usage[a] > usage[b];
      if (a->kind == TypeKind::kInterface && schema().IsSubType(*a, *b)) return true;
      if (b->kind == TypeKind::kInterface && schema().IsSubType(*b, *a)) return false;
      return NaturalLess(a->name, b->name);
    });
    std::vector<std::string> names;
    for (const auto* type : found) names.emplace_back(type->name);
    return names;
  }
};

}  // namespace

std::unique_ptr<Rule> NewFieldsOnCorrectType(ValidationContext& context) {
  return std::make_unique<FieldsOnCorrectType>(context);
}

}  // namespace platform::graphql::validation
