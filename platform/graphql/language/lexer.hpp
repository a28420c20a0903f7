#pragma once
// Tokens of the GraphQL language. Ignored tokens (white space, line terminators, commas, comments, the
// byte order mark) are skipped.
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphql/language/error.hpp"

namespace platform::graphql {

enum class TokenKind : uint8_t {
  kStartOfFile,
  kEndOfFile,
  kBang,
  kDollar,
  kAmp,
  kParenL,
  kParenR,
  kSpread,
  kColon,
  kEquals,
  kAt,
  kBracketL,
  kBracketR,
  kBraceL,
  kPipe,
  kBraceR,
  kName,
  kInt,
  kFloat,
  kString,
  kBlockString,
};

// As error messages name a kind: "<EOF>", "\"!\"" for punctuators, "Name", "Int", "BlockString", ...
[[nodiscard]] std::string TokenKindDescription(TokenKind kind);

struct Token {
  TokenKind kind = TokenKind::kStartOfFile;
  uint32_t start = 0;  // byte offsets into the body
  uint32_t end = 0;
  uint32_t line = 1;
  uint32_t column = 1;
  // Name, Int, Float: the text; String, BlockString: the decoded value (for block strings after the
  // indentation is removed).
  std::string_view value;
};

// The kind and, for tokens with a value, the value: "Name \"foo\"", "\"}\"", "<EOF>".
[[nodiscard]] std::string TokenDescription(const Token& token);

class Lexer {
 public:
  // Decoded string values live in arena; body must outlive the lexer and every token.
  Lexer(std::string_view body, std::string_view source_name, std::pmr::memory_resource& arena);

  // The next token; kEndOfFile at the end and, once error() is set, forever.
  Token Next();
  [[nodiscard]] const std::optional<GraphQLError>& error() const { return error_; }

 private:
  struct Cursor {
    uint32_t pos = 0;
    uint32_t line = 1;
    uint32_t column = 1;
    bool after_cr = false;
  };
  SourceLocation LocationAt(uint32_t pos);
  Token Make(TokenKind kind, uint32_t start, uint32_t end, std::string_view value = {});
  Token Fail(uint32_t pos, std::string message);
  Token ReadNumber(uint32_t start);
  Token ReadName(uint32_t start);
  Token ReadString(uint32_t start);
  Token ReadBlockString(uint32_t start);
  std::string_view Keep(const std::string& text);
  std::string DescribeCodePointAt(uint32_t pos) const;
  std::string SliceCodePoints(uint32_t pos, uint32_t count) const;

  std::string_view body_;
  std::string_view source_name_;
  std::pmr::memory_resource& arena_;
  uint32_t pos_ = 0;
  Cursor cursor_;
  std::optional<GraphQLError> error_;
};

}  // namespace platform::graphql
