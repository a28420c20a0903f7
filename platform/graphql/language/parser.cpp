/*
 * Turns GraphQL source text into a syntax tree held in a Document, covering operations, fragments
 * and type system definitions. Parse creates the document and runs a DocumentBuilder over it,
 * which pulls tokens from the lexer and picks a parse method by the current token or, after a
 * description or "extend", the one behind it. Nodes, lists and decoded strings go into the
 * document's arena, so the tree lives and dies with the document. Methods take a copy of their
 * first token, consume their tokens and then compute their location. Lexer and parser failures
 * meet in failed_ and error_, where the first one wins.
 */
#include "platform/graphql/language/parser.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/graphql/language/directive_location.hpp"
#include "platform/graphql/language/lexer.hpp"

namespace platform::graphql {
namespace ast {

std::string_view OperationTypeName(OperationType operation) {
  switch (operation) {
    case OperationType::kQuery:
      return "query";
    case OperationType::kMutation:
      return "mutation";
    case OperationType::kSubscription:
      return "subscription";
  }
  // Reached only for a value outside the enumerators.
  return "query";
}

// The size is read from source_, as the parameter has been moved from; source_ must therefore be
// declared before arena_. A body of 500 bytes passes 500 * 2 + 1024 = 2024.
Document::Document(Source source) : source_(std::move(source)), arena_(source_.body.size() * 2 + 1024) {}

// The result points into the document's arena and is null for an unknown name.
const FragmentDefinition* Document::FindFragment(std::string_view name) const {
  auto it = fragments_.find(name);
  return it == fragments_.end() ? nullptr : it->second;
}

// Recursive descent over the token stream. A failure is recorded once and turns the current token into
// the end of the input, so every loop winds down without exceptions; the half-built tree is dropped.
class DocumentBuilder {
 public:
  // The lexer writes decoded strings into the same arena as the nodes, so token values can be
  // stored in the tree without a copy.
  DocumentBuilder(Document& doc, const ParseOptions& options)
      : doc_(doc), lexer_(doc.source_.body, doc.source_.name, doc.arena_), max_depth_(options.max_depth) {}

  std::optional<GraphQLError> Run() {
    Advance();
    std::vector<const Definition*> definitions;
    std::vector<const OperationDefinition*> operations;
    // The body runs before the end is tested, so a document needs at least one definition: an
    // empty text fails with "Unexpected <EOF>".
    do {
      const Definition* definition = ParseDefinition();
      // A failed parse may return null or a half-built node, so this must come before the node is
      // used.
      if (failed_) break;
      definitions.push_back(definition);
      if (const auto* operation = definition->As<OperationDefinition>()) operations.push_back(operation);
      if (const auto* fragment = definition->As<FragmentDefinition>()) {
        doc_.fragments_.emplace(fragment->name.value, fragment);
      }
    } while (!failed_ && !ExpectOptional(TokenKind::kEndOfFile));
    if (failed_) return error_;
    // The lists are handed over only after the last definition has parsed.
    doc_.definitions_ = Keep(definitions);
    doc_.operations_ = Keep(operations);
    return std::nullopt;
  }

 private:
  // ---- Plumbing ----

  template <class T>
  T* New() {
    // Nodes must hold views, spans and pointers rather than strings or vectors, whose memory would
    // never be released.
    static_assert(std::is_trivially_destructible_v<T>, "arena nodes are never destroyed");
    return new (doc_.arena_.allocate(sizeof(T), alignof(T))) T();
  }

  // Lists grow in a vector and are copied once at their final length, so the arena gets no
  // outgrown buffers. An empty list takes no memory.
  template <class T>
  std::span<const T> Keep(const std::vector<T>& items) {
    if (items.empty()) return {};
    static_assert(std::is_trivially_destructible_v<T>, "arena nodes are never destroyed");
    T* p = static_cast<T*>(doc_.arena_.allocate(sizeof(T) * items.size(), alignof(T)));
    // The arena memory is raw and holds no objects yet, so the items are constructed there rather
    // than assigned.
    std::uninitialized_copy(items.begin(), items.end(), p);
    return {p, items.size()};
  }

  void Advance() {
    // Must come before token_ is replaced: Loc uses this as the end of the node being finished.
    last_end_ = token_.end;
    if (lookahead_) {
      token_ = *lookahead_;
      lookahead_.reset();
    } else {
      token_ = lexer_.Next();
    }
    CheckLexer();
  }

  // Reads one token ahead without consuming the current one. The reference is valid until the next
  // Advance or Fail, so callers copy it.
  const Token& Lookahead() {
    if (!lookahead_) {
      lookahead_ = lexer_.Next();
      CheckLexer();
    }
    return *lookahead_;
  }

  // Takes over a lexer error after each token read. An error met while looking ahead also ends the
  // current token, though that one was good.
  void CheckLexer() {
    if (lexer_.error() && !failed_) {
      failed_ = true;
      error_ = *lexer_.error();
      token_.kind = TokenKind::kEndOfFile;
    }
  }

  void Fail(const Token& at, std::string message) {
    // Only the first failure is kept; the mismatches that follow while the methods unwind are
    // consequences of it.
    if (failed_) return;
    failed_ = true;
    error_ = GraphQLError("Syntax Error: " + message, {{at.line, at.column}}, doc_.source_.name);
    token_.kind = TokenKind::kEndOfFile;
    lookahead_.reset();
  }

  // The message is built from the token before Fail changes the kind of the current one.
  void Unexpected(const Token& at) { Fail(at, "Unexpected " + TokenDescription(at) + "."); }
  void Unexpected() { Unexpected(token_); }

  // Call after the last token of the node is consumed. For "{ a }" at offset 0 the end is then 5,
  // without the blanks or comments that follow.
  Location Loc(const Token& start) const { return {start.start, last_end_, start.line, start.column}; }

  bool Peek(TokenKind kind) const { return token_.kind == kind; }

  // Returns the token that stood here even on failure, so callers can use the result without a
  // test.
  Token Expect(TokenKind kind) {
    const Token token = token_;
    if (token.kind == kind) {
      Advance();
    } else {
      Fail(token, "Expected " + TokenKindDescription(kind) + ", found " + TokenDescription(token) + ".");
    }
    return token;
  }

  bool ExpectOptional(TokenKind kind) {
    // After a failure token_ is made an end token, so without the first test asking for kEndOfFile
    // would succeed.
    if (failed_ || token_.kind != kind) return false;
    Advance();
    return true;
  }

  // Keywords are plain Name tokens, not reserved words, so a field may be called "type". The kind
  // is checked because a string can have the same value.
  bool IsKeyword(std::string_view word) const {
    return token_.kind == TokenKind::kName && token_.value == word;
  }

  void ExpectKeyword(std::string_view word) {
    if (IsKeyword(word)) {
      Advance();
    } else {
      Fail(token_, "Expected \"" + std::string(word) + "\", found " + TokenDescription(token_) + ".");
    }
  }

  bool ExpectOptionalKeyword(std::string_view word) {
    if (failed_ || !IsKeyword(word)) return false;
    Advance();
    return true;
  }

  // One level of selection sets, list or object values or list types.
  class Nesting {
   public:
    // Bounds the recursion and with it the call stack. With a maximum of 2, two open levels pass
    // and the third fails. Mixed kinds add up: a list value inside a selection set is level two.
    explicit Nesting(DocumentBuilder& p) : p_(p) {
      if (++p_.depth_ > p_.max_depth_) {
        p_.Fail(p_.token_,
                "Document exceeds the maximum nesting depth of " + std::to_string(p_.max_depth_) + ".");
      }
    }
    // Runs on failure too, as the constructor counts before it checks, so the depth stays
    // balanced.
    ~Nesting() { --p_.depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    DocumentBuilder& p_;
  };

  // open item+ close
  template <class T, class F>
  std::span<const T> Many(TokenKind open, F item, TokenKind close) {
    std::vector<T> items;
    Expect(open);
    // At least one item is required: "{}" as a selection set fails because a name is expected
    // where the brace closes.
    do {
      if (failed_) break;
      items.push_back(item());
    } while (!failed_ && !ExpectOptional(close));
    return Keep(items);
  }

  // (open item+ close)?
  template <class T, class F>
  std::span<const T> OptionalMany(TokenKind open, F item, TokenKind close) {
    // Absent brackets give an empty list, but once opened the list needs an item, so "()" is still
    // an error.
    if (!Peek(open)) return {};
    return Many<T>(open, item, close);
  }

  // delimiter? item (delimiter item)*
  template <class T, class F>
  std::span<const T> DelimitedMany(TokenKind delimiter, F item) {
    std::vector<T> items;
    // Allows a leading delimiter, so "= | A | B" and "= A | B" give the same two members.
    ExpectOptional(delimiter);
    // One item is required, and a trailing delimiter fails because it asks for another.
    do {
      if (failed_) break;
      items.push_back(item());
    } while (!failed_ && ExpectOptional(delimiter));
    return Keep(items);
  }

  // ---- Names, values, types ----

  Name ParseName() {
    const Token token = Expect(TokenKind::kName);
    return Name{token.value, Loc(token)};
  }

  // The name with its location covering "$name"; name_loc, when given, gets the name's own.
  Name ParseVariableName(Location* name_loc = nullptr) {
    const Token start = token_;
    Expect(TokenKind::kDollar);
    Name name = ParseName();
    // Taken before loc is widened: for "$id" at offset 10 the name's own range is 11 to 13, and
    // the returned one 10 to 13.
    if (name_loc != nullptr) *name_loc = name.loc;
    name.loc = Loc(start);
    return name;
  }

  // is_const is passed down to list items and object fields, so a variable is refused at any depth
  // of a default value.
  const Value* ParseValue(bool is_const) {
    const Token start = token_;
    auto* value = New<Value>();
    switch (start.kind) {
      case TokenKind::kBracketL: {
        Nesting nesting(*this);
        value->kind = ValueKind::kList;
        // Written as a loop rather than with Many because "[]" is a valid value; the same goes for
        // "{}" below.
        std::vector<const Value*> items;
        Expect(TokenKind::kBracketL);
        while (!failed_ && !ExpectOptional(TokenKind::kBracketR)) items.push_back(ParseValue(is_const));
        value->items = Keep(items);
        break;
      }
      case TokenKind::kBraceL: {
        Nesting nesting(*this);
        value->kind = ValueKind::kObject;
        std::vector<ObjectField> fields;
        Expect(TokenKind::kBraceL);
        while (!failed_ && !ExpectOptional(TokenKind::kBraceR)) {
          const Token field_start = token_;
          ObjectField field;
          field.name = ParseName();
          Expect(TokenKind::kColon);
          field.value = ParseValue(is_const);
          field.loc = Loc(field_start);
          fields.push_back(field);
        }
        value->fields = Keep(fields);
        break;
      }
      case TokenKind::kInt:
      case TokenKind::kFloat:
        // The number stays as source text; no range is checked here.
        value->kind = start.kind == TokenKind::kInt ? ValueKind::kInt : ValueKind::kFloat;
        value->text = start.value;
        Advance();
        break;
      case TokenKind::kString:
      case TokenKind::kBlockString:
        value->kind = ValueKind::kString;
        value->block = start.kind == TokenKind::kBlockString;
        value->text = start.value;
        Advance();
        break;
      case TokenKind::kName:
        // These three words are ordinary names to the lexer and get their meaning here; any other
        // name is an enum value.
        if (start.value == "true" || start.value == "false") {
          value->kind = ValueKind::kBoolean;
          value->boolean = start.value == "true";
        } else if (start.value == "null") {
          value->kind = ValueKind::kNull;
        } else {
          value->kind = ValueKind::kEnum;
          value->text = start.value;
        }
        Advance();
        break;
      case TokenKind::kDollar:
        if (is_const) {
          // Steps past the dollar sign so that the message can contain the variable's name, while
          // the error is still placed at the sign. With no name behind it, the sign itself is
          // reported.
          Advance();
          if (Peek(TokenKind::kName)) {
            Fail(start, "Unexpected variable \"$" + std::string(token_.value) + "\" in constant value.");
          } else {
            Unexpected(start);
          }
          return value;
        }
        value->kind = ValueKind::kVariable;
        value->text = ParseVariableName().value;
        break;
      default:
        Unexpected();
        // No location is needed, since a failed document is dropped.
        return value;
    }
    value->loc = Loc(start);
    return value;
  }

  // The current token must already be a String or BlockString; the kind is not checked here, only
  // used to set block.
  const Value* ParseStringLiteral() {
    const Token start = token_;
    auto* value = New<Value>();
    value->kind = ValueKind::kString;
    value->block = start.kind == TokenKind::kBlockString;
    value->text = start.value;
    Advance();
    value->loc = Loc(start);
    return value;
  }

  // Builds from the inside out: "[Int!]!" gives non-null of list of non-null of Int. With the text
  // at offset 0, Int covers 1 to 4, its non-null 1 to 5, the list 0 to 6 and the whole 0 to 7.
  const Type* ParseTypeReference() {
    const Token start = token_;
    Type* type = New<Type>();
    if (Peek(TokenKind::kBracketL)) {
      Nesting nesting(*this);
      Advance();
      type->kind = Type::Kind::kList;
      // Advance loads a real token even after the depth check has failed, so without this test a
      // long run of "[" would keep recursing past the limit.
      type->of_type = failed_ ? nullptr : ParseTypeReference();
      Expect(TokenKind::kBracketR);
    } else {
      type->kind = Type::Kind::kNamed;
      type->name = ParseName();
    }
    type->loc = Loc(start);
    // One mark is taken at most; in "Int!!" the second is left for the caller.
    if (ExpectOptional(TokenKind::kBang)) {
      Type* non_null = New<Type>();
      non_null->kind = Type::Kind::kNonNull;
      non_null->of_type = type;
      non_null->loc = Loc(start);
      return non_null;
    }
    return type;
  }

  // Takes a bare name where lists and "!" are not allowed, such as type conditions, interfaces and
  // union members. The kind keeps its default.
  const Type* ParseNamedType() {
    const Token start = token_;
    Type* type = New<Type>();
    type->name = ParseName();
    type->loc = Loc(start);
    return type;
  }

  Argument ParseArgument(bool is_const) {
    const Token start = token_;
    Argument argument;
    argument.name = ParseName();
    Expect(TokenKind::kColon);
    argument.value = ParseValue(is_const);
    argument.loc = Loc(start);
    return argument;
  }

  // is_const is false on fields and operations, where variables may be used, and true in the type
  // system.
  std::span<const Argument> ParseArguments(bool is_const) {
    return OptionalMany<Argument>(
        TokenKind::kParenL, [&] { return ParseArgument(is_const); }, TokenKind::kParenR);
  }

  std::span<const Directive> ParseDirectives(bool is_const) {
    std::vector<Directive> directives;
    while (!failed_ && Peek(TokenKind::kAt)) {
      const Token start = token_;
      Advance();
      Directive directive;
      directive.name = ParseName();
      directive.arguments = ParseArguments(is_const);
      directive.loc = Loc(start);
      directives.push_back(directive);
    }
    return Keep(directives);
  }

  // ---- Executable definitions ----

  const Definition* ParseDefinition() {
    if (Peek(TokenKind::kBraceL)) return ParseOperationDefinition();
    // A description belongs to the definition behind it, so the deciding word is then the next
    // token. token_ stays on the description, and the chosen method reads it and includes it in
    // the location.
    const bool has_description = PeekDescription();
    const Token keyword = has_description ? Lookahead() : token_;
    if (failed_) return nullptr;
    if (keyword.kind == TokenKind::kName) {
      const std::string_view word = keyword.value;
      if (word == "schema") return ParseSchemaDefinition();
      if (word == "scalar") return ParseTypeDefinition(TypeDefinitionKind::kScalar);
      if (word == "type") return ParseTypeDefinition(TypeDefinitionKind::kObject);
      if (word == "interface") return ParseTypeDefinition(TypeDefinitionKind::kInterface);
      if (word == "union") return ParseTypeDefinition(TypeDefinitionKind::kUnion);
      if (word == "enum") return ParseTypeDefinition(TypeDefinitionKind::kEnum);
      if (word == "input") return ParseTypeDefinition(TypeDefinitionKind::kInputObject);
      if (word == "directive") return ParseDirectiveDefinition();
      // Placed between the two groups of words: those above accept a description, those below do
      // not. An unknown name after a description ends here as well.
      if (has_description) {
        Fail(token_, "Unexpected description, descriptions are supported only on type definitions.");
        return nullptr;
      }
      if (word == "query" || word == "mutation" || word == "subscription") return ParseOperationDefinition();
      if (word == "fragment") return ParseFragmentDefinition();
      if (word == "extend") return ParseExtension();
    }
    Unexpected(keyword);
    return nullptr;
  }

  ast::OperationType ParseOperationType() {
    const Token token = Expect(TokenKind::kName);
    if (token.value == "query") return OperationType::kQuery;
    if (token.value == "mutation") return OperationType::kMutation;
    if (token.value == "subscription") return OperationType::kSubscription;
    // Any other name is reported at its own token, though the parser has moved past it. The kQuery
    // below only fills the return value.
    if (!failed_) Unexpected(token);
    return OperationType::kQuery;
  }

  const Definition* ParseOperationDefinition() {
    const Token start = token_;
    auto* operation = New<OperationDefinition>();
    // The short form "{ a }" has no keyword, name, variables or directives, so these fields keep
    // their defaults.
    if (!Peek(TokenKind::kBraceL)) {
      operation->operation = ParseOperationType();
      if (Peek(TokenKind::kName)) operation->name = ParseName();
      operation->variables = OptionalMany<VariableDefinition>(
          TokenKind::kParenL, [&] { return ParseVariableDefinition(); }, TokenKind::kParenR);
      operation->directives = ParseDirectives(false);
    }
    operation->selection_set = ParseSelectionSet();
    operation->loc = Loc(start);
    return operation;
  }

  // The default value and directives are parsed as constant, so one variable cannot refer to
  // another.
  VariableDefinition ParseVariableDefinition() {
    const Token start = token_;
    VariableDefinition definition;
    definition.variable = ParseVariableName(&definition.name_loc);
    Expect(TokenKind::kColon);
    definition.type = ParseTypeReference();
    if (ExpectOptional(TokenKind::kEquals)) definition.default_value = ParseValue(true);
    definition.directives = ParseDirectives(true);
    definition.loc = Loc(start);
    return definition;
  }

  const SelectionSet* ParseSelectionSet() {
    const Token start = token_;
    // Counts the level before the brace is read; past the limit Many stops at once, without
    // parsing a selection.
    Nesting nesting(*this);
    auto* set = New<SelectionSet>();
    set->selections = Many<const Selection*>(
        TokenKind::kBraceL, [&] { return ParseSelection(); }, TokenKind::kBraceR);
    set->loc = Loc(start);
    return set;
  }

  const Selection* ParseSelection() { return Peek(TokenKind::kSpread) ? ParseFragment() : ParseField(); }

  const Selection* ParseField() {
    const Token start = token_;
    auto* field = New<Field>();
    // Whether this is an alias shows only at the next token: "small: pic" has alias small and name
    // pic, "pic" alone has just a name.
    const Name name_or_alias = ParseName();
    if (ExpectOptional(TokenKind::kColon)) {
      field->alias = name_or_alias;
      field->name = ParseName();
    } else {
      field->name = name_or_alias;
    }
    field->arguments = ParseArguments(false);
    field->directives = ParseDirectives(false);
    // The braces are optional in the syntax; whether the field's type calls for them is not known
    // here.
    if (Peek(TokenKind::kBraceL)) field->selection_set = ParseSelectionSet();
    field->loc = Loc(start);
    return field;
  }

  Name ParseFragmentName() {
    // "on" cannot name a fragment, because "...on" would then be taken for a type condition.
    if (IsKeyword("on")) {
      Unexpected();
      return {};
    }
    return ParseName();
  }

  const Selection* ParseFragment() {
    const Token start = token_;
    Expect(TokenKind::kSpread);
    // "on" is tried first, so "... on User {" is an inline fragment and "...User" a spread. "...
    // @skip(if: true) {" and "... {" have neither name nor condition and are inline too.
    const bool has_type_condition = ExpectOptionalKeyword("on");
    if (!has_type_condition && Peek(TokenKind::kName)) {
      auto* spread = New<FragmentSpread>();
      spread->name = ParseFragmentName();
      spread->directives = ParseDirectives(false);
      spread->loc = Loc(start);
      return spread;
    }
    auto* inline_fragment = New<InlineFragment>();
    if (has_type_condition) inline_fragment->type_condition = ParseNamedType();
    inline_fragment->directives = ParseDirectives(false);
    inline_fragment->selection_set = ParseSelectionSet();
    inline_fragment->loc = Loc(start);
    return inline_fragment;
  }

  const Definition* ParseFragmentDefinition() {
    const Token start = token_;
    auto* fragment = New<FragmentDefinition>();
    ExpectKeyword("fragment");
    fragment->name = ParseFragmentName();
    ExpectKeyword("on");
    fragment->type_condition = ParseNamedType();
    fragment->directives = ParseDirectives(false);
    fragment->selection_set = ParseSelectionSet();
    fragment->loc = Loc(start);
    return fragment;
  }

  // ---- Type system ----

  bool PeekDescription() const { return Peek(TokenKind::kString) || Peek(TokenKind::kBlockString); }
  // An absent description gives null, while an empty string literal gives a node with empty text.
  const Value* ParseDescription() { return PeekDescription() ? ParseStringLiteral() : nullptr; }

  OperationTypeDefinition ParseOperationTypeDefinition() {
    const Token start = token_;
    OperationTypeDefinition definition;
    definition.operation = ParseOperationType();
    Expect(TokenKind::kColon);
    definition.type = ParseNamedType();
    definition.loc = Loc(start);
    return definition;
  }

  // A schema definition must list its operation types; an extension may leave the braces out and
  // add directives only.
  std::span<const OperationTypeDefinition> ParseOperationTypes(bool optional) {
    auto item = [&] { return ParseOperationTypeDefinition(); };
    return optional ? OptionalMany<OperationTypeDefinition>(TokenKind::kBraceL, item, TokenKind::kBraceR)
                    : Many<OperationTypeDefinition>(TokenKind::kBraceL, item, TokenKind::kBraceR);
  }

  const Definition* ParseSchemaDefinition() {
    const Token start = token_;
    auto* schema = New<SchemaDefinition>();
    schema->description = ParseDescription();
    ExpectKeyword("schema");
    schema->directives = ParseDirectives(true);
    schema->operation_types = ParseOperationTypes(false);
    schema->loc = Loc(start);
    return schema;
  }

  std::span<const Type* const> ParseImplements() {
    if (!ExpectOptionalKeyword("implements")) return {};
    return DelimitedMany<const Type*>(TokenKind::kAmp, [&] { return ParseNamedType(); });
  }

  // Shared by arguments and input fields, which have the same form: description, name, type,
  // default and directives.
  InputValueDefinition ParseInputValueDefinition() {
    const Token start = token_;
    InputValueDefinition definition;
    definition.description = ParseDescription();
    definition.name = ParseName();
    Expect(TokenKind::kColon);
    definition.type = ParseTypeReference();
    if (ExpectOptional(TokenKind::kEquals)) definition.default_value = ParseValue(true);
    definition.directives = ParseDirectives(true);
    definition.loc = Loc(start);
    return definition;
  }

  std::span<const InputValueDefinition> ParseArgumentDefinitions() {
    return OptionalMany<InputValueDefinition>(
        TokenKind::kParenL, [&] { return ParseInputValueDefinition(); }, TokenKind::kParenR);
  }

  FieldDefinition ParseFieldDefinition() {
    const Token start = token_;
    FieldDefinition definition;
    definition.description = ParseDescription();
    definition.name = ParseName();
    definition.arguments = ParseArgumentDefinitions();
    Expect(TokenKind::kColon);
    definition.type = ParseTypeReference();
    definition.directives = ParseDirectives(true);
    definition.loc = Loc(start);
    return definition;
  }

  EnumValueDefinition ParseEnumValueDefinition() {
    const Token start = token_;
    EnumValueDefinition definition;
    definition.description = ParseDescription();
    // These words would read as a boolean or null in ParseValue, so an enum value with such a name
    // could never be written.
    if (token_.value == "true" || token_.value == "false" || token_.value == "null") {
      Fail(token_, TokenDescription(token_) + " is reserved and cannot be used for an enum value.");
      return definition;
    }
    definition.name = ParseName();
    definition.directives = ParseDirectives(true);
    definition.loc = Loc(start);
    return definition;
  }

  // The body after the name, shared by definitions and extensions.
  void ParseTypeBody(TypeDefinition& type) {
    switch (type.type_kind) {
      case TypeDefinitionKind::kScalar:
        type.directives = ParseDirectives(true);
        break;
      case TypeDefinitionKind::kObject:
      case TypeDefinitionKind::kInterface:
        type.interfaces = ParseImplements();
        type.directives = ParseDirectives(true);
        type.fields = OptionalMany<FieldDefinition>(
            TokenKind::kBraceL, [&] { return ParseFieldDefinition(); }, TokenKind::kBraceR);
        break;
      case TypeDefinitionKind::kUnion:
        type.directives = ParseDirectives(true);
        if (ExpectOptional(TokenKind::kEquals)) {
          type.members = DelimitedMany<const Type*>(TokenKind::kPipe, [&] { return ParseNamedType(); });
        }
        break;
      case TypeDefinitionKind::kEnum:
        type.directives = ParseDirectives(true);
        type.values = OptionalMany<EnumValueDefinition>(
            TokenKind::kBraceL, [&] { return ParseEnumValueDefinition(); }, TokenKind::kBraceR);
        break;
      case TypeDefinitionKind::kInputObject:
        type.directives = ParseDirectives(true);
        type.input_fields = OptionalMany<InputValueDefinition>(
            TokenKind::kBraceL, [&] { return ParseInputValueDefinition(); }, TokenKind::kBraceR);
        break;
    }
  }

  // Must agree with the words ParseDefinition tests: if they differed, the keyword check in
  // ParseTypeDefinition would refuse the very word that led there.
  static std::string_view Keyword(TypeDefinitionKind kind) {
    switch (kind) {
      case TypeDefinitionKind::kScalar:
        return "scalar";
      case TypeDefinitionKind::kObject:
        return "type";
      case TypeDefinitionKind::kInterface:
        return "interface";
      case TypeDefinitionKind::kUnion:
        return "union";
      case TypeDefinitionKind::kEnum:
        return "enum";
      case TypeDefinitionKind::kInputObject:
        return "input";
    }
    return "type";
  }

  const Definition* ParseTypeDefinition(TypeDefinitionKind kind) {
    const Token start = token_;
    auto* type = New<TypeDefinition>();
    type->type_kind = kind;
    type->description = ParseDescription();
    ExpectKeyword(Keyword(kind));
    type->name = ParseName();
    ParseTypeBody(*type);
    type->loc = Loc(start);
    return type;
  }

  const Definition* ParseDirectiveDefinition() {
    const Token start = token_;
    auto* directive = New<DirectiveDefinition>();
    directive->description = ParseDescription();
    ExpectKeyword("directive");
    Expect(TokenKind::kAt);
    directive->name = ParseName();
    directive->arguments = ParseArgumentDefinitions();
    directive->repeatable = ExpectOptionalKeyword("repeatable");
    ExpectKeyword("on");
    directive->locations = DelimitedMany<Name>(TokenKind::kPipe, [&] {
      // The copy lets a bad location be reported where it stands, after ParseName has moved on.
      // Matching is exact, so "field" is refused and "FIELD" accepted.
      const Token location = token_;
      const Name name = ParseName();
      if (!failed_ && !DirectiveLocationFromName(name.value)) Unexpected(location);
      return name;
    });
    directive->loc = Loc(start);
    return directive;
  }

  const Definition* ParseExtension() {
    // Copied because Advance clears the lookahead. token_ remains on "extend", so the node's
    // location starts there.
    const Token keyword = Lookahead();
    if (failed_) return nullptr;
    if (keyword.kind == TokenKind::kName) {
      const std::string_view word = keyword.value;
      if (word == "schema") {
        const Token start = token_;
        auto* schema = New<SchemaDefinition>();
        schema->extension = true;
        ExpectKeyword("extend");
        ExpectKeyword("schema");
        schema->directives = ParseDirectives(true);
        schema->operation_types = ParseOperationTypes(true);
        // An extension has to add something. For a bare "extend schema" the token after it is
        // reported, such as the end of the input.
        if (schema->directives.empty() && schema->operation_types.empty()) Unexpected();
        schema->loc = Loc(start);
        return schema;
      }
      for (auto kind :
           {TypeDefinitionKind::kScalar, TypeDefinitionKind::kObject, TypeDefinitionKind::kInterface,
            TypeDefinitionKind::kUnion, TypeDefinitionKind::kEnum, TypeDefinitionKind::kInputObject}) {
        // Words that match no kind leave the loop and are reported, so "extend query" fails at
        // "query".
        if (word != Keyword(kind)) continue;
        const Token start = token_;
        auto* type = New<TypeDefinition>();
        type->type_kind = kind;
        type->extension = true;
        ExpectKeyword("extend");
        ExpectKeyword(word);
        type->name = ParseName();
        ParseTypeBody(*type);
        // The same rule for types: "extend type Foo" alone fails, while one directive, interface,
        // field, member or value is enough.
        if (type->directives.empty() && type->interfaces.empty() && type->fields.empty() &&
            type->members.empty() && type->values.empty() && type->input_fields.empty()) {
          Unexpected();
        }
        type->loc = Loc(start);
        return type;
      }
    }
    Unexpected(keyword);
    return nullptr;
  }

  Document& doc_;
  Lexer lexer_;
  // The token to be parsed next; it is not consumed yet.
  Token token_;
  // Holds a token already taken from the lexer, which Advance must use first or it would be lost.
  std::optional<Token> lookahead_;
  // End offset of the last consumed token.
  uint32_t last_end_ = 0;
  uint32_t depth_ = 0;
  uint32_t max_depth_;
  // Once set it stays set; loops and optional matches test it to stop.
  bool failed_ = false;
  std::optional<GraphQLError> error_;
};

}  // namespace ast

// Builder and lexer keep references to the document and its arena, so it is put in its final place
// before parsing starts. On failure it is released with all its nodes, and the caller gets the
// first error only.
Outcome<std::shared_ptr<const ast::Document>> Parse(Source source, const ParseOptions& options) {
  auto document = std::make_shared<ast::Document>(std::move(source));
  ast::DocumentBuilder builder(*document, options);
  if (auto error = builder.Run()) return std::move(*error);
  // From here on the tree is shared as read-only.
  return std::shared_ptr<const ast::Document>(std::move(document));
}

}  // namespace platform::graphql
