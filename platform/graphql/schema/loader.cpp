/*
 * Turns SDL texts into one linked Schema in passes that must run in the order Load gives them. The
 * documents are parsed and their definitions sorted by kind; then bare types and directives are
 * created, extensions attached, and members filled in with their references resolved by name.
 * Since the types exist before any reference is looked up, definitions may refer to each other in
 * any order and across sources. The passes share errors_, which Load looks at twice, and doc_of_,
 * which leads from a syntax node back to its document so that an error can name its source.
 */
#include "platform/graphql/schema/loader.hpp"

#include <algorithm>

#include "platform/graphql/language/parser.hpp"
#include "platform/graphql/language/printer.hpp"
#include "platform/graphql/language/suggest.hpp"
#include "platform/graphql/schema/schema_builder.hpp"
#include "platform/graphql/input_value/from_ast.hpp"

namespace platform::graphql {
namespace {

// A type definition and its extension are parsed into the same node kind, so this mapping serves
// both: CreateTypes uses it to set a type's kind and ApplyExtensions to compare an extension with
// it.
TypeKind KindOf(ast::TypeDefinitionKind kind) {
  switch (kind) {
    case ast::TypeDefinitionKind::kScalar:
      return TypeKind::kScalar;
    case ast::TypeDefinitionKind::kObject:
      return TypeKind::kObject;
    case ast::TypeDefinitionKind::kInterface:
      return TypeKind::kInterface;
    case ast::TypeDefinitionKind::kUnion:
      return TypeKind::kUnion;
    case ast::TypeDefinitionKind::kEnum:
      return TypeKind::kEnum;
    case ast::TypeDefinitionKind::kInputObject:
      return TypeKind::kInputObject;
  }
  // Reached only by a value outside the cases above; it gives the function a result on every path.
  return TypeKind::kScalar;
}

// The word goes after "non-" in the error for an extension of the wrong kind, so "extend enum
// Query" on an object type reads: Cannot extend non-enum type "Query".
std::string_view ExtensionWord(TypeKind kind) {
  switch (kind) {
    case TypeKind::kScalar:
      return "scalar";
    case TypeKind::kObject:
      return "object";
    case TypeKind::kInterface:
      return "interface";
    case TypeKind::kUnion:
      return "union";
    case TypeKind::kEnum:
      return "enum";
    case TypeKind::kInputObject:
      return "input object";
  }
  return "object";
}

// CheckDirectiveUses passes in the kind of the part that carries the directive, not of the
// finished type, so a redefinition of another kind is checked against its own location.
DirectiveLocation LocationOf(TypeKind kind) {
  switch (kind) {
    case TypeKind::kScalar:
      return DirectiveLocation::kScalar;
    case TypeKind::kObject:
      return DirectiveLocation::kObject;
    case TypeKind::kInterface:
      return DirectiveLocation::kInterface;
    case TypeKind::kUnion:
      return DirectiveLocation::kUnion;
    case TypeKind::kEnum:
      return DirectiveLocation::kEnum;
    case TypeKind::kInputObject:
      return DirectiveLocation::kInputObject;
  }
  return DirectiveLocation::kObject;
}

// No description gives nullopt, while an empty one gives an empty string, so the two stay distinct
// in the schema.
std::optional<std::string_view> DescriptionOf(const ast::Value* description) {
  if (description == nullptr) return std::nullopt;
  return description->text;
}

}  // namespace

// Gives null for a node that no pass has recorded. Collect records the definitions and FillType,
// BuildInputValue and ResolveRef the nodes below them, so a pass that asks for a member's document
// has to come after those.
const ast::Document* SchemaBuilder::DocOf(const void* node) const {
  auto it = doc_of_.find(node);
  return it == doc_of_.end() ? nullptr : it->second;
}

void SchemaBuilder::Report(std::string message, std::vector<At> where) {
  GraphQLError error(std::move(message));
  for (const auto& at : where) {
    // An error has one source name but may have several places, and the first place with a named
    // document supplies it. A user's "scalar String" at 2:8 clashing with the prelude's at 9:8 is
    // thus reported as prelude.graphql:9:8,2:8.
    if (error.source_name.empty() && at.doc != nullptr) error.source_name = at.doc->source().name;
    error.locations.push_back(at.loc.position());
  }
  errors_.push_back(std::move(error));
}

// Works for one load per builder: on success schema_ is moved out and on failure errors_ is, so
// neither is fit for a second call.
Outcome<std::shared_ptr<const Schema>> SchemaBuilder::Load(std::vector<SchemaSource> sources) {
  schema_ = std::make_unique<Schema>();
  // The prelude is put in front so that its types come first in the type list and win over a
  // user's type of the same name, which is then the one reported as the repeat.
  sources.insert(sources.begin(), SchemaSource{std::string(kPreludeName), std::string(PreludeText()), true});
  for (auto& source : sources) {
    // A syntax error returns from here at once, before later sources are parsed, and so it does
    // not mix with the errors gathered in errors_.
    KUV_TRY(auto parsed, Parse(Source{std::move(source.name), std::move(source.body)}));
    if (source.built_in) built_in_docs_.insert(parsed.get());
    // Taken before the push, so the number is the position the document is about to get. Before
    // compares these numbers to order places in different sources.
    doc_index_[parsed.get()] = schema_->documents_.size();
    schema_->documents_.push_back(std::move(parsed));
  }
  Collect();
  CreateTypes();
  ApplyExtensions();
  // Directives first: reading @deprecated on a field needs its default reason.
  for (auto& directive : schema_->owned_directives_) FillDirective(*directive);
  // Needs the extensions attached already, because FillType walks the definition and its
  // extensions together. CheckDirectiveUses in turn reads the fields, arguments and enum values
  // filled in here.
  for (auto& type : schema_->owned_types_) FillType(*type);
  CheckDirectiveUses();
  SetRootTypes();
  // The first checkpoint. Validate works on a schema whose names have all been resolved, so a
  // misspelt type gives one error here and no further ones that merely follow from it.
  if (!errors_.empty()) return std::move(errors_);
  LinkPossibleTypes();
  Validate();
  if (!errors_.empty()) return std::move(errors_);
  // Added only after Validate, which rejects names beginning with "__" such as those of these
  // fields.
  KUV_TRY(auto meta, Parse(Source{"meta fields", std::string(MetaFieldsText())}));
  AddMetaFields(std::move(meta));
  // Must stay last: the index holds positions in the field lists, and AddMetaFields has just made
  // the query type's list longer.
  IndexTypes();
  return std::shared_ptr<const Schema>(std::move(schema_));
}

// Sorts the definitions of all documents into lists, each in source order, and records the
// document of each. Nothing is looked up by name yet, which lets the later passes ignore where a
// definition stood.
void SchemaBuilder::Collect() {
  for (const auto& doc : schema_->documents_) {
    for (const auto* definition : doc->definitions()) {
      doc_of_[definition] = doc.get();
      switch (definition->kind) {
        // Reported and left out of the lists, while the rest of the document is still collected
        // and checked.
        case ast::DefinitionKind::kOperation:
        case ast::DefinitionKind::kFragment:
          Report("Operations and fragments cannot be defined in a schema.",
                 {AtNode(definition, definition->loc)});
          break;
        case ast::DefinitionKind::kSchema: {
          const auto* schema = definition->As<ast::SchemaDefinition>();
          (schema->extension ? schema_extensions_ : schema_definitions_).push_back(schema);
          break;
        }
        case ast::DefinitionKind::kType: {
          const auto* type = definition->As<ast::TypeDefinition>();
          (type->extension ? type_extensions_ : type_definitions_).push_back(type);
          break;
        }
        case ast::DefinitionKind::kDirective:
          directive_definitions_.push_back(definition->As<ast::DirectiveDefinition>());
          break;
      }
    }
  }
  // Starts at 1 because the first definition is the one kept. Three schema definitions give two
  // errors, one at the second and one at the third.
  for (size_t i = 1; i < schema_definitions_.size(); ++i) {
    Report("Must provide only one schema definition.",
           {AtNode(schema_definitions_[i], schema_definitions_[i]->loc)});
  }
}

// Makes each type with its kind, name and directives only. Members wait for FillType, since they
// may name types that come later in this loop.
void SchemaBuilder::CreateTypes() {
  for (const auto* definition : type_definitions_) {
    const std::string_view name = definition->name.value;
    if (auto it = types_.find(name); it != types_.end()) {
      Report("There can be only one type named \"" + std::string(name) + "\".",
             {AtNode(it->second->definition, it->second->definition->name.loc),
              AtNode(definition, definition->name.loc)});
      // The first definition stays the type. The repeat is kept only so that its directives are
      // counted with the type's own in CheckDirectiveUses; its fields are not merged.
      redefinitions_[name].push_back(definition);
      continue;
    }
    auto type = std::make_unique<Type>();
    type->kind = KindOf(definition->type_kind);
    type->name = name;
    type->description = DescriptionOf(definition->description);
    type->built_in = IsBuiltIn(definition);
    type->definition = definition;
    // These point into the syntax tree, which lives as long as the schema because the schema holds
    // the parsed documents.
    for (const auto& directive : definition->directives) type->directives.push_back(&directive);
    types_.emplace(name, type.get());
    schema_->types_by_name_.emplace(name, type.get());
    schema_->type_list_.push_back(type.get());
    // Ownership is handed over last. Moving the owning pointer leaves the Type where it is, so the
    // plain pointers stored just above stay valid.
    schema_->owned_types_.push_back(std::move(type));
  }
  for (const auto* definition : directive_definitions_) {
    const std::string_view name = definition->name.value;
    // The lookup sees the directives added by earlier rounds of this loop, so a second @d finds
    // the first and is dropped after the report.
    if (const auto* existing = schema_->FindDirective(name)) {
      Report("There can be only one directive named \"@" + std::string(name) + "\".",
             {AtNode(existing->definition, existing->definition->name.loc),
              AtNode(definition, definition->name.loc)});
      continue;
    }
    auto directive = std::make_unique<DirectiveDefinition>();
    directive->name = name;
    directive->description = DescriptionOf(definition->description);
    directive->repeatable = definition->repeatable;
    directive->built_in = IsBuiltIn(definition);
    directive->definition = definition;
    for (const auto& location : definition->locations) {
      directive->locations.push_back(*DirectiveLocationFromName(location.value));
    }
    schema_->directives_by_name_.emplace(name, directive.get());
    schema_->directive_list_.push_back(directive.get());
    schema_->owned_directives_.push_back(std::move(directive));
  }
}

// Runs once all types exist, so an extension may stand before its definition or in an earlier
// source. One that fails here is not attached, and its members are therefore not filled in or
// checked.
void SchemaBuilder::ApplyExtensions() {
  std::vector<std::string_view> names;
  // Candidates for the suggestion in the error below, prelude types included: "extend type Querx"
  // is answered with: Did you mean "Query"?
  for (const auto* type : schema_->type_list_) names.push_back(type->name);
  for (const auto* extension : type_extensions_) {
    const std::string_view name = extension->name.value;
    auto it = types_.find(name);
    if (it == types_.end()) {
      Report("Cannot extend type \"" + std::string(name) + "\" because it is not defined." +
                 DidYouMean(SuggestionList(name, names)),
             {AtNode(extension, extension->name.loc)});
      continue;
    }
    Type& type = *it->second;
    if (type.kind != KindOf(extension->type_kind)) {
      // The definition is pointed at only in the extension's own text (not in the prelude's, say).
      std::vector<At> where;
      if (DocOf(type.definition) == DocOf(extension))
        where.push_back(AtNode(type.definition, type.definition->loc));
      where.push_back(AtNode(extension, extension->loc));
      Report("Cannot extend non-" + std::string(ExtensionWord(KindOf(extension->type_kind))) + " type \"" +
                 std::string(name) + "\".",
             std::move(where));
      continue;
    }
    // Extensions and their directives keep the order of the sources, after those of the
    // definition, even if the extension was written first. PartsInTextOrder sorts anew where the
    // text order matters.
    type.extensions.push_back(extension);
    for (const auto& directive : extension->directives) type.directives.push_back(&directive);
  }
}

// Looks up the type inside any list and non-null wrappers, so [User!]! is found as User, and keeps
// the whole node in the result so that the wrappers are not lost. An unknown name is reported here
// and gives a reference whose named type is null, which callers that collect types must test for.
TypeRef SchemaBuilder::ResolveRef(const ast::Type* node, const ast::Document* doc) {
  // Recorded before the lookup so that later errors about this reference can find their source.
  doc_of_[node] = doc;
  const ast::Name& name = node->NamedType();
  auto it = types_.find(name.value);
  if (it == types_.end()) {
    std::vector<std::string_view> names;
    for (const auto* type : schema_->type_list_) names.push_back(type->name);
    Report(
        "Unknown type \"" + std::string(name.value) + "\"." + DidYouMean(SuggestionList(name.value, names)),
        {{doc, name.loc}});
    return {node, nullptr};
  }
  return {node, it->second};
}

// Has three results: the text; nothing with is_null set, for an explicit null; and nothing with
// is_null clear, for an argument that is missing without a string default or has a value of
// another kind. Only the last of these, the wrong kind, is reported here.
std::optional<std::string_view> SchemaBuilder::StringArgument(const ast::Directive& directive,
                                                              std::string_view name, const ast::Document* doc,
                                                              bool& is_null) {
  is_null = false;
  const ast::Argument* argument = directive.FindArgument(name);
  if (argument == nullptr) {
    // A missing argument takes the default from the directive's own definition, so a bare
    // @deprecated gets "No longer supported". This works only after FillDirective has built that
    // definition's arguments.
    const DirectiveDefinition* definition = schema_->FindDirective(directive.name.value);
    const InputValue* parameter = definition ? definition->FindArgument(name) : nullptr;
    if (parameter != nullptr && parameter->default_literal != nullptr &&
        parameter->default_literal->kind == ast::ValueKind::kString) {
      return parameter->default_literal->text;
    }
    return std::nullopt;
  }
  if (argument->value->kind == ast::ValueKind::kString) return argument->value->text;
  if (argument->value->kind == ast::ValueKind::kNull) {
    is_null = true;
    return std::nullopt;
  }
  // A literal such as 1 for a string argument ends up here and is printed back in the message:
  // Argument "reason" has invalid value 1.
  Report("Argument \"" + std::string(name) + "\" has invalid value " + Print(*argument->value) + ".",
         {{doc, argument->value->loc}});
  return std::nullopt;
}

// Only the first @deprecated is read, hence the return inside the loop; a second one is left for
// CheckDirectiveList to report. Without the directive both outputs keep what the caller put in
// them.
void SchemaBuilder::ReadDeprecation(std::span<const ast::Directive> directives, const ast::Document* doc,
                                    bool& deprecated, std::string_view& reason) {
  for (const auto& directive : directives) {
    if (directive.name.value != "deprecated") continue;
    bool is_null = false;
    auto text = StringArgument(directive, "reason", doc, is_null);
    // A null reason leaves the element as it is, like an absent directive.
    deprecated = !is_null;
    // Empty for a null reason, and also for one of the wrong kind, which has been reported by
    // then.
    reason = text.value_or(std::string_view());
    return;
  }
}

// Serves field arguments, directive arguments and input fields alike. It recurses into nothing:
// the type is only a reference, so an input type may refer to itself.
InputValue SchemaBuilder::BuildInputValue(const ast::InputValueDefinition& definition,
                                          const ast::Document* doc) {
  doc_of_[&definition] = doc;
  InputValue value;
  value.name = definition.name.value;
  value.description = DescriptionOf(definition.description);
  value.type = ResolveRef(definition.type, doc);
  // The default is kept in two forms, as written for the checks that need places in the text, and
  // converted to a value below. Without a default the literal is null and no conversion is made.
  value.default_literal = definition.default_value;
  if (definition.default_value != nullptr) value.default_value = ValueFromAst(*definition.default_value);
  value.directives = definition.directives;
  value.definition = &definition;
  ReadDeprecation(definition.directives, doc, value.deprecated, value.deprecation_reason);
  return value;
}

// The first pass groups the definitions by name and builds only the first of each; the second
// reports the groups with more than one. The parent name, "Query.a" or "@d", is used for the
// message alone.
std::vector<InputValue> SchemaBuilder::BuildArguments(std::span<const ast::InputValueDefinition> definitions,
                                                      const ast::Document* doc,
                                                      const std::string& parent_name) {
  std::vector<InputValue> values;
  std::unordered_map<std::string_view, std::vector<const ast::InputValueDefinition*>> seen;
  for (const auto& definition : definitions) {
    auto& group = seen[definition.name.value];
    group.push_back(&definition);
    if (group.size() == 1) values.push_back(BuildInputValue(definition, doc));
  }
  // Every name given more than once is one error naming all its places.
  for (const auto& definition : definitions) {
    auto it = seen.find(definition.name.value);
    if (it == seen.end() || it->second.size() < 2) continue;
    std::vector<At> where;
    for (const auto* d : it->second) where.push_back({doc, d->name.loc});
    Report("Argument \"" + parent_name + "(" + std::string(definition.name.value) +
               ":)\" can only be defined once.",
           std::move(where));
    // Removing the group makes one error per name. For a(x, y, x) the first x reports both places,
    // and the last x then finds no group and is skipped.
    seen.erase(it);
  }
  return values;
}

// Orders places by document first and by offset within the document second, so everything in an
// earlier source comes before everything in a later one.
bool SchemaBuilder::Before(const At& a, const At& b) const {
  const auto index = [&](const ast::Document* doc) {
    auto it = doc_index_.find(doc);
    // A place without a known document sorts behind all others.
    return it == doc_index_.end() ? SIZE_MAX : it->second;
  };
  const size_t x = index(a.doc);
  const size_t y = index(b.doc);
  return x != y ? x < y : a.loc.start < b.loc.start;
}

// The definition, its extensions and, on request, its redefinitions, sorted as they stand in the
// sources. Error messages rely on this order to name the earlier place first, for instance when
// "extend input I" is written before "input I".
std::vector<const ast::TypeDefinition*> SchemaBuilder::PartsInTextOrder(const Type& type,
                                                                        bool redefinitions) const {
  std::vector<const ast::TypeDefinition*> parts = {type.definition};
  parts.insert(parts.end(), type.extensions.begin(), type.extensions.end());
  if (redefinitions) {
    if (auto it = redefinitions_.find(type.name); it != redefinitions_.end())
      parts.insert(parts.end(), it->second.begin(), it->second.end());
  }
  std::stable_sort(parts.begin(), parts.end(), [&](const auto* a, const auto* b) {
    return Before(AtNode(a, a->loc), AtNode(b, b->loc));
  });
  return parts;
}

// A field (value, input field) given again in the definition or an extension: each later one in the text
// beside the first.
void SchemaBuilder::ReportRepeatedMembers(const Type& type) {
  std::unordered_map<std::string_view, At> first;
  auto check = [&](const ast::Name& name, const ast::Document* doc, std::string_view what) {
    // The entry keeps the first place, so three fields named a give two errors, first with second
    // and first with third, rather than one for each neighbouring pair.
    auto [it, inserted] = first.try_emplace(name.value, At{doc, name.loc});
    if (!inserted) {
      Report(std::string(what) + " \"" + std::string(type.name) + "." + std::string(name.value) +
                 "\" can only be defined once.",
             {it->second, {doc, name.loc}});
    }
  };
  // Redefinitions are left out, since a second type of the same name is already an error and its
  // fields do not belong to this type.
  for (const auto* part : PartsInTextOrder(type, false)) {
    const ast::Document* doc = DocOf(part);
    for (const auto& definition : part->fields) check(definition.name, doc, "Field");
    for (const auto& definition : part->values) check(definition.name, doc, "Enum value");
    for (const auto& definition : part->input_fields) check(definition.name, doc, "Field");
  }
}

// Walks the definition first and then the extensions, whatever their order in the text, so an
// extension's fields follow the type's own. Repeats are reported up front by
// ReportRepeatedMembers, which lets the loops below skip them silently.
void SchemaBuilder::FillType(Type& type) {
  std::vector<const ast::TypeDefinition*> parts = {type.definition};
  parts.insert(parts.end(), type.extensions.begin(), type.extensions.end());
  const std::string type_name(type.name);
  ReportRepeatedMembers(type);
  // The first of a repeated name (in the definition, then the extensions) is kept.
  std::unordered_set<std::string_view> names;  // fields, values or input fields seen
  for (const auto* part : parts) {
    const ast::Document* doc = DocOf(part);
    // The same directive nodes are listed in type.directives, and the loop at the end asks for
    // their documents.
    for (const auto& directive : part->directives) doc_of_[&directive] = doc;
    for (const auto* interface : part->interfaces) {
      TypeRef ref = ResolveRef(interface, doc);
      // Unknown interfaces and union members are already reported by ResolveRef and are skipped,
      // so these lists hold no null pointers.
      if (ref.named() != nullptr) type.interfaces.push_back(ref.named());
    }
    for (const auto* member : part->members) {
      TypeRef ref = ResolveRef(member, doc);
      // For a union the possible types are its members as written. For an interface they stay
      // empty until LinkPossibleTypes finds the objects that implement it.
      if (ref.named() != nullptr) type.possible_types.push_back(ref.named());
    }
    for (const auto& definition : part->fields) {
      doc_of_[&definition] = doc;
      if (!names.insert(definition.name.value).second) continue;
      // The name is recorded as a node of its own because errors may point at the name instead of
      // the whole definition.
      doc_of_[&definition.name] = doc;
      Field field;
      field.name = definition.name.value;
      field.description = DescriptionOf(definition.description);
      // The first argument in an error is named through this prefix, as in "Query.a(x:)".
      field.arguments = BuildArguments(definition.arguments, doc, type_name + "." + std::string(field.name));
      field.type = ResolveRef(definition.type, doc);
      field.directives = definition.directives;
      field.definition = &definition;
      ReadDeprecation(definition.directives, doc, field.deprecated, field.deprecation_reason);
      type.fields.push_back(std::move(field));
    }
    for (const auto& definition : part->values) {
      doc_of_[&definition] = doc;
      if (!names.insert(definition.name.value).second) continue;
      doc_of_[&definition.name] = doc;
      EnumValue value;
      value.name = definition.name.value;
      value.description = DescriptionOf(definition.description);
      value.directives = definition.directives;
      value.definition = &definition;
      ReadDeprecation(definition.directives, doc, value.deprecated, value.deprecation_reason);
      type.enum_values.push_back(value);
    }
    for (const auto& definition : part->input_fields) {
      if (!names.insert(definition.name.value).second) continue;
      doc_of_[&definition.name] = doc;
      type.input_fields.push_back(BuildInputValue(definition, doc));
    }
  }
  // The list covers the extensions too, so "extend input I @oneOf" marks the whole type.
  for (const auto* directive : type.directives) {
    const ast::Document* doc = DocOf(directive);
    // On a type of another kind the directive has no effect here; CheckDirectiveUses reports it as
    // misplaced.
    if (directive->name.value == "oneOf" && type.kind == TypeKind::kInputObject) type.is_one_of = true;
    if (directive->name.value == "specifiedBy" && type.kind == TypeKind::kScalar) {
      bool is_null = false;
      // A null url and a missing one both leave the value unset, so is_null is not looked at
      // afterwards.
      type.specified_by_url = StringArgument(*directive, "url", doc, is_null);
    }
  }
}

// Fills in the arguments with their types and defaults. It needs CreateTypes to have run, since an
// argument's type is resolved by name.
void SchemaBuilder::FillDirective(DirectiveDefinition& directive) {
  const ast::Document* doc = DocOf(directive.definition);
  directive.arguments =
      BuildArguments(directive.definition->arguments, doc, "@" + std::string(directive.name));
}

// Goes down through lists and nested objects. Each object has its own set of names, so {b: {b: 1}}
// is accepted while {b: 1, b: 2} is reported. Null is let through so that an absent default can be
// passed in as it is.
void SchemaBuilder::CheckUniqueInputFields(const ast::Value* value, const ast::Document* doc) {
  if (value == nullptr) return;
  if (value->kind == ast::ValueKind::kList) {
    for (const auto* item : value->items) CheckUniqueInputFields(item, doc);
  } else if (value->kind == ast::ValueKind::kObject) {
    std::unordered_map<std::string_view, const ast::Name*> seen;
    for (const auto& field : value->fields) {
      auto [it, inserted] = seen.emplace(field.name.value, &field.name);
      if (!inserted) {
        Report("There can be only one input field named \"" + std::string(field.name.value) + "\".",
               {{doc, it->second->loc}, {doc, field.name.loc}});
      }
      // Done for a repeated field as well, so that errors inside its value are not hidden.
      CheckUniqueInputFields(field.value, doc);
    }
  }
}

// Takes all directives that count as one location, which is why callers gather the parts of a type
// or schema into one list before calling. A non-repeatable directive may occur once in the whole
// list.
void SchemaBuilder::CheckDirectiveList(const std::vector<DirectiveUse>& uses) {
  std::unordered_map<std::string_view, const DirectiveUse*> once;
  for (const auto& use : uses) {
    const ast::Directive& directive = *use.directive;
    const ast::Document* doc = use.doc;
    const DirectiveLocation location = use.location;
    const std::string name(directive.name.value);
    const DirectiveDefinition* definition = schema_->FindDirective(name);
    if (definition == nullptr) {
      Report("Unknown directive \"@" + name + "\".", {{doc, directive.loc}});
      // Without a definition there is nothing to check the arguments against.
      continue;
    }
    // A misplaced directive is still checked further: @oneOf twice on an object type gives two
    // errors for the location and one for the repetition.
    if (!definition->HasLocation(location)) {
      Report("Directive \"@" + name + "\" may not be used on " +
                 std::string(DirectiveLocationName(location)) + ".",
             {{doc, directive.loc}});
    }
    if (!definition->repeatable) {
      // Pointers into the list are kept here, which is sound because the list does not change
      // during the loop.
      auto [it, inserted] = once.emplace(directive.name.value, &use);
      if (!inserted) {
        Report("The directive \"@" + name + "\" can only be used once at this location.",
               {{it->second->doc, it->second->directive->loc}, {doc, directive.loc}});
      }
    }
    std::unordered_map<std::string_view, std::vector<const ast::Argument*>> given;
    for (const auto& argument : directive.arguments) given[argument.name.value].push_back(&argument);
    for (const auto& argument : directive.arguments) {
      auto it = given.find(argument.name.value);
      if (it != given.end() && it->second.size() > 1) {
        std::vector<At> where;
        for (const auto* a : it->second) where.push_back({doc, a->name.loc});
        Report("There can be only one argument named \"" + std::string(argument.name.value) + "\".",
               std::move(where));
        // Cuts the group to one entry so that the second occurrence does not report it again. The
        // entry itself must stay, because the check for required arguments below looks the name
        // up.
        it->second.resize(1);
      }
      if (definition->FindArgument(argument.name.value) == nullptr) {
        std::vector<std::string_view> names;
        for (const auto& parameter : definition->arguments) names.push_back(parameter.name);
        Report("Unknown argument \"" + std::string(argument.name.value) + "\" on directive \"@" + name +
                   "\"." + DidYouMean(SuggestionList(argument.name.value, names)),
               {{doc, argument.loc}});
      }
      CheckUniqueInputFields(argument.value, doc);
    }
    for (const auto& parameter : definition->arguments) {
      // Only the presence of the name counts here; the kind of the value is not looked at.
      if (parameter.required() && !given.contains(parameter.name)) {
        Report("Directive \"@" + name + "\" argument \"" + std::string(parameter.name) + "\" of type \"" +
                   parameter.type.ToString() + "\" is required, but it was not provided.",
               {{doc, directive.loc}});
      }
    }
  }
}

// Gathers the directives of each location and hands them to CheckDirectiveList: schema, types,
// fields, arguments, enum values, input fields. Prelude types pass through the same checks. It
// needs FillDirective and FillType done, as it reads the arguments and members they built.
void SchemaBuilder::CheckDirectiveUses() {
  using Uses = std::vector<DirectiveUse>;
  // Takes a list by value and returns it with the new uses appended, so a caller can start from
  // nothing or move its list in again for each part.
  auto uses_of = [](std::span<const ast::Directive> directives, const ast::Document* doc,
                    DirectiveLocation location, Uses uses = {}) {
    for (const auto& directive : directives) uses.push_back({&directive, doc, location});
    return uses;
  };
  auto check_inputs = [&](const std::vector<InputValue>& values, DirectiveLocation location) {
    for (const auto& value : values) {
      const ast::Document* doc = DocOf(value.definition);
      CheckDirectiveList(uses_of(value.directives, doc, location));
      CheckUniqueInputFields(value.default_literal, doc);
    }
  };
  // The schema's and a type's directives count together over its definitions and extensions, in the
  // order of the text (a type's over its redefinitions too).
  std::vector<const ast::SchemaDefinition*> schemas = schema_definitions_;
  schemas.insert(schemas.end(), schema_extensions_.begin(), schema_extensions_.end());
  std::stable_sort(schemas.begin(), schemas.end(), [&](const auto* a, const auto* b) {
    return Before(AtNode(a, a->loc), AtNode(b, b->loc));
  });
  Uses schema_uses;
  for (const auto* schema : schemas)
    schema_uses =
        uses_of(schema->directives, DocOf(schema), DirectiveLocation::kSchema, std::move(schema_uses));
  CheckDirectiveList(schema_uses);
  for (const auto* type : schema_->type_list_) {
    Uses type_uses;
    // For "extend type T @d type T @d { ... } type T @d @d { ... }" this makes one list of four
    // uses, so the last three are each reported against the first.
    for (const auto* part : PartsInTextOrder(*type, true)) {
      type_uses =
          uses_of(part->directives, DocOf(part), LocationOf(KindOf(part->type_kind)), std::move(type_uses));
    }
    CheckDirectiveList(type_uses);
    // Only the kept fields are in this list, so directives on a repeated field are not examined.
    for (const auto& field : type->fields) {
      CheckDirectiveList(
          uses_of(field.directives, DocOf(field.definition), DirectiveLocation::kFieldDefinition));
      check_inputs(field.arguments, DirectiveLocation::kArgumentDefinition);
    }
    for (const auto& value : type->enum_values) {
      CheckDirectiveList(uses_of(value.directives, DocOf(value.definition), DirectiveLocation::kEnumValue));
    }
    check_inputs(type->input_fields, DirectiveLocation::kInputFieldDefinition);
  }
  for (const auto* directive : schema_->directive_list_) {
    check_inputs(directive->arguments, DirectiveLocation::kArgumentDefinition);
  }
}

// Takes the roots from the schema definition and its extensions, and falls back on the usual type
// names where there is no definition.
void SchemaBuilder::SetRootTypes() {
  std::vector<const ast::SchemaDefinition*> parts = schema_definitions_;
  // Further definitions were reported by Collect and must not set roots.
  if (!parts.empty()) parts.resize(1);
  parts.insert(parts.end(), schema_extensions_.begin(), schema_extensions_.end());
  // These arrays and the names below share one index, the numeric value of the operation kind, so
  // they depend on its order being query, mutation, subscription.
  const Type** roots[] = {&schema_->query_, &schema_->mutation_, &schema_->subscription_};
  const ast::OperationTypeDefinition* given[3] = {nullptr, nullptr, nullptr};
  for (const auto* part : parts) {
    const ast::Document* doc = DocOf(part);
    if (!part->extension) schema_->description_ = DescriptionOf(part->description);
    for (const auto& directive : part->directives) schema_->schema_directives_.push_back(&directive);
    for (const auto& operation : part->operation_types) {
      const auto index = static_cast<size_t>(operation.operation);
      doc_of_[&operation] = doc;
      if (given[index] != nullptr) {
        Report("There can be only one " + std::string(ast::OperationTypeName(operation.operation)) +
                   " type in schema.",
               {AtNode(given[index], given[index]->loc), {doc, operation.loc}});
        continue;
      }
      // Marked as given even if the type turns out to be unknown, so that the fallback by name
      // does not fill in a root the text has set otherwise.
      given[index] = &operation;
      *roots[index] = ResolveRef(operation.type, doc).named();
    }
  }
  if (schema_definitions_.empty()) {
    const std::string_view names[] = {"Query", "Mutation", "Subscription"};
    for (size_t i = 0; i < 3; ++i) {
      // Decided for each root separately. With only "extend schema { mutation: M }" the mutation
      // is M, while the query is still found by its name; a name with no type leaves the root
      // null.
      if (given[i] == nullptr) *roots[i] = schema_->FindType(names[i]);
    }
  }
}

// Fills in the reverse direction, from an interface or union to the types below it. It follows the
// order of creation, so an interface lists its objects in the order they were defined.
void SchemaBuilder::LinkPossibleTypes() {
  for (auto& owned : schema_->owned_types_) {
    Type& type = *owned;
    if (type.kind == TypeKind::kUnion) {
      for (const auto* member : type.possible_types) type.sub_types_.insert(member);
    }
    for (const auto* interface : type.interfaces) {
      // The stored interface pointers are const, so the type is looked up again by name to be
      // changed.
      Type& iface = *types_.at(interface->name);
      iface.sub_types_.insert(&type);
      // An interface that implements another is its sub type but not a possible type, since a
      // value at run time has an object type.
      if (type.kind == TypeKind::kObject) iface.possible_types.push_back(&type);
    }
  }
}

// Relies on the order of the fields in the parsed text: the first two go to the query type and the
// third becomes the schema's typename field. A change to that text must keep this order.
void SchemaBuilder::AddMetaFields(std::shared_ptr<const ast::Document> meta) {
  const auto* definition = meta->definitions()[0]->As<ast::TypeDefinition>();
  std::vector<Field> fields;
  for (const auto& field_definition : definition->fields) {
    Field field;
    field.name = field_definition.name.value;
    field.description = DescriptionOf(field_definition.description);
    // Resolved by the schema itself, not by ResolveRef, so nothing is recorded in doc_of_ and no
    // error is added.
    field.type = schema_->Resolve(*field_definition.type);
    field.definition = &field_definition;
    field.introspection = true;
    for (const auto& argument_definition : field_definition.arguments) {
      InputValue argument;
      argument.name = argument_definition.name.value;
      argument.type = schema_->Resolve(*argument_definition.type);
      argument.definition = &argument_definition;
      field.arguments.push_back(std::move(argument));
    }
    fields.push_back(std::move(field));
  }
  schema_->typename_field_ = std::make_unique<Field>(std::move(fields[2]));
  if (schema_->query_ != nullptr && schema_->query_->kind == TypeKind::kObject) {
    Type& query = *types_.at(schema_->query_->name);
    // Appended after the user's fields, so those keep their positions: a query type with four
    // fields gets these two at 4 and 5.
    query.fields.push_back(std::move(fields[0]));
    query.fields.push_back(std::move(fields[1]));
  }
  // The new fields point to nodes of this document, so the schema has to keep it alive with the
  // others.
  schema_->documents_.push_back(std::move(meta));
}

// Stores positions instead of pointers, so no members may be inserted, removed or reordered after
// this pass.
void SchemaBuilder::IndexTypes() {
  for (auto& owned : schema_->owned_types_) {
    Type& type = *owned;
    for (uint32_t i = 0; i < type.fields.size(); ++i) type.field_index_.emplace(type.fields[i].name, i);
    for (uint32_t i = 0; i < type.enum_values.size(); ++i)
      type.value_index_.emplace(type.enum_values[i].name, i);
    for (uint32_t i = 0; i < type.input_fields.size(); ++i)
      type.input_index_.emplace(type.input_fields[i].name, i);
  }
}

Outcome<std::shared_ptr<const Schema>> LoadSchema(std::vector<SchemaSource> sources) {
  return SchemaBuilder().Load(std::move(sources));
}

}  // namespace platform::graphql
