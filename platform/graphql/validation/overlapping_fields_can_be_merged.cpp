// OverlappingFieldsCanBeMerged: fields that share a response name can be merged into one: the same field
// with the same arguments (unless their parents can never be the same object), results of one shape, and
// sub-selections that merge in turn.
//
// The comparison follows the reference implementation's plan (fields of a selection set grouped by
// response name and cached per selection set, fragment pairs compared once), run on an explicit stack
// because fragments can nest selections deeper than the text does. Identical copies of a field (same
// parent type, same text) are compared once: they cannot conflict with each other beyond what the check of
// their own selection set finds.
//
// Fragments let one pair of fields be met along many paths, and let a pair be met again inside its own
// comparison when a fragment reaches itself through fields; compared naively, a few hundred bytes take
// minutes and gigabytes. So what the comparison of two fields' sub-selections finds is kept per pair and
// reused, and a pair met again while it is being compared adds nothing: whatever it could find there, its
// outer comparison finds too. (Such a document has a fragment cycle, NoFragmentCycles' error.) A reused
// pair's conflicts are shared and would repeat along every path in the messages, so the sub-conflicts
// listed are capped (beyond the first of each, which finishes the sentence).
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
// Conflicts listed in one message, and in all of them, past which only the first sub-conflict of each is.
constexpr size_t kMaxListedPerMessage = 100;
constexpr size_t kMaxListedInAll = 1000;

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

// Fragments by number, in the order of their first definition in the document.
using FragmentId = uint32_t;

struct FieldsAndFragments {
  FieldMap fields;
  std::vector<FragmentId> fragments;  // the defined fragments spread, each once, in text order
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
  kFieldsAndFragment,   // map1 against fragment id1 and every fragment it reaches
  kFieldsAndFragments,  // map1 against each of ids1
  kFragmentPair,        // fragments id1 and id2, then the fragments they reach
  kFragmentTriangle,    // map1 against each of ids1, and ids1 pairwise
  kFragmentCross,       // ids1 x ids2
};

// A step of work on the task stack; plain data, so that the stack can grow under a running step.
struct Task {
  TaskKind kind = TaskKind::kWithin;
  bool exclusive = false;
  bool started = false;  // kFieldsAndFragment: the fragments it reaches are listed
  const FieldMap* map1 = nullptr;
  const FieldMap* map2 = nullptr;
  const std::vector<FragmentId>* ids1 = nullptr;
  const std::vector<FragmentId>* ids2 = nullptr;
  FragmentId id1 = 0;
  FragmentId id2 = 0;
  uint32_t g = 0;
  uint32_t i = 0;
  uint32_t j = 0;
};

// A compared pair of fields, with whether their parents are mutually exclusive.
struct PairKey {
  const ast::Field* first;
  const ast::Field* second;
  bool exclusive;
  friend bool operator==(const PairKey&, const PairKey&) = default;
};

struct PairKeyHash {
  size_t operator()(const PairKey& key) const {
    const auto a = reinterpret_cast<uintptr_t>(key.first);
    const auto b = reinterpret_cast<uintptr_t>(key.second);
    const uint64_t h = (a * 0x9E3779B97F4A7C15u) ^ (b * 0xC2B2AE3D27D4EB4Fu) ^ (key.exclusive ? 1u : 0u);
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// What a pair's comparison found: the index of its conflict node, or one of these.
constexpr uint32_t kComparing = UINT32_MAX;
constexpr uint32_t kNoConflict = UINT32_MAX - 1;

// The comparison of two sub-selections (or, at the bottom, of one selection set with itself): its tasks
// are those of the task stack from task_base up.
struct Frame {
  PairKey key{};
  uint32_t* found = nullptr;  // the pair's entry in the compared pairs; null at the bottom
  std::string_view response_name;
  const ast::Field* node1 = nullptr;
  const ast::Field* node2 = nullptr;
  size_t task_base = 0;
  size_t reached_base = 0;
  std::vector<uint32_t> conflicts;
};

Task NewTask(TaskKind kind, bool exclusive) {
  Task task;
  task.kind = kind;
  task.exclusive = exclusive;
  return task;
}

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
  explicit OverlappingFieldsCanBeMerged(ValidationContext& context) : Rule(context) {
    for (const auto* definition : context.document().definitions()) {
      if (const auto* fragment = definition->As<ast::FragmentDefinition>()) {
        if (fragment_ids_.try_emplace(fragment->name.value, static_cast<FragmentId>(fragments_.size()))
                .second)
          fragments_.push_back({fragment->name.value});
      }
    }
    marks_.resize(fragments_.size());
  }

  void EnterSelectionSet(const ast::SelectionSet& set) override {
    if (context().aborted()) return;
    const FieldsAndFragments& own = Collected(info().parent_type(), set);
    if (!own.fields.repeats && own.fragments.empty()) return;  // nothing shares a response name
    frames_.push_back(Frame{});
    if (!own.fragments.empty()) {
      Task triangle = NewTask(TaskKind::kFragmentTriangle, false);
      triangle.map1 = &own.fields;
      triangle.ids1 = &own.fragments;
      tasks_.push_back(triangle);
    }
    if (own.fields.repeats) {
      Task within = NewTask(TaskKind::kWithin, false);
      within.map1 = &own.fields;
      within.j = 1;
      tasks_.push_back(within);
    }
    Run();
  }

 private:
  struct Fragment {
    std::string_view name;
    bool collected = false;
    const FieldsAndFragments* fields = nullptr;  // null when it has no known selection set
  };

  // ---- Collecting fields ---------------------------------------------------------------------------------

  const FieldsAndFragments& Collected(const Type* parent, const ast::SelectionSet& set) {
    auto [it, inserted] = collected_.try_emplace(&set);
    if (!inserted) return it->second;
    FieldsAndFragments& out = it->second;
    std::vector<std::pair<uint32_t, FieldEntry>> found;  // group, field
    std::unordered_set<FragmentId> spread;
    Collect(parent, set, out, found, spread);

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
               std::vector<std::pair<uint32_t, FieldEntry>>& found, std::unordered_set<FragmentId>& spread) {
    for (const auto* selection : set.selections) {
      if (!context().Spend()) return;
      if (const auto* field = selection->As<ast::Field>()) {
        const Field* def =
            parent != nullptr && (parent->kind == TypeKind::kObject || parent->kind == TypeKind::kInterface)
                ? parent->FindField(field->name.value)
                : nullptr;
        found.emplace_back(out.fields.GroupOf(field->response_name()), FieldEntry{parent, field, def});
      } else if (const auto* fragment_spread = selection->As<ast::FragmentSpread>()) {
        // An unknown fragment has nothing to compare (KnownFragmentNames reports it).
        auto id = fragment_ids_.find(fragment_spread->name.value);
        if (id != fragment_ids_.end()) AddFragment(out.fragments, spread, id->second);
      } else if (const auto* inline_fragment = selection->As<ast::InlineFragment>()) {
        const Type* type = inline_fragment->type_condition == nullptr
                               ? parent
                               : schema().FindType(inline_fragment->type_condition->NamedType().value);
        if (inline_fragment->selection_set != nullptr)
          Collect(type, *inline_fragment->selection_set, out, found, spread);
      }
    }
  }

  static void AddFragment(std::vector<FragmentId>& fragments, std::unordered_set<FragmentId>& spread,
                          FragmentId id) {
    if (fragments.size() < FieldMap::kIndexFrom) {
      if (std::find(fragments.begin(), fragments.end(), id) != fragments.end()) return;
      fragments.push_back(id);
      if (fragments.size() == FieldMap::kIndexFrom) spread.insert(fragments.begin(), fragments.end());
    } else if (spread.insert(id).second) {
      fragments.push_back(id);
    }
  }

  const FieldsAndFragments* Referenced(FragmentId id) {
    Fragment& entry = fragments_[id];
    if (entry.collected) return entry.fields;
    entry.collected = true;
    const auto* fragment = context().GetFragment(entry.name);
    if (fragment == nullptr || fragment->selection_set == nullptr) return nullptr;
    const Type* type = fragment->type_condition == nullptr
                           ? nullptr
                           : schema().FindType(fragment->type_condition->NamedType().value);
    entry.fields = &Collected(type, *fragment->selection_set);
    return entry.fields;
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

  void Run() {
    limit_ = context().errors_left();
    while (!frames_.empty()) {
      const bool stop = context().aborted() || frames_.front().conflicts.size() >= limit_;
      if (tasks_.size() == frames_.back().task_base || stop) {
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
    const bool complete = tasks_.size() == frame.task_base;
    tasks_.resize(frame.task_base);
    reached_.resize(frame.reached_base);
    if (frames_.empty()) {
      ReportAll(frame.conflicts);
      return;
    }
    uint32_t found = kNoConflict;
    if (!frame.conflicts.empty()) {
      nodes_.push_back({frame.response_name, {}, frame.node1, frame.node2, std::move(frame.conflicts)});
      found = static_cast<uint32_t>(nodes_.size() - 1);
      AddToFrame(found);
    }
    // A comparison cut short by the error limit is not kept.
    if (complete) {
      *frame.found = found;
    } else {
      compared_pairs_.erase(frame.key);
    }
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

  // One step of the task on top: up to its next comparison, which may push a frame or tasks (so the step
  // is done with the task before it compares), or to its end.
  void Step() {
    Task& task = tasks_.back();
    switch (task.kind) {
      case TaskKind::kWithin: {
        const auto& groups = task.map1->groups;
        size_t skipped = 0;
        while (task.g < groups.size()) {
          const Group& group = groups[task.g];
          if (task.j >= group.size()) {
            if (++task.i + 1 >= group.size()) {
              ++task.g;
              task.i = 0;
            }
            task.j = task.i + 1;
            ++skipped;
            continue;
          }
          const FieldEntry& a = task.map1->at(group, task.i);
          const FieldEntry& b = task.map1->at(group, task.j++);
          return Compare(group.response_name, a, b, false);
        }
        tasks_.pop_back();
        return (void)context().Spend(skipped);
      }
      case TaskKind::kBetween: {
        const auto& groups = task.map1->groups;
        size_t skipped = 0;
        while (task.g < groups.size()) {
          const Group& group = groups[task.g];
          const Group* other = task.map2->Find(group.response_name);
          if (other == nullptr || task.i >= group.size()) {
            ++task.g;
            task.i = task.j = 0;
            ++skipped;
            continue;
          }
          if (task.j >= other->size()) {
            ++task.i;
            task.j = 0;
            continue;
          }
          const FieldEntry& a = task.map1->at(group, task.i);
          const FieldEntry& b = task.map2->at(*other, task.j++);
          return Compare(group.response_name, a, b, task.exclusive);
        }
        tasks_.pop_back();
        return (void)context().Spend(skipped);
      }
      case TaskKind::kFieldsAndFragment: {
        if (!task.started) {
          task.started = true;
          task.g = static_cast<uint32_t>(reached_.size());
          task.j = ListReached(task.id1, task.map1);
        }
        while (task.i < task.j) {
          const FieldsAndFragments* fragment = fragments_[reached_[task.g + task.i++]].fields;
          const Task between = Between(task.map1, &fragment->fields, task.exclusive);
          tasks_.push_back(between);
          return;
        }
        reached_.resize(task.g);
        tasks_.pop_back();
        return;
      }
      case TaskKind::kFieldsAndFragments: {
        if (task.i >= task.ids1->size()) return tasks_.pop_back();
        const Task next = FieldsAndFragment(task.map1, (*task.ids1)[task.i++], task.exclusive);
        tasks_.push_back(next);
        return;
      }
      case TaskKind::kFragmentPair: {
        const Task pair = task;
        tasks_.pop_back();
        return CompareFragments(pair.id1, pair.id2, pair.exclusive);
      }
      case TaskKind::kFragmentTriangle: {
        const auto& ids = *task.ids1;
        if (task.i >= ids.size()) return tasks_.pop_back();
        if (task.j == task.i) {
          ++task.j;
          if (task.map1->groups.empty()) return;
          const Task next = FieldsAndFragment(task.map1, ids[task.i], false);
          tasks_.push_back(next);
          return;
        }
        if (task.j < ids.size()) {
          const Task next = FragmentPair(ids[task.i], ids[task.j++], false);
          tasks_.push_back(next);
          return;
        }
        task.j = ++task.i;
        return;
      }
      case TaskKind::kFragmentCross: {
        if (task.i >= task.ids1->size() || task.ids2->empty()) return tasks_.pop_back();
        if (task.j >= task.ids2->size()) {
          ++task.i;
          task.j = 0;
          return;
        }
        const Task next = FragmentPair((*task.ids1)[task.i], (*task.ids2)[task.j++], task.exclusive);
        tasks_.push_back(next);
        return;
      }
    }
  }

  static Task Between(const FieldMap* a, const FieldMap* b, bool exclusive) {
    Task task = NewTask(TaskKind::kBetween, exclusive);
    task.map1 = a;
    task.map2 = b;
    return task;
  }
  static Task FieldsAndFragment(const FieldMap* map, FragmentId fragment, bool exclusive) {
    Task task = NewTask(TaskKind::kFieldsAndFragment, exclusive);
    task.map1 = map;
    task.id1 = fragment;
    return task;
  }
  static Task FragmentPair(FragmentId a, FragmentId b, bool exclusive) {
    Task task = NewTask(TaskKind::kFragmentPair, exclusive);
    task.id1 = a;
    task.id2 = b;
    return task;
  }

  // Appends to reached_ the fragment and those it reaches through spreads outside fields, each once, in the
  // order a depth-first walk meets them (a fragment counts as met when a spread of it is first seen); returns
  // how many. A fragment whose fields are map itself is neither listed nor walked through. Listed in one
  // go, so that one walk's marks are not disturbed by another's.
  uint32_t ListReached(FragmentId start, const FieldMap* map) {
    ++walk_;
    const size_t base = reached_.size();
    marks_[start] = walk_;
    pending_.assign(1, start);
    while (!pending_.empty()) {
      const FragmentId id = pending_.back();
      pending_.pop_back();
      const FieldsAndFragments* fragment = Referenced(id);
      if (fragment == nullptr || &fragment->fields == map) continue;
      reached_.push_back(id);
      for (auto it = fragment->fragments.rbegin(); it != fragment->fragments.rend(); ++it) {
        if (marks_[*it] == walk_) continue;
        marks_[*it] = walk_;
        pending_.push_back(*it);
      }
    }
    (void)context().Spend(reached_.size() - base);
    return static_cast<uint32_t>(reached_.size() - base);
  }

  void CompareFragments(FragmentId id1, FragmentId id2, bool exclusive) {
    if (id1 == id2) return;
    const uint64_t key = id1 < id2 ? (uint64_t{id1} << 32 | id2) : (uint64_t{id2} << 32 | id1);
    auto [it, inserted] = compared_fragments_.try_emplace(key, exclusive);
    if (!inserted) {
      // Compared already, under the same or a stricter condition.
      if (exclusive || !it->second) return;
      it->second = false;
    }
    const FieldsAndFragments* a = Referenced(id1);
    const FieldsAndFragments* b = Referenced(id2);
    if (a == nullptr || b == nullptr) return;
    for (auto r = a->fragments.rbegin(); r != a->fragments.rend(); ++r)
      tasks_.push_back(FragmentPair(*r, id2, exclusive));
    for (auto r = b->fragments.rbegin(); r != b->fragments.rend(); ++r)
      tasks_.push_back(FragmentPair(id1, *r, exclusive));
    PushBetween(a->fields, b->fields, exclusive);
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
    if (!MayOverlap(sub1, sub2)) return;
    const PairKey key{a.node, b.node, exclusive};
    auto [known, fresh] = compared_pairs_.try_emplace(key, kComparing);
    if (!fresh) {
      if (known->second != kComparing && known->second != kNoConflict) AddToFrame(known->second);
      return;
    }
    Frame frame;
    frame.key = key;
    frame.found = &known->second;
    frame.response_name = response_name;
    frame.node1 = a.node;
    frame.node2 = b.node;
    frame.task_base = tasks_.size();
    frame.reached_base = reached_.size();
    frames_.push_back(std::move(frame));
    if (!sub1.fragments.empty() && !sub2.fragments.empty()) {
      Task cross = NewTask(TaskKind::kFragmentCross, exclusive);
      cross.ids1 = &sub1.fragments;
      cross.ids2 = &sub2.fragments;
      tasks_.push_back(cross);
    }
    PushFieldsAndFragments(sub2.fields, sub1.fragments, exclusive);
    PushFieldsAndFragments(sub1.fields, sub2.fragments, exclusive);
    PushBetween(sub1.fields, sub2.fields, exclusive);
  }

  // Tasks are pushed only where there is something to compare: most sub-selections have fields or
  // fragments, not both.
  void PushBetween(const FieldMap& a, const FieldMap& b, bool exclusive) {
    if (!a.groups.empty() && !b.groups.empty()) tasks_.push_back(Between(&a, &b, exclusive));
  }
  void PushFieldsAndFragments(const FieldMap& map, const std::vector<FragmentId>& ids, bool exclusive) {
    if (map.groups.empty() || ids.empty()) return;
    Task task = NewTask(TaskKind::kFieldsAndFragments, exclusive);
    task.map1 = &map;
    task.ids1 = &ids;
    tasks_.push_back(task);
  }

  // Whether two sub-selections have anything to compare: a response name in common, or a fragment.
  static bool MayOverlap(const FieldsAndFragments& a, const FieldsAndFragments& b) {
    if (!a.fragments.empty() || !b.fragments.empty()) return true;
    const bool a_fewer = a.fields.groups.size() <= b.fields.groups.size();
    const FieldMap& fewer = a_fewer ? a.fields : b.fields;
    const FieldMap& more = a_fewer ? b.fields : a.fields;
    return std::any_of(fewer.groups.begin(), fewer.groups.end(),
                       [&](const Group& group) { return more.Find(group.response_name) != nullptr; });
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
      std::string reason;
      std::vector<SourceLocation> where;
      std::vector<SourceLocation> second;
      Describe(index, reason, where, second);
      where.insert(where.end(), second.begin(), second.end());
      Report("Fields " + Quote(nodes_[index].response_name) + " conflict because " + reason +
                 ". Use different aliases on the fields to fetch both if this was intentional.",
             std::move(where));
    }
  }

  // The reason of a conflict with its sub-conflicts, and the first and the second fields of each, outermost
  // first.
  void Describe(uint32_t index, std::string& reason, std::vector<SourceLocation>& first,
                std::vector<SourceLocation>& second) {
    size_t more = std::min(kMaxListedPerMessage, listed_left_);
    std::vector<std::pair<uint32_t, size_t>> stack;
    auto enter = [&](uint32_t node) {
      first.push_back(At(nodes_[node].node1->loc));
      second.push_back(At(nodes_[node].node2->loc));
      stack.emplace_back(node, 0);
      if (more > 0) --more;
      if (listed_left_ > 0) --listed_left_;
    };
    enter(index);
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      const ConflictNode& conflict = nodes_[node];
      if (conflict.children.empty()) {
        reason += conflict.reason;
        stack.pop_back();
        continue;
      }
      if (next == conflict.children.size() || (next > 0 && more == 0)) {
        stack.pop_back();
        continue;
      }
      if (next > 0) reason += " and ";
      const uint32_t child = conflict.children[next++];
      reason += "subfields " + Quote(nodes_[child].response_name) + " conflict because ";
      enter(child);
    }
  }

  std::vector<Fragment> fragments_;
  std::unordered_map<std::string_view, FragmentId> fragment_ids_;
  std::unordered_map<const ast::SelectionSet*, FieldsAndFragments> collected_;
  std::unordered_map<uint64_t, bool> compared_fragments_;  // (smaller id, larger id): exclusive
  std::unordered_map<PairKey, uint32_t, PairKeyHash> compared_pairs_;
  std::unordered_map<const ast::Value*, std::string> canonical_;
  std::vector<Frame> frames_;
  std::vector<Task> tasks_;
  std::vector<FragmentId> reached_;  // the fragments kFieldsAndFragment tasks walk, each task's together
  std::vector<uint32_t> marks_;      // per fragment, the last walk that met it
  std::vector<FragmentId> pending_;
  uint32_t walk_ = 0;
  std::vector<ConflictNode> nodes_;
  size_t listed_left_ = kMaxListedInAll;
  size_t limit_ = 0;
};

}  // namespace

std::unique_ptr<Rule> NewOverlappingFieldsCanBeMerged(ValidationContext& context) {
  return std::make_unique<OverlappingFieldsCanBeMerged>(context);
}

}  // namespace platform::graphql::validation
