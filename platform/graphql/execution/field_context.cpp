/*
 * Installs field contexts into request contexts and reads response paths back from them. Each
 * record points to the one current when it was installed, so a path comes from walking innermost
 * to outermost and reversing. Input positions form a second chain under their own key, and each
 * element remembers its field context, which lets GetPath ignore elements left over from an outer
 * field.
 */
#include "platform/graphql/execution/field_context.hpp"

#include <algorithm>

namespace platform::graphql {
namespace {

const ContextKey<FieldContext> kFieldContextKey("graphql field context");
const ContextKey<RootFieldContext> kRootFieldContextKey("root_resolver_context");

// One input path element, and the field context that was current when it was made: elements made under
// an outer field do not belong to a field installed later.
struct PathElement {
  PathSegment segment;
  const FieldContext* field_context = nullptr;
  std::shared_ptr<const PathElement> parent;
};
const ContextKey<std::shared_ptr<const PathElement>> kPathKey("graphql path context");

}  // namespace

void ArgumentMap::Set(std::string name, std::any value) {
  for (auto& [key, existing] : entries_) {
    // A repeated name replaces the value in its old place, so names stay unique and entries()
    // keeps the order of first insertion.
    if (key == name) {
      existing = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(name), std::move(value));
}

const std::any* ArgumentMap::Find(std::string_view name) const {
  for (const auto& [key, value] : entries_) {
    // The pointer leads into entries_ and holds only until a later Set adds a name.
    if (key == name) return &value;
  }
  return nullptr;
}

std::vector<PathSegment> FieldContext::Path() const {
  std::vector<PathSegment> path;
  for (const FieldContext* c = this; c != nullptr; c = c->parent) {
    // For element 2 of users and its field name, the walk gives name, 2, users, and the reversal
    // users, 2, name. A root-object context has neither index nor field and adds nothing.
    if (c->index) {
      path.emplace_back(*c->index);
    } else if (c->field != nullptr) {
      path.emplace_back(std::string(c->field->response_name()));
    }
  }
  std::reverse(path.begin(), path.end());
  return path;
}

Context WithFieldContext(const Context& ctx, FieldContext field_context) {
  field_context.parent = ctx.Value(kFieldContextKey);
  return ctx.WithValue(kFieldContextKey, std::move(field_context));
}

const FieldContext* GetFieldContext(const Context& ctx) { return ctx.Value(kFieldContextKey); }

namespace {

// Gives back the caller's own object, not a copy, so the result must be used before that object
// goes.
FieldContext&& Linked(const Context& ctx, FieldContext&& field_context) {
  field_context.parent = ctx.Value(kFieldContextKey);
  return std::move(field_context);
}

FieldContext Element(const Context& ctx, int64_t index) {
  FieldContext element;
  element.parent = ctx.Value(kFieldContextKey);
  element.index = index;
  return element;
}

}  // namespace

// The record is moved once, into its place.
ScopedFieldContext::ScopedFieldContext(const Context& ctx, FieldContext&& field_context)
    : scoped_(ctx, kFieldContextKey, Linked(ctx, std::move(field_context))) {}

ScopedFieldContext::ScopedFieldContext(const Context& ctx, int64_t index)
    : scoped_(ctx, kFieldContextKey, Element(ctx, index)) {}

Context WithElementContext(const Context& ctx, int64_t index) {
  FieldContext element;
  element.index = index;
  return WithFieldContext(ctx, std::move(element));
}

Context WithRootObjectContext(const Context& ctx, std::string_view root_type) {
  FieldContext root;
  root.object = root_type;
  return WithFieldContext(ctx, std::move(root));
}

Context WithPathElement(const Context& ctx, PathSegment element) {
  const FieldContext* field_context = GetFieldContext(ctx);
  std::shared_ptr<const PathElement> parent;
  // Elements continue the chain only under the same field context; otherwise a new chain starts,
  // so every chain belongs to one field.
  if (const auto* current = ctx.Value(kPathKey);
      current != nullptr && (*current)->field_context == field_context) {
    parent = *current;
  }
  return ctx.WithValue(kPathKey, std::shared_ptr<const PathElement>(std::make_shared<PathElement>(
                                     PathElement{std::move(element), field_context, std::move(parent)})));
}

std::vector<PathSegment> GetPath(const Context& ctx) {
  const FieldContext* field_context = GetFieldContext(ctx);
  std::vector<PathSegment> path =
      field_context == nullptr ? std::vector<PathSegment>{} : field_context->Path();
  const auto* element = ctx.Value(kPathKey);
  if (element == nullptr || (*element)->field_context != field_context) return path;
  const size_t base = path.size();
  // Checking the innermost element was enough, since its chain shares one field context. With
  // field path users (base 1) and elements where, 0, the walk appends 0, where; reversing from
  // base on gives users, where, 0.
  for (const PathElement* e = element->get(); e != nullptr; e = e->parent.get()) path.push_back(e->segment);
  std::reverse(path.begin() + static_cast<std::ptrdiff_t>(base), path.end());
  return path;
}

Context WithRootFieldContext(const Context& ctx, RootFieldContext root) {
  return ctx.WithValue(kRootFieldContextKey, root);
}

const RootFieldContext* GetRootFieldContext(const Context& ctx) { return ctx.Value(kRootFieldContextKey); }

}  // namespace platform::graphql
