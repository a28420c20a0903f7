// FieldsOnCorrectType: every selected field is defined on the type it is selected on.
#include <algorithm>
#include <functional>
#include <queue>
#include <span>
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
  // On an abstract type: the possible types and their interfaces that have the field. The types that more
  // possible types share come first; among equally shared ones an interface comes before the types that
  // implement it, and otherwise names decide.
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
    std::sort(found.begin(), found.end(), [&](const Type* a, const Type* b) {
      if (usage[a] != usage[b]) return usage[a] > usage[b];
      return NaturalLess(a->name, b->name);
    });
    std::vector<std::string> names;
    for (size_t begin = 0; begin < found.size();) {
      size_t end = begin + 1;
      while (end < found.size() && usage[found[end]] == usage[found[begin]]) ++end;
      for (const auto* type : InterfacesFirst(std::span(found).subspan(begin, end - begin)))
        names.emplace_back(type->name);
      begin = end;
    }
    return names;
  }

  // Types in name order, except that none comes before an interface of the list that it implements: each
  // time, the first by name whose interfaces in the list are all placed.
  static std::vector<const Type*> InterfacesFirst(std::span<const Type* const> by_name) {
    std::unordered_map<const Type*, size_t> waiting;  // type: its interfaces in the list not yet placed
    std::unordered_map<const Type*, std::vector<size_t>> implementers;
    for (size_t i = 0; i < by_name.size(); ++i) waiting[by_name[i]] = 0;
    for (size_t i = 0; i < by_name.size(); ++i) {
      for (const auto* interface : by_name[i]->interfaces) {
        if (!waiting.contains(interface)) continue;
        ++waiting[by_name[i]];
        implementers[interface].push_back(i);
      }
    }
    // Ready types by their place in name order, smallest first.
    std::priority_queue<size_t, std::vector<size_t>, std::greater<>> ready;
    for (size_t i = 0; i < by_name.size(); ++i) {
      if (waiting[by_name[i]] == 0) ready.push(i);
    }
    std::vector<const Type*> out;
    while (!ready.empty()) {
      const Type* type = by_name[ready.top()];
      ready.pop();
      out.push_back(type);
      for (size_t i : implementers[type]) {
        if (--waiting[by_name[i]] == 0) ready.push(i);
      }
    }
    return out;
  }
};

}  // namespace

std::unique_ptr<Rule> NewFieldsOnCorrectType(ValidationContext& context) {
  return std::make_unique<FieldsOnCorrectType>(context);
}

}  // namespace platform::graphql::validation
