// OverlappingFieldsCanBeMerged: fields that share a response name can be merged into one: the same field
// with the same arguments (unless their parents can never be the same object), results of one shape, and
// sub-selections that merge in turn.
//
// The comparison follows the reference implementation's plan (fields of a selection set grouped by
// response name and cached per selection set, fragment pairs compared once), run on an explicit stack
// because fragments can nest selections deeper than the text does. Identical copies of a field (same
// parent type, same text) are compared once: they cannot conflict with each other beyond what the check of
// their own selection set finds.
#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "platform/graphql/language/printer.hpp"
#include "platform/graphql/validation/rules.hpp"

namespace platform::graphql::validation {
namespace {

// Conflicts listed in the reason of one pair of fields, beyond which the rest are left out.
constexpr size_t kMaxSubConflicts = 20;

struct FieldEntry {
  const Type* parent;
  const ast::Field* node;
  const Field* def;
};

// The fields of one response name: a range of FieldMap::entries.
struct Group {
  std::string_view response_name;
  uint32_t begin = 0;
  uint32_t end = 0;
  [[nodiscard]] uint32_t size() const { return end - begin; }
};

// Fields by response name, groups in order of first appearance, each group's fields together in one array.
struct FieldMap {
  static constexpr size_t kIndexFrom = 8;  // smaller maps are searched in order

  std::vector<FieldEntry> entries;
  std::vector<Group> groups;
  std::unordered_map<std::string_view, uint32_t> index;
  bool repeats = false;  // some response name has more than one field

  [[nodiscard]] const Group* Find(std::string_view response_name) const {
    if (groups.size() < kIndexFrom) {
      for (const auto& group : groups) {
        if (group.response_name == response_name) return &group;
      }
      return nullptr;
    }
    auto it = index.find(response_name);
    return it == index.end() ? nullptr : &groups[it->second];
  }
  // The group of a response name, added when new.
  uint32_t GroupOf(std::string_view response_name) {
    if (const Group* group = Find(response_name)) return static_cast<uint32_t>(group - groups.data());
    const auto id = static_cast<uint32_t>(groups.size());
    groups.push_back({response_name});
    if (groups.size() == kIndexFrom) {
      for (uint32_t i = 0; i < groups.size(); ++i) index.emplace(groups[i].response_name, i);
    } else if (groups.size() > kIndexFrom) {
      index.emplace(response_name, id);
    }
    return id;
  }
  [[nodiscard]] const FieldEntry& at(const Group& group, uint32_t i) const {
    return entries[group.begin + i];
  }
};

struct FieldsAndFragments {
  FieldMap fields;
  std::vector<std::string_view> fragments;      // spread names, each once, in text order
  std::unordered_set<std::string_view> spread;  // the same, once there are many
};

// One conflict: a leaf with its reason, or a pair of fields whose sub-selections conflict (children).
struct ConflictNode {
  std::string_view response_name;
  std::string reason;
  const ast::Field* node1;
  const ast::Field* node2;
  std::vector<uint32_t> children;
};

enum class TaskKind : uint8_t {
  kWithin,              // pairs inside each group of map1
  kBetween,             // pairs of map1 x map2 with the same response name
  kFieldsAndFragment,   // map1 against fragment name1 and every fragment it reaches
  kFieldsAndFragments,  // map1 against each of names1
  kFragmentPair,        // fragments name1 and name2, then the fragments they reach
  kFragmentTriangle,    // map1 against each of names1, and names1 pairwise
  kFragmentCross,       // names1 x names2
};

struct Task {
  TaskKind kind = TaskKind::kWithin;
  bool exclusive = false;
  const FieldMap* map1 = nullptr;
  const FieldMap* map2 = nullptr;
  const std::vector<std::string_view>* names1 = nullptr;
  const std::vector<std::string_view>* names2 = nullptr;
  std::string_view name1;
  std::string_view name2;
  size_t g = 0;
  size_t i = 0;
  size_t j = 0;
  std::vector<std::string_view> pending;  // kFieldsAndFragment, with the fragments it has reached
  std::vector<bool> seen;
};

// The comparison of two sub-selections (or, at the bottom, of one selection set with itself).
struct Frame {
  std::string_view response_name;
  const ast::Field* node1 = nullptr;
  const ast::Field* node2 = nullptr;
  std::vector<Task> tasks;  // a stack: the last runs next
  std::vector<uint32_t> conflicts;
};

Task NewTask(TaskKind kind, bool exclusive) {
  Task task;
  task.kind = kind;
  task.exclusive = exclusive;
  return task;
}

struct PairHash {
  size_t operator()(const std::pair<std::string_view, std::string_view>& p) const {
    return std::hash<std::string_view>()(p.first) * 31 + std::hash<std::string_view>()(p.second);
  }
};

bool TypesConflict(TypeRef a, TypeRef b) {
  if (a.IsList()) return b.IsList() ? TypesConflict(a.OfType(), b.OfType()) : true;
  if (b.IsList()) return true;
  if (a.IsNonNull()) return b.IsNonNull() ? TypesConflict(a.OfType(), b.OfType()) : true;
  if (b.IsNonNull()) return true;
  if (a.named() == nullptr || b.named() == nullptr) return false;
  if (a.named()->IsLeaf() || b.named()->IsLeaf()) return a.named() != b.named();
  return false;
}

// A value printed with object fields in name order, so that field order does not count.
void AppendCanonical(std::string& out, const ast::Value& value) {
  switch (value.kind) {
    case ast::ValueKind::kString:
      out += PrintString(value.text);
      return;
    case ast::ValueKind::kList:
      out += '[';
      for (size_t i = 0; i < value.items.size(); ++i) {
        if (i > 0) out += ", ";
        AppendCanonical(out, *value.items[i]);
      }
      out += ']';
      return;
    case ast::ValueKind::kObject: {
      std::vector<const ast::ObjectField*> fields;
      for (const auto& field : value.fields) fields.push_back(&field);
      std::stable_sort(fields.begin(), fields.end(),
                       [](const auto* a, const auto* b) { return a->name.value < b->name.value; });
      out += '{';
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ", ";
        out.append(fields[i]->name.value).append(": ");
        AppendCanonical(out, *fields[i]->value);
      }
      out += '}';
      return;
    }
    default:
      out += Print(value);
      return;
  }
}

class OverlappingFieldsCanBeMerged : public Rule {
 public:
  using Rule::Rule;

  void EnterSelectionSet(const ast::SelectionSet& set) override {
    if (context().aborted()) return;
    const FieldsAndFragments& own = Collected(info().parent_type(), set);
    if (!own.fields.repeats && own.fragments.empty()) return;  // nothing shares a response name
    Frame root;
    Task triangle = NewTask(TaskKind::kFragmentTriangle, false);
    triangle.map1 = &own.fields;
    triangle.names1 = &own.fragments;
    root.tasks.push_back(std::move(triangle));
    Task within = NewTask(TaskKind::kWithin, false);
    within.map1 = &own.fields;
    within.j = 1;
    root.tasks.push_back(std::move(within));
    Run(std::move(root));
  }

 private:
  // ---- Collecting fields ---------------------------------------------------------------------------------

  const FieldsAndFragments& Collected(const Type* parent, const ast::SelectionSet& set) {
    auto [it, inserted] = collected_.try_emplace(&set);
    if (!inserted) return it->second;
    FieldsAndFragments& out = it->second;
    std::vector<std::pair<uint32_t, FieldEntry>> found;  // group, field
    Collect(parent, set, out, found);

    // Identical copies are kept once; then each group's fields are laid out together.
    std::vector<bool> kept(found.size(), true);
    std::vector<uint32_t> counts(out.fields.groups.size(), 0);
    for (const auto& [group, entry] : found) ++counts[group];
    const bool repeats = std::any_of(counts.begin(), counts.end(), [](uint32_t n) { return n > 1; });
    if (repeats) {
      std::unordered_map<uint64_t, uint32_t> first_copy;
      std::vector<uint32_t> next_copy(found.size(), UINT32_MAX);
      for (uint32_t i = 0; i < found.size(); ++i) {
        if (counts[found[i].first] < 2) continue;
        auto [head, fresh] = first_copy.try_emplace(CopyKey(found[i].second), i);
        if (fresh) continue;
        uint32_t j = head->second;
        for (;; j = next_copy[j]) {
          if (found[j].first == found[i].first && Identical(found[j].second, found[i].second))
            kept[i] = false;
          if (!kept[i] || next_copy[j] == UINT32_MAX) break;
        }
        if (kept[i]) next_copy[j] = i;
      }
      std::fill(counts.begin(), counts.end(), 0);
      for (uint32_t i = 0; i < found.size(); ++i) {
        if (kept[i]) ++counts[found[i].first];
      }
      out.fields.repeats = std::any_of(counts.begin(), counts.end(), [](uint32_t n) { return n > 1; });
    }
    uint32_t offset = 0;
    for (size_t g = 0; g < counts.size(); ++g) {
      out.fields.groups[g].begin = out.fields.groups[g].end = offset;
      offset += counts[g];
    }
    out.fields.entries.resize(offset);
    for (uint32_t i = 0; i < found.size(); ++i) {
      if (kept[i]) out.fields.entries[out.fields.groups[found[i].first].end++] = found[i].second;
    }
    return out;
  }

  void Collect(const Type* parent, const ast::SelectionSet& set, FieldsAndFragments& out,
               std::vector<std::pair<uint32_t, FieldEntry>>& found) {
    for (const auto* selection : set.selections) {
      if (!context().Spend()) return;
      if (const auto* field = selection->As<ast::Field>()) {
        const Field* def =
            parent != nullptr && (parent->kind == TypeKind::kObject || parent->kind == TypeKind::kInterface)
                ? parent->FindField(field->name.value)
                : nullptr;
        found.emplace_back(out.fields.GroupOf(field->response_name()), FieldEntry{parent, field, def});
      } else if (const auto* fragment_spread = selection->As<ast::FragmentSpread>()) {
        AddFragment(out, fragment_spread->name.value);
      } else if (const auto* inline_fragment = selection->As<ast::InlineFragment>()) {
        const Type* type = inline_fragment->type_condition == nullptr
                               ? parent
                               : schema().FindType(inline_fragment->type_condition->NamedType().value);
        if (inline_fragment->selection_set != nullptr)
          Collect(type, *inline_fragment->selection_set, out, found);
      }
    }
  }

  static void AddFragment(FieldsAndFragments& out, std::string_view name) {
    if (out.fragments.size() < FieldMap::kIndexFrom) {
      if (std::find(out.fragments.begin(), out.fragments.end(), name) != out.fragments.end()) return;
      out.fragments.push_back(name);
      if (out.fragments.size() == FieldMap::kIndexFrom)
        out.spread.insert(out.fragments.begin(), out.fragments.end());
    } else if (out.spread.insert(name).second) {
      out.fragments.push_back(name);
    }
  }

  const FieldsAndFragments* Referenced(std::string_view fragment_name) {
    auto [it, inserted] = by_fragment_.try_emplace(fragment_name, nullptr);
    if (!inserted) return it->second;
    const auto* fragment = context().GetFragment(fragment_name);
    if (fragment == nullptr || fragment->selection_set == nullptr) return nullptr;
    const Type* type = fragment->type_condition == nullptr
                           ? nullptr
                           : schema().FindType(fragment->type_condition->NamedType().value);
    it->second = &Collected(type, *fragment->selection_set);
    return it->second;
  }

  std::string_view Text(const ast::Field& field) {
    const std::string& body = context().document().source().body;
    return std::string_view(body).substr(field.loc.start, field.loc.end - field.loc.start);
  }

  // Parent, length and the first bytes: cheap to compute, and equal for identical copies.
  uint64_t CopyKey(const FieldEntry& entry) {
    const std::string_view text = Text(*entry.node);
    const size_t h = std::hash<std::string_view>()(text.substr(0, 128));
    return (static_cast<uint64_t>(h) * 1000003u) ^ (text.size() * 31u) ^
           reinterpret_cast<uintptr_t>(entry.parent);
  }

  bool Identical(const FieldEntry& a, const FieldEntry& b) {
    if (a.node == b.node) return true;
    if (a.parent != b.parent) return false;
    const std::string_view x = Text(*a.node);
    const std::string_view y = Text(*b.node);
    if (x.size() != y.size()) return false;
    return context().Spend(1 + x.size() / 64) && x == y;
  }

  // ---- Running the comparisons ---------------------------------------------------------------------------

  void Run(Frame root) {
    limit_ = context().errors_left();
    frames_.push_back(std::move(root));
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      const bool stop = context().aborted() || frames_.front().conflicts.size() >= limit_;
      if (frame.tasks.empty() || stop) {
        Finish();
        continue;
      }
      if (!context().Spend()) continue;
      Step();
    }
  }

  void Finish() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frames_.empty()) {
      ReportAll(frame.conflicts);
      return;
    }
    if (frame.conflicts.empty()) return;
    nodes_.push_back({frame.response_name, {}, frame.node1, frame.node2, std::move(frame.conflicts)});
    AddToFrame(static_cast<uint32_t>(nodes_.size() - 1));
  }

  void AddToFrame(uint32_t node) {
    auto& conflicts = frames_.back().conflicts;
    if (frames_.size() > 1 && conflicts.size() >= kMaxSubConflicts) return;
    conflicts.push_back(node);
  }

  void AddLeaf(std::string_view response_name, std::string reason, const FieldEntry& a, const FieldEntry& b) {
    nodes_.push_back({response_name, std::move(reason), a.node, b.node, {}});
    AddToFrame(static_cast<uint32_t>(nodes_.size() - 1));
  }

  // One step of the task on top of the top frame. A step may push tasks or a frame, so it copies what it
  // needs before it does.
  void Step() {
    std::vector<Task>& tasks = frames_.back().tasks;
    Task& task = tasks.back();
    switch (task.kind) {
      case TaskKind::kWithin: {
        const auto& groups = task.map1->groups;
        if (task.g >= groups.size()) return tasks.pop_back();
        const Group& group = groups[task.g];
        if (task.j >= group.size()) {
          if (++task.i + 1 >= group.size()) {
            ++task.g;
            task.i = 0;
          }
          task.j = task.i + 1;
          return;
        }
        const FieldEntry a = task.map1->at(group, task.i);
        const FieldEntry b = task.map1->at(group, task.j++);
        return Compare(group.response_name, a, b, false);
      }
      case TaskKind::kBetween: {
        const auto& groups = task.map1->groups;
        if (task.g >= groups.size()) return tasks.pop_back();
        const Group& group = groups[task.g];
        const Group* other = task.map2->Find(group.response_name);
        if (other == nullptr || task.i >= group.size()) {
          ++task.g;
          task.i = task.j = 0;
          return;
        }
        if (task.j >= other->size()) {
          ++task.i;
          task.j = 0;
          return;
        }
        const FieldEntry a = task.map1->at(group, task.i);
        const FieldEntry b = task.map2->at(*other, task.j++);
        return Compare(group.response_name, a, b, task.exclusive);
      }
      case TaskKind::kFieldsAndFragment: {
        if (task.pending.empty()) return tasks.pop_back();
        const std::string_view name = task.pending.back();
        task.pending.pop_back();
        const FieldsAndFragments* fragment = Referenced(name);
        if (fragment == nullptr || &fragment->fields == task.map1) return;
        for (auto it = fragment->fragments.rbegin(); it != fragment->fragments.rend(); ++it) {
          if (FirstVisit(task, *it)) task.pending.push_back(*it);
        }
        return Push(Between(task.map1, &fragment->fields, task.exclusive));
      }
      case TaskKind::kFieldsAndFragments: {
        if (task.i >= task.names1->size()) return tasks.pop_back();
        return Push(FieldsAndFragment(task.map1, (*task.names1)[task.i++], task.exclusive));
      }
      case TaskKind::kFragmentPair: {
        const Task pair = std::move(task);
        tasks.pop_back();
        return CompareFragments(pair.name1, pair.name2, pair.exclusive);
      }
      case TaskKind::kFragmentTriangle: {
        const auto& names = *task.names1;
        if (task.i >= names.size()) return tasks.pop_back();
        if (task.j == task.i) {
          ++task.j;
          return Push(FieldsAndFragment(task.map1, names[task.i], false));
        }
        if (task.j < names.size()) return Push(FragmentPair(names[task.i], names[task.j++], false));
        task.j = ++task.i;
        return;
      }
      case TaskKind::kFragmentCross: {
        if (task.i >= task.names1->size() || task.names2->empty()) return tasks.pop_back();
        if (task.j >= task.names2->size()) {
          ++task.i;
          task.j = 0;
          return;
        }
        return Push(FragmentPair((*task.names1)[task.i], (*task.names2)[task.j++], task.exclusive));
      }
    }
  }

  void Push(Task task) { frames_.back().tasks.push_back(std::move(task)); }

  static Task Between(const FieldMap* a, const FieldMap* b, bool exclusive) {
    Task task = NewTask(TaskKind::kBetween, exclusive);
    task.map1 = a;
    task.map2 = b;
    return task;
  }
  Task FieldsAndFragment(const FieldMap* map, std::string_view fragment, bool exclusive) {
    Task task = NewTask(TaskKind::kFieldsAndFragment, exclusive);
    task.map1 = map;
    task.pending.push_back(fragment);
    task.name1 = fragment;
    return task;
  }

  // Fragments are numbered in document order, so a walk can mark the ones it reached in a bit vector.
  bool FirstVisit(Task& task, std::string_view fragment) {
    if (fragment_ids_.empty()) {
      for (const auto* definition : context().document().definitions()) {
        if (const auto* f = definition->As<ast::FragmentDefinition>())
          fragment_ids_.try_emplace(f->name.value, static_cast<uint32_t>(fragment_ids_.size()));
      }
    }
    auto it = fragment_ids_.find(fragment);
    if (it == fragment_ids_.end()) return false;  // unknown: nothing to compare
    if (task.seen.empty()) {
      task.seen.resize(fragment_ids_.size());
      auto first = fragment_ids_.find(task.name1);
      if (first != fragment_ids_.end()) task.seen[first->second] = true;
    }
    if (task.seen[it->second]) return false;
    task.seen[it->second] = true;
    return true;
  }
  static Task FragmentPair(std::string_view a, std::string_view b, bool exclusive) {
    Task task = NewTask(TaskKind::kFragmentPair, exclusive);
    task.name1 = a;
    task.name2 = b;
    return task;
  }

  void CompareFragments(std::string_view name1, std::string_view name2, bool exclusive) {
    if (name1 == name2) return;
    auto key = name1 < name2 ? std::make_pair(name1, name2) : std::make_pair(name2, name1);
    auto [it, inserted] = compared_fragments_.try_emplace(key, exclusive);
    if (!inserted) {
      // Compared already, under the same or a stricter condition.
      if (exclusive || !it->second) return;
      it->second = false;
    }
    const FieldsAndFragments* a = Referenced(name1);
    const FieldsAndFragments* b = Referenced(name2);
    if (a == nullptr || b == nullptr) return;
    for (auto r = a->fragments.rbegin(); r != a->fragments.rend(); ++r)
      Push(FragmentPair(*r, name2, exclusive));
    for (auto r = b->fragments.rbegin(); r != b->fragments.rend(); ++r)
      Push(FragmentPair(name1, *r, exclusive));
    Push(Between(&a->fields, &b->fields, exclusive));
  }

  void Compare(std::string_view response_name, const FieldEntry& a, const FieldEntry& b,
               bool parents_exclusive) {
    if (Identical(a, b)) return;
    const bool exclusive =
        parents_exclusive || (a.parent != b.parent && a.parent != nullptr && b.parent != nullptr &&
                              a.parent->kind == TypeKind::kObject && b.parent->kind == TypeKind::kObject);
    if (!exclusive) {
      if (a.node->name.value != b.node->name.value) {
        return AddLeaf(
            response_name,
            Quote(a.node->name.value) + " and " + Quote(b.node->name.value) + " are different fields", a, b);
      }
      if (!SameArguments(*a.node, *b.node))
        return AddLeaf(response_name, "they have differing arguments", a, b);
    }
    const TypeRef type1 = a.def != nullptr ? a.def->type : TypeRef{};
    const TypeRef type2 = b.def != nullptr ? b.def->type : TypeRef{};
    if (!type1.empty() && !type2.empty() && TypesConflict(type1, type2)) {
      return AddLeaf(
          response_name,
          "they return conflicting types " + Quote(type1.ToString()) + " and " + Quote(type2.ToString()), a,
          b);
    }
    if (a.node->selection_set == nullptr || b.node->selection_set == nullptr) return;
    const FieldsAndFragments& sub1 =
        Collected(type1.empty() ? nullptr : type1.named(), *a.node->selection_set);
    const FieldsAndFragments& sub2 =
        Collected(type2.empty() ? nullptr : type2.named(), *b.node->selection_set);
    Frame frame;
    frame.response_name = response_name;
    frame.node1 = a.node;
    frame.node2 = b.node;
    Task cross = NewTask(TaskKind::kFragmentCross, exclusive);
    cross.names1 = &sub1.fragments;
    cross.names2 = &sub2.fragments;
    frame.tasks.push_back(std::move(cross));
    Task second = NewTask(TaskKind::kFieldsAndFragments, exclusive);
    second.map1 = &sub2.fields;
    second.names1 = &sub1.fragments;
    frame.tasks.push_back(std::move(second));
    Task first = NewTask(TaskKind::kFieldsAndFragments, exclusive);
    first.map1 = &sub1.fields;
    first.names1 = &sub2.fragments;
    frame.tasks.push_back(std::move(first));
    frame.tasks.push_back(Between(&sub1.fields, &sub2.fields, exclusive));
    frames_.push_back(std::move(frame));
  }

  bool SameArguments(const ast::Field& a, const ast::Field& b) {
    if (a.arguments.size() != b.arguments.size()) return false;
    if (a.arguments.empty()) return true;
    if (!context().Spend(a.arguments.size() * b.arguments.size())) return true;
    for (const auto& argument : a.arguments) {
      const ast::Argument* other = nullptr;
      for (const auto& candidate : b.arguments) {
        if (candidate.name.value == argument.name.value) other = &candidate;
      }
      if (other == nullptr || Canonical(*argument.value) != Canonical(*other->value)) return false;
    }
    return true;
  }

  const std::string& Canonical(const ast::Value& value) {
    auto [it, inserted] = canonical_.try_emplace(&value);
    if (inserted) AppendCanonical(it->second, value);
    return it->second;
  }

  // ---- Reporting -----------------------------------------------------------------------------------------

  void ReportAll(const std::vector<uint32_t>& conflicts) {
    for (uint32_t index : conflicts) {
      const ConflictNode& conflict = nodes_[index];
      std::vector<SourceLocation> where = Fields(index, true);
      for (const auto& location : Fields(index, false)) where.push_back(location);
      Report("Fields " + Quote(conflict.response_name) + " conflict because " + Reason(index) +
                 ". Use different aliases on the fields to fetch both if this was intentional.",
             std::move(where));
    }
    nodes_.clear();
  }

  std::string Reason(uint32_t index) const {
    std::string out;
    std::vector<std::pair<uint32_t, size_t>> stack{{index, 0}};
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      const ConflictNode& conflict = nodes_[node];
      if (conflict.children.empty()) {
        out += conflict.reason;
        stack.pop_back();
        continue;
      }
      if (next == conflict.children.size()) {
        stack.pop_back();
        continue;
      }
      if (next > 0) out += " and ";
      const uint32_t child = conflict.children[next++];
      out += "subfields " + Quote(nodes_[child].response_name) + " conflict because ";
      stack.emplace_back(child, 0);
    }
    return out;
  }

  // The first (or second) fields of a conflict and of its sub-conflicts, outermost first.
  std::vector<SourceLocation> Fields(uint32_t index, bool first) const {
    std::vector<SourceLocation> out;
    std::vector<uint32_t> stack{index};
    while (!stack.empty()) {
      const ConflictNode& conflict = nodes_[stack.back()];
      stack.pop_back();
      out.push_back(At((first ? conflict.node1 : conflict.node2)->loc));
      for (auto it = conflict.children.rbegin(); it != conflict.children.rend(); ++it) stack.push_back(*it);
    }
    return out;
  }

  std::unordered_map<const ast::SelectionSet*, FieldsAndFragments> collected_;
  std::unordered_map<std::string_view, const FieldsAndFragments*> by_fragment_;
  std::unordered_map<std::string_view, uint32_t> fragment_ids_;
  std::unordered_map<std::pair<std::string_view, std::string_view>, bool, PairHash> compared_fragments_;
  std::unordered_map<const ast::Value*, std::string> canonical_;
  std::vector<Frame> frames_;
  std::vector<ConflictNode> nodes_;
  size_t limit_ = 0;
};

}  // namespace

std::unique_ptr<Rule> NewOverlappingFieldsCanBeMerged(ValidationContext& context) {
  return std::make_unique<OverlappingFieldsCanBeMerged>(context);
}

}  // namespace platform::graphql::validation
