/*
 * Carries one schema load from its sources to a checked Schema. The building steps gather
 * definitions and extensions into the lists below and fill schema_. The rule methods then read the
 * filled types together with their syntax nodes, and hand what they find to Report instead of
 * stopping at the first problem. Errors find their document through DocOf, which is looked up by
 * node. The lists hold plain pointers, so the documents must stay alive while the builder works.
 */
#pragma once
// Internal to the loader: the state of one schema load, shared by building and the type-system rules.
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/graphql/language/error.hpp"
#include "platform/graphql/schema/loader.hpp"
#include "platform/graphql/schema/schema.hpp"

namespace platform::graphql {

std::string_view MetaFieldsText();

class SchemaBuilder {
 public:
  Outcome<std::shared_ptr<const Schema>> Load(std::vector<SchemaSource> sources);

 private:
  // A node to point an error at: its document and where it stands.
  struct At {
    // Not owned. Document and location travel together because one error may point into several
    // sources, such as a type's definition and an extension written elsewhere.
    const ast::Document* doc;
    ast::Location loc;
  };

  // Building (loader.cpp).
  void Collect();
  void CreateTypes();
  void ApplyExtensions();
  void FillType(Type& type);
  void FillDirective(DirectiveDefinition& directive);
  void CheckDirectiveUses();
  // A directive where it is used.
  struct DirectiveUse {
    const ast::Directive* directive;
    const ast::Document* doc;
    DirectiveLocation location;
  };
  void CheckDirectiveList(const std::vector<DirectiveUse>& uses);
  void CheckUniqueInputFields(const ast::Value* value, const ast::Document* doc);
  void SetRootTypes();
  void LinkPossibleTypes();
  void AddMetaFields(std::shared_ptr<const ast::Document> meta);
  void IndexTypes();

  TypeRef ResolveRef(const ast::Type* node, const ast::Document* doc);
  InputValue BuildInputValue(const ast::InputValueDefinition& definition, const ast::Document* doc);
  std::vector<InputValue> BuildArguments(std::span<const ast::InputValueDefinition> definitions,
                                         const ast::Document* doc, const std::string& parent_name);
  void ReadDeprecation(std::span<const ast::Directive> directives, const ast::Document* doc, bool& deprecated,
                       std::string_view& reason);
  std::optional<std::string_view> StringArgument(const ast::Directive& directive, std::string_view name,
                                                 const ast::Document* doc, bool& is_null);

  // The type-system rules (schema_rules.cpp).
  void Validate();
  void ValidateRootTypes();
  void ValidateDirectives();
  void ValidateName(std::string_view name, At at);
  void ValidateFields(const Type& type);
  void ValidateInterfaces(const Type& type);
  void ValidateImplementation(const Type& type, const Type& iface);
  void ValidateAncestors(const Type& type, const Type& iface);
  void ValidateUnion(const Type& type);
  void ValidateEnum(const Type& type);
  void ValidateInputObject(const Type& type);
  // visited spans the calls for all starting types, so a type is expanded once per load. path and
  // path_index describe the chain of fields being followed now, and are handed back as they were
  // received.
  void DetectInputCycles(const Type& type, std::unordered_set<const Type*>& visited,
                         std::vector<const InputValue*>& path,
                         std::unordered_map<const Type*, size_t>& path_index);

  // A type's definition and extensions (and its redefinitions, if asked), in the order of the text.
  std::vector<const ast::TypeDefinition*> PartsInTextOrder(const Type& type, bool redefinitions) const;
  void ReportRepeatedMembers(const Type& type);
  [[nodiscard]] bool Before(const At& a, const At& b) const;
  // Where a type and its extensions stand, for "must define one or more" errors.
  std::vector<At> TypeNodes(const Type& type) const;
  std::vector<At> ImplementsNodes(const Type& type, std::string_view iface) const;
  std::vector<At> MemberNodes(const Type& type, std::string_view member) const;
  const ast::Document* DocOf(const void* node) const;
  // The node serves only to find the document; loc may be that of something inside it.
  // ValidateRootTypes, for one, passes a schema definition with the location of a type named in
  // it.
  At AtNode(const void* node, ast::Location loc) const { return {DocOf(node), loc}; }
  // Decided by the document a node came from, not by a flag on the type.
  bool IsBuiltIn(const void* node) const { return built_in_docs_.contains(DocOf(node)); }
  void Report(std::string message, std::vector<At> where);

  std::unique_ptr<Schema> schema_;
  std::vector<GraphQLError> errors_;
  std::unordered_map<const void*, const ast::Document*> doc_of_;
  std::unordered_set<const ast::Document*> built_in_docs_;
  std::unordered_map<const ast::Document*, size_t> doc_index_;  // the order of the sources

  std::vector<const ast::SchemaDefinition*> schema_definitions_;
  std::vector<const ast::SchemaDefinition*> schema_extensions_;
  std::vector<const ast::TypeDefinition*> type_definitions_;
  std::vector<const ast::TypeDefinition*> type_extensions_;
  std::vector<const ast::DirectiveDefinition*> directive_definitions_;
  // The keys are views that own no text, so the names they point at must outlive the map. The same
  // holds for redefinitions_.
  std::unordered_map<std::string_view, Type*> types_;
  std::unordered_map<std::string_view, std::vector<const ast::TypeDefinition*>> redefinitions_;
};

}  // namespace platform::graphql
