// The type-system rules a loaded schema must meet, with the reference implementation's messages.
#include <algorithm>

#include "platform/graphql/schema/schema_builder.hpp"

namespace platform::graphql {
namespace {

// Gives the first match, or null when there is none. The callers dereference the result at once,
// so they call it only after testing the deprecated flag.
const ast::Directive* DeprecatedDirective(std::span<const ast::Directive> directives) {
  for (const auto& directive : directives) {
    if (directive.name.value == "deprecated") return &directive;
  }
  return nullptr;
}

// Makes an owned string of a view, because in C++20 the + operator does not join a std::string and
// a std::string_view.
std::string Name(std::string_view s) { return std::string(s); }

}  // namespace

// Runs every rule and gathers all the errors, so one load can report several unrelated mistakes.
// Later rules therefore cannot assume that earlier ones passed, which is why they guard against
// null types and wrong kinds themselves.
void SchemaBuilder::Validate() {
  ValidateRootTypes();
  ValidateDirectives();
  for (const auto* type : schema_->type_list_) {
    // Built-in types are exempt because the introspection types, such as __Schema, rightly begin
    // with two underscores.
    if (!type->built_in) ValidateName(type->name, AtNode(type->definition, type->definition->name.loc));
    switch (type->kind) {
      case TypeKind::kObject:
      case TypeKind::kInterface:
        ValidateFields(*type);
        ValidateInterfaces(*type);
        break;
      case TypeKind::kUnion:
        ValidateUnion(*type);
        break;
      case TypeKind::kEnum:
        ValidateEnum(*type);
        break;
      case TypeKind::kInputObject:
        ValidateInputObject(*type);
        break;
      case TypeKind::kScalar:
        break;
    }
  }
  // Shared by all the starting types, so that a cycle is reported once and not again from each of
  // its members. With A.b: B! and B.a: A!, the walk from A reports "b.a", and the one from B
  // returns at once.
  std::unordered_set<const Type*> visited;
  for (const auto* type : schema_->type_list_) {
    if (type->kind != TypeKind::kInputObject) continue;
    std::vector<const InputValue*> path;
    std::unordered_map<const Type*, size_t> path_index;
    DetectInputCycles(*type, visited, path, path_index);
  }
}

void SchemaBuilder::ValidateRootTypes() {
  // The operation type definition that named a root, else the root type's definition.
  auto root_node = [&](ast::OperationType operation, const Type* type) -> std::vector<At> {
    // Definitions are searched before extensions, and the first one that names the operation wins.
    for (const auto* list : {&schema_definitions_, &schema_extensions_}) {
      for (const auto* schema : *list) {
        for (const auto& op : schema->operation_types) {
          if (op.operation == operation) return {AtNode(schema, op.type->loc)};
        }
      }
    }
    // Reached when no schema node names the operation. The type must not be null here; the callers
    // check that first.
    return {AtNode(type->definition, type->definition->loc)};
  };
  const Type* query = schema_->query_;
  if (query == nullptr) {
    // Stays empty when the text has no schema definition; the error then points nowhere.
    std::vector<At> where;
    if (!schema_definitions_.empty())
      where.push_back(AtNode(schema_definitions_[0], schema_definitions_[0]->loc));
    Report("Query root type must be provided.", std::move(where));
  } else if (query->kind != TypeKind::kObject) {
    Report("Query root type must be Object type, it cannot be " + Name(query->name) + ".",
           root_node(ast::OperationType::kQuery, query));
  }
  // Unlike the query root, these two may be missing, so a null passes without an error.
  const std::pair<const Type*, ast::OperationType> optional_roots[] = {
      {schema_->mutation_, ast::OperationType::kMutation},
      {schema_->subscription_, ast::OperationType::kSubscription}};
  for (const auto& [type, operation] : optional_roots) {
    if (type != nullptr && type->kind != TypeKind::kObject) {
      const std::string word = operation == ast::OperationType::kMutation ? "Mutation" : "Subscription";
      Report(word + " root type must be Object type if provided, it cannot be " + Name(type->name) + ".",
             root_node(operation, type));
    }
  }
  // The order must match the values of ast::OperationType, because an index into this array is
  // cast to that enum below.
  const Type* roots[] = {schema_->query_, schema_->mutation_, schema_->subscription_};
  for (size_t i = 0; i < 3; ++i) {
    if (roots[i] == nullptr) continue;
    bool first = true;
    // Handles each distinct root type at its first position. If query and subscription share a
    // type, i = 0 reports both uses, and i = 2 finds roots[0] equal to roots[2] and skips it.
    for (size_t j = 0; j < i; ++j) first = first && roots[j] != roots[i];
    if (!first) continue;
    std::vector<std::string> uses;
    std::vector<At> where;
    // Starting at i is enough, since the test above showed that no earlier root is the same type.
    for (size_t j = i; j < 3; ++j) {
      if (roots[j] != roots[i]) continue;
      const auto operation = static_cast<ast::OperationType>(j);
      uses.emplace_back(ast::OperationTypeName(operation));
      auto at = root_node(operation, roots[j]);
      where.insert(where.end(), at.begin(), at.end());
    }
    if (uses.size() < 2) continue;
    std::string list = uses[0];
    for (size_t k = 1; k < uses.size(); ++k) list += " and " + uses[k];
    Report("All root types must be different, \"" + Name(roots[i]->name) + "\" type is used as " + list +
               " root types.",
           std::move(where));
  }
}

void SchemaBuilder::ValidateName(std::string_view name, At at) {
  // Checks just the reserved prefix: "_id" passes and "__id" does not.
  if (name.starts_with("__")) {
    Report(
        "Name \"" + Name(name) + "\" must not begin with \"__\", which is reserved by GraphQL introspection.",
        {at});
  }
}

void SchemaBuilder::ValidateDirectives() {
  for (const auto* directive : schema_->directive_list_) {
    if (directive->built_in) continue;
    ValidateName(directive->name, AtNode(directive->definition, directive->definition->name.loc));
    for (const auto& argument : directive->arguments) {
      const ast::Document* doc = DocOf(argument.definition);
      ValidateName(argument.name, {doc, argument.definition->loc});
      const std::string where = "@" + Name(directive->name) + "(" + Name(argument.name) + ":)";
      // named() may be null, and there is then no type whose kind could be tested. The same guard
      // stands before the other input and output checks.
      if (argument.type.named() != nullptr && !argument.type.named()->IsInput()) {
        Report("The type of " + where + " must be Input Type but got: " + argument.type.ToString() + ".",
               {{doc, argument.definition->loc}});
      }
      // A required argument has to be passed, so callers could not stop using it as a deprecation
      // asks. The error points at both halves of the conflict: the directive and the type.
      if (argument.required() && argument.deprecated) {
        Report("Required argument " + where + " cannot be deprecated.",
               {{doc, DeprecatedDirective(argument.directives)->loc}, {doc, argument.definition->type->loc}});
      }
    }
  }
}

// The definition comes first, then the extensions in their stored order. Each part looks up its
// own document, as an extension may come from another source.
std::vector<SchemaBuilder::At> SchemaBuilder::TypeNodes(const Type& type) const {
  std::vector<At> where = {AtNode(type.definition, type.definition->loc)};
  for (const auto* extension : type.extensions) where.push_back(AtNode(extension, extension->loc));
  return where;
}

// Matches by name over the definition and its extensions, and keeps every match. An interface
// listed twice thus gives two places, which is what the "once" error needs to show.
std::vector<SchemaBuilder::At> SchemaBuilder::ImplementsNodes(const Type& type,
                                                              std::string_view iface) const {
  std::vector<At> where;
  std::vector<const ast::TypeDefinition*> parts = {type.definition};
  parts.insert(parts.end(), type.extensions.begin(), type.extensions.end());
  for (const auto* part : parts) {
    for (const auto* node : part->interfaces) {
      // The document is looked up by the enclosing part, while the location is that of the
      // interface name within it.
      if (node->name.value == iface) where.push_back(AtNode(part, node->loc));
    }
  }
  return where;
}

// Does for union members what ImplementsNodes does for interfaces: each mention of the name is
// returned, in the definition first and then in the extensions.
std::vector<SchemaBuilder::At> SchemaBuilder::MemberNodes(const Type& type, std::string_view member) const {
  std::vector<At> where;
  std::vector<const ast::TypeDefinition*> parts = {type.definition};
  parts.insert(parts.end(), type.extensions.begin(), type.extensions.end());
  for (const auto* part : parts) {
    for (const auto* node : part->members) {
      if (node->name.value == member) where.push_back(AtNode(part, node->loc));
    }
  }
  return where;
}

void SchemaBuilder::ValidateFields(const Type& type) {
  // Stands before the built-in test, so a built-in type without fields is reported too.
  if (type.fields.empty()) {
    Report("Type " + Name(type.name) + " must define one or more fields.", TypeNodes(type));
  }
  if (type.built_in) return;
  for (const auto& field : type.fields) {
    // Serves the field's arguments as well, since they are written inside the field's own
    // definition.
    const ast::Document* doc = DocOf(field.definition);
    ValidateName(field.name, {doc, field.definition->loc});
    const std::string where = Name(type.name) + "." + Name(field.name);
    if (field.type.named() != nullptr && !field.type.named()->IsOutput()) {
      Report("The type of " + where + " must be Output Type but got: " + field.type.ToString() + ".",
             {{doc, field.definition->type->loc}});
    }
    for (const auto& argument : field.arguments) {
      ValidateName(argument.name, {doc, argument.definition->loc});
      const std::string arg_where = where + "(" + Name(argument.name) + ":)";
      if (argument.type.named() != nullptr && !argument.type.named()->IsInput()) {
        Report("The type of " + arg_where + " must be Input Type but got: " + argument.type.ToString() + ".",
               {{doc, argument.definition->type->loc}});
      }
      if (argument.required() && argument.deprecated) {
        Report("Required argument " + arg_where + " cannot be deprecated.",
               {{doc, DeprecatedDirective(argument.directives)->loc}, {doc, argument.definition->type->loc}});
      }
    }
  }
}

// Each failed test skips the remaining ones for that entry, so the two deeper checks run once per
// distinct interface and can rely on it being a real interface other than the type itself.
void SchemaBuilder::ValidateInterfaces(const Type& type) {
  std::unordered_set<const Type*> seen;
  for (const Type* iface : type.interfaces) {
    if (iface->kind != TypeKind::kInterface) {
      Report("Type " + Name(type.name) + " must only implement Interface types, it cannot implement " +
                 Name(iface->name) + ".",
             ImplementsNodes(type, iface->name));
      continue;
    }
    // Tested before the repeat check, so a type that lists itself twice gets this error both times
    // and not the "once" error.
    if (iface == &type) {
      Report("Type " + Name(type.name) +
                 " cannot implement itself because it would create a circular reference.",
             ImplementsNodes(type, iface->name));
      continue;
    }
    // Every repeat after the first is reported: an interface held three times in the list gives
    // two errors, each pointing at all its mentions.
    if (!seen.insert(iface).second) {
      Report("Type " + Name(type.name) + " can only implement " + Name(iface->name) + " once.",
             ImplementsNodes(type, iface->name));
      continue;
    }
    ValidateAncestors(type, *iface);
    ValidateImplementation(type, *iface);
  }
}

// Requires a type to list the interfaces of its interfaces itself. If Resource implements Node and
// Image implements only Resource, Image is told that it must implement Node. Looking one level up
// is enough, because Resource is held to the same rule for its own list.
void SchemaBuilder::ValidateAncestors(const Type& type, const Type& iface) {
  for (const Type* transitive : iface.interfaces) {
    // Compares Type pointers, so both lists must refer to the same Type object for a name.
    if (std::find(type.interfaces.begin(), type.interfaces.end(), transitive) != type.interfaces.end())
      continue;
    std::vector<At> where = ImplementsNodes(iface, transitive->name);
    auto more = ImplementsNodes(type, iface.name);
    where.insert(where.end(), more.begin(), more.end());
    // The interface leads straight back to this type: A implements B while B implements A. Asking
    // A to implement itself would be wrong advice, so the message names the circle instead.
    if (transitive == &type) {
      Report("Type " + Name(type.name) + " cannot implement " + Name(iface.name) +
                 " because it would create a circular reference.",
             std::move(where));
    } else {
      Report("Type " + Name(type.name) + " must implement " + Name(transitive->name) +
                 " because it is implemented by " + Name(iface.name) + ".",
             std::move(where));
    }
  }
}

// Checks that a selection written against the interface also works on the type: each interface
// field must be there with a fitting type, its arguments must match, and extra arguments must be
// optional.
void SchemaBuilder::ValidateImplementation(const Type& type, const Type& iface) {
  for (const auto& iface_field : iface.fields) {
    const std::string field_name(iface_field.name);
    const Field* type_field = nullptr;
    for (const auto& field : type.fields) {
      if (field.name == iface_field.name) type_field = &field;
    }
    const ast::Document* iface_doc = DocOf(iface_field.definition);
    if (type_field == nullptr) {
      std::vector<At> where = {{iface_doc, iface_field.definition->loc}};
      auto nodes = TypeNodes(type);
      where.insert(where.end(), nodes.begin(), nodes.end());
      Report("Interface field " + Name(iface.name) + "." + field_name + " expected but " + Name(type.name) +
                 " does not provide it.",
             std::move(where));
      // The checks that follow compare against the type's own field, so there is nothing left to
      // do without one.
      continue;
    }
    const ast::Document* type_doc = DocOf(type_field->definition);
    // A field may be narrower than the interface asks, since a reader of the wider type can still
    // use the result. An interface field of type Node can be met by User! when User implements
    // Node.
    if (!schema_->IsTypeSubTypeOf(type_field->type, iface_field.type)) {
      Report("Interface field " + Name(iface.name) + "." + field_name + " expects type " +
                 iface_field.type.ToString() + " but " + Name(type.name) + "." + field_name + " is type " +
                 type_field->type.ToString() + ".",
             {{iface_doc, iface_field.definition->type->loc}, {type_doc, type_field->definition->type->loc}});
    }
    for (const auto& iface_arg : iface_field.arguments) {
      const InputValue* type_arg = type_field->FindArgument(iface_arg.name);
      const std::string arg_name(iface_arg.name);
      if (type_arg == nullptr) {
        Report("Interface field argument " + Name(iface.name) + "." + field_name + "(" + arg_name +
                   ":) expected but " + Name(type.name) + "." + field_name + " does not provide it.",
               {{iface_doc, iface_arg.definition->loc}, {type_doc, type_field->definition->loc}});
        continue;
      }
      // Arguments must have equal types, with no narrowing: Int in the interface and Int! in the
      // type is an error, because a caller who goes by the interface may pass null.
      if (!(iface_arg.type == type_arg->type)) {
        Report("Interface field argument " + Name(iface.name) + "." + field_name + "(" + arg_name +
                   ":) expects type " + iface_arg.type.ToString() + " but " + Name(type.name) + "." +
                   field_name + "(" + arg_name + ":) is type " + type_arg->type.ToString() + ".",
               {{iface_doc, iface_arg.definition->type->loc}, {type_doc, type_arg->definition->type->loc}});
      }
    }
    // The reverse direction. An argument unknown to the interface is fine while it is optional,
    // but a required one could not be supplied by a query that knows just the interface.
    for (const auto& type_arg : type_field->arguments) {
      if (iface_field.FindArgument(type_arg.name) == nullptr && type_arg.required()) {
        Report("Object field " + Name(type.name) + "." + field_name + " includes required argument " +
                   Name(type_arg.name) + " that is missing from the Interface field " + Name(iface.name) +
                   "." + field_name + ".",
               {{type_doc, type_arg.definition->loc}, {iface_doc, iface_field.definition->loc}});
      }
    }
  }
}

void SchemaBuilder::ValidateUnion(const Type& type) {
  if (type.possible_types.empty()) {
    Report("Union type " + Name(type.name) + " must define one or more member types.", TypeNodes(type));
  }
  std::unordered_set<const Type*> seen;
  // For a union, possible_types is read as the list of members as written, repeats included; the
  // "once" rule depends on that.
  for (const Type* member : type.possible_types) {
    // The repeat test comes first, so a scalar listed twice gives one error about its kind and one
    // about the repeat, not two about its kind.
    if (!seen.insert(member).second) {
      Report("Union type " + Name(type.name) + " can only include type " + Name(member->name) + " once.",
             MemberNodes(type, member->name));
      continue;
    }
    if (member->kind != TypeKind::kObject) {
      Report("Union type " + Name(type.name) + " can only include Object types, it cannot include " +
                 Name(member->name) + ".",
             MemberNodes(type, member->name));
    }
  }
}

void SchemaBuilder::ValidateEnum(const Type& type) {
  // Checked for built-in enums too; only the naming rule below leaves them out.
  if (type.enum_values.empty()) {
    Report("Enum type " + Name(type.name) + " must define one or more values.", TypeNodes(type));
  }
  if (type.built_in) return;
  for (const auto& value : type.enum_values)
    ValidateName(value.name, AtNode(value.definition, value.definition->loc));
}

void SchemaBuilder::ValidateInputObject(const Type& type) {
  if (type.input_fields.empty()) {
    Report("Input Object type " + Name(type.name) + " must define one or more fields.", TypeNodes(type));
  }
  for (const auto& field : type.input_fields) {
    const ast::Document* doc = DocOf(field.definition);
    const std::string where = Name(type.name) + "." + Name(field.name);
    // Built-in types skip just the name check here, while the other input field rules still apply
    // to them.
    if (!type.built_in) ValidateName(field.name, {doc, field.definition->loc});
    if (field.type.named() != nullptr && !field.type.named()->IsInput()) {
      Report("The type of " + where + " must be Input Type but got: " + field.type.ToString() + ".",
             {{doc, field.definition->type->loc}});
    }
    // Same conflict as for arguments: a field that must be given cannot also be on its way out.
    if (field.required() && field.deprecated) {
      Report("Required input field " + where + " cannot be deprecated.",
             {{doc, DeprecatedDirective(field.directives)->loc}, {doc, field.definition->type->loc}});
    }
    // A OneOf input takes exactly one field. A non-null field would have to be present every time,
    // and a default would fill in a field the caller did not choose, so both are refused.
    if (type.is_one_of) {
      if (field.type.IsNonNull()) {
        Report("OneOf input field " + where + " must be nullable.", {{doc, field.definition->type->loc}});
      }
      if (field.default_literal != nullptr) {
        Report("OneOf input field " + where + " cannot have a default value.",
               {{doc, field.definition->loc}});
      }
    }
  }
}

// A cycle of non-null input fields could never be given a finite value.
void SchemaBuilder::DetectInputCycles(const Type& type, std::unordered_set<const Type*>& visited,
                                      std::vector<const InputValue*>& path,
                                      std::unordered_map<const Type*, size_t>& path_index) {
  // The recursion below is entered only for types that are not on the current path, so a type
  // found here was already explored in full, and its cycles have been reported.
  if (!visited.insert(&type).second) return;
  // Records where this type's outgoing field will stand in path, so that a later return to the
  // type can cut off the fields that led up to the cycle.
  path_index[&type] = path.size();
  for (const auto& field : type.input_fields) {
    // Only a field of the form T! forces another value. A nullable field can end the chain with
    // null, and a list such as [T!]! can end it by being empty.
    if (!field.type.IsNonNull() || !field.type.OfType().IsNamed()) continue;
    const Type* target = field.type.named();
    if (target == nullptr || target->kind != TypeKind::kInputObject) continue;
    // Pushed before the lookup so that the field that closes a cycle is part of the reported path.
    // The pointer goes into input_fields, which must not change during the walk.
    path.push_back(&field);
    if (auto it = path_index.find(target); it == path_index.end()) {
      DetectInputCycles(*target, visited, path, path_index);
    } else {
      std::string names;
      std::vector<At> where;
      // Starts at the type that was met again, not at the start of the walk. With A.b: B!, B.c: C!
      // and C.b: B!, B has index 1 and path is b, c, b, so the message shows "c.b" and leaves out
      // A's field.
      for (size_t i = it->second; i < path.size(); ++i) {
        if (!names.empty()) names += ".";
        names += Name(path[i]->name);
        where.push_back(AtNode(path[i]->definition, path[i]->definition->loc));
      }
      Report("Cannot reference Input Object \"" + Name(target->name) +
                 "\" within itself through a series of non-null fields: \"" + names + "\".",
             std::move(where));
    }
    path.pop_back();
  }
  // Takes the finished type off the current path. If A has two fields of type B!, the second must
  // not take B for an ancestor and report a cycle that is not there.
  path_index.erase(&type);
}

}  // namespace platform::graphql
