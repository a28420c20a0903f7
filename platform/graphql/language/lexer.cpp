/*
 * Cuts GraphQL source text into tokens, one per call of Next, and decodes strings on the way. Next
 * skips ignored characters, returns punctuators itself and hands names, numbers and strings to a
 * reader, which moves pos_ past the token once it is complete. Make and Fail then ask LocationAt
 * for the line and column, which it tracks with a cursor of its own. Token text is a slice of the
 * body where possible and an arena copy otherwise. The first failure is stored in error_ and moves
 * pos_ to the end, so later calls return kEndOfFile.
 */
#include "platform/graphql/language/lexer.hpp"

#include <cstring>
#include <vector>

#include "platform/graphql/language/block_string.hpp"
#include "platform/graphql/language/utf8.hpp"

namespace platform::graphql {
namespace {

// These take int so that -1, which the readers use for "past the end", fits no class. Callers pass
// bytes as unsigned char, so those from 0x80 up stay positive and match nothing either.
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameStart(int c) { return IsLetter(c) || c == '_'; }
bool IsNameContinue(int c) { return IsNameStart(c) || IsDigit(c); }

// 'b' gives 98 - 97 + 10 = 11. Zero is a valid digit, so callers must test for a negative result.
int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The gap leaves out the surrogates 0xD800 to 0xDFFF. Negative input is refused too, so the -1 of
// a failed hex4 needs no test of its own.
bool IsScalarValue(int64_t cp) { return (cp >= 0 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0x10FFFF); }

}  // namespace

std::string TokenKindDescription(TokenKind kind) {
  switch (kind) {
    case TokenKind::kStartOfFile:
      return "<SOF>";
    case TokenKind::kEndOfFile:
      return "<EOF>";
    case TokenKind::kBang:
      return "\"!\"";
    case TokenKind::kDollar:
      return "\"$\"";
    case TokenKind::kAmp:
      return "\"&\"";
    case TokenKind::kParenL:
      return "\"(\"";
    case TokenKind::kParenR:
      return "\")\"";
    case TokenKind::kSpread:
      return "\"...\"";
    case TokenKind::kColon:
      return "\":\"";
    case TokenKind::kEquals:
      return "\"=\"";
    case TokenKind::kAt:
      return "\"@\"";
    case TokenKind::kBracketL:
      return "\"[\"";
    case TokenKind::kBracketR:
      return "\"]\"";
    case TokenKind::kBraceL:
      return "\"{\"";
    case TokenKind::kPipe:
      return "\"|\"";
    case TokenKind::kBraceR:
      return "\"}\"";
    case TokenKind::kName:
      return "Name";
    case TokenKind::kInt:
      return "Int";
    case TokenKind::kFloat:
      return "Float";
    case TokenKind::kString:
      return "String";
    case TokenKind::kBlockString:
      return "BlockString";
  }
  // Reached only for a value outside the enumerators, as each of them has a case above.
  return "<unknown>";
}

// For strings the value is the decoded text, so an escape such as \n appears in the message as a
// real line feed.
std::string TokenDescription(const Token& token) {
  std::string out = TokenKindDescription(token.kind);
  switch (token.kind) {
    case TokenKind::kName:
    case TokenKind::kInt:
    case TokenKind::kFloat:
    case TokenKind::kString:
    case TokenKind::kBlockString:
      out.append(" \"").append(token.value).append("\"");
      break;
    default:
      break;
  }
  return out;
}

Lexer::Lexer(std::string_view body, std::string_view source_name, std::pmr::memory_resource& arena)
    : body_(body), source_name_(source_name), arena_(arena) {}

// Tokens and errors are asked for in increasing positions, so the cursor only moves forward and the
// whole text is counted once.
SourceLocation Lexer::LocationAt(uint32_t pos) {
  while (cursor_.pos < pos && cursor_.pos < body_.size()) {
    const char c = body_[cursor_.pos];
    if (c == '\n') {
      // The \r has already started the new line, so the \n of a \r\n pair adds none: in "a\r\nb"
      // the b is at 2:1, in "a\r\rb" at 3:1.
      if (!cursor_.after_cr) {
        ++cursor_.line;
        cursor_.column = 1;
      }
      cursor_.after_cr = false;
      ++cursor_.pos;
    } else if (c == '\r') {
      ++cursor_.line;
      cursor_.column = 1;
      cursor_.after_cr = true;
      ++cursor_.pos;
    } else {
      // One column per code point, however many bytes it takes: a three-byte euro sign moves pos
      // by 3 and column by 1.
      cursor_.after_cr = false;
      ++cursor_.column;
      cursor_.pos += utf8::Decode(body_, cursor_.pos).length;
    }
  }
  return {cursor_.line, cursor_.column};
}

// Locates start, not end. Although pos_ is already past the token, LocationAt is thus asked for
// positions in source order, as its cursor cannot go back.
Token Lexer::Make(TokenKind kind, uint32_t start, uint32_t end, std::string_view value) {
  const SourceLocation at = LocationAt(start);
  return Token{kind, start, end, at.line, at.column, value};
}

// The error gets exactly one location. The returned token carries the line and column of the
// error, but its offsets are those of the end of the body.
Token Lexer::Fail(uint32_t pos, std::string message) {
  const SourceLocation at = LocationAt(pos);
  error_ = GraphQLError("Syntax Error: " + message, {at}, std::string(source_name_));
  pos_ = static_cast<uint32_t>(body_.size());
  return Token{TokenKind::kEndOfFile, pos_, pos_, at.line, at.column, {}};
}

// Copies decoded text out of the caller's temporary string, so the view lasts as long as the
// arena. There is no terminating zero, and empty text takes no memory.
std::string_view Lexer::Keep(const std::string& text) {
  if (text.empty()) return {};
  auto* p = static_cast<char*>(arena_.allocate(text.size(), 1));
  std::memcpy(p, text.data(), text.size());
  return {p, text.size()};
}

std::string Lexer::DescribeCodePointAt(uint32_t pos) const {
  if (pos >= body_.size()) return "<EOF>";
  const uint32_t cp = utf8::Decode(body_, pos).value;
  if (cp >= 0x20 && cp <= 0x7E) {
    if (cp == '"') return "'\"'";
    return std::string("\"") + static_cast<char>(cp) + "\"";
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  // Digits are taken from the low end and put in front, then padded to four: 7 gives "7" and then
  // "0007", and 0 skips this loop and becomes "0000".
  for (uint32_t v = cp; v != 0; v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
  while (hex.size() < 4) hex.insert(hex.begin(), '0');
  return "U+" + hex;
}

// Counts code points rather than bytes, so quoted text in an error does not end inside a UTF-8
// sequence. Stops early at the end of the body.
std::string Lexer::SliceCodePoints(uint32_t pos, uint32_t count) const {
  uint32_t end = pos;
  for (uint32_t i = 0; i < count && end < body_.size(); ++i) end += utf8::Decode(body_, end).length;
  return std::string(body_.substr(pos, end - pos));
}

Token Lexer::Next() {
  if (error_) return Token{TokenKind::kEndOfFile, pos_, pos_, cursor_.line, cursor_.column, {}};
  const auto size = static_cast<uint32_t>(body_.size());
  // Gives -1 past the end, so looking two bytes ahead needs no length check.
  auto at = [&](uint32_t p) -> int { return p < size ? static_cast<unsigned char>(body_[p]) : -1; };
  while (pos_ < size) {
    const uint32_t start = pos_;
    const int c = at(pos_);
    // Inside this switch, continue goes on with the outer loop after ignored input, while break
    // leads to the number, name and error checks below.
    switch (c) {
      case '\t':
      case ' ':
      case ',':
      case '\n':
      case '\r':
        ++pos_;
        continue;
      case 0xEF:
        if (at(pos_ + 1) == 0xBB && at(pos_ + 2) == 0xBF) {  // byte order mark
          pos_ += 3;
          continue;
        }
        break;
      case '#':
        while (pos_ < size && body_[pos_] != '\n' && body_[pos_] != '\r') ++pos_;
        continue;
      case '!':
        ++pos_;
        return Make(TokenKind::kBang, start, pos_);
      case '$':
        ++pos_;
        return Make(TokenKind::kDollar, start, pos_);
      case '&':
        ++pos_;
        return Make(TokenKind::kAmp, start, pos_);
      case '(':
        ++pos_;
        return Make(TokenKind::kParenL, start, pos_);
      case ')':
        ++pos_;
        return Make(TokenKind::kParenR, start, pos_);
      case '.':
        // One or two dots are no token and end in the unexpected character error; ".5" is
        // therefore not a number.
        if (at(pos_ + 1) == '.' && at(pos_ + 2) == '.') {
          pos_ += 3;
          return Make(TokenKind::kSpread, start, pos_);
        }
        break;
      case ':':
        ++pos_;
        return Make(TokenKind::kColon, start, pos_);
      case '=':
        ++pos_;
        return Make(TokenKind::kEquals, start, pos_);
      case '@':
        ++pos_;
        return Make(TokenKind::kAt, start, pos_);
      case '[':
        ++pos_;
        return Make(TokenKind::kBracketL, start, pos_);
      case ']':
        ++pos_;
        return Make(TokenKind::kBracketR, start, pos_);
      case '{':
        ++pos_;
        return Make(TokenKind::kBraceL, start, pos_);
      case '|':
        ++pos_;
        return Make(TokenKind::kPipe, start, pos_);
      case '}':
        ++pos_;
        return Make(TokenKind::kBraceR, start, pos_);
      case '"':
        // The triple quote has to be tested first, or it would read as an empty string followed by
        // the start of another.
        if (at(pos_ + 1) == '"' && at(pos_ + 2) == '"') return ReadBlockString(start);
        return ReadString(start);
      default:
        break;
    }
    if (IsDigit(c) || c == '-') return ReadNumber(start);
    if (IsNameStart(c)) return ReadName(start);
    if (c == '\'') {
      return Fail(start, "Unexpected single quote character ('), did you mean to use a double quote (\")?");
    }
    return Fail(start, "Unexpected character: " + DescribeCodePointAt(start) + ".");
  }
  // pos_ stays at the end, so further calls give the same token again.
  return Make(TokenKind::kEndOfFile, size, size);
}

Token Lexer::ReadName(uint32_t start) {
  uint32_t p = start + 1;
  while (p < body_.size() && IsNameContinue(static_cast<unsigned char>(body_[p]))) ++p;
  pos_ = p;
  return Make(TokenKind::kName, start, p, body_.substr(start, p - start));
}

// Checks the form of a number but does not convert it: the value is the source text, so range is
// left to the consumer. pos_ is untouched until the whole number is accepted.
Token Lexer::ReadNumber(uint32_t start) {
  const auto size = static_cast<uint32_t>(body_.size());
  auto at = [&](uint32_t p) -> int { return p < size ? static_cast<unsigned char>(body_[p]) : -1; };
  uint32_t p = start;
  bool is_float = false;
  // Reads one or more digits, or reports what stood in their place.
  auto digits = [&]() -> bool {
    if (!IsDigit(at(p))) return false;
    while (IsDigit(at(p))) ++p;
    return true;
  };
  auto expected_digit = [&]() {
    return Fail(p, "Invalid number, expected digit but got: " + DescribeCodePointAt(p) + ".");
  };
  if (at(p) == '-') ++p;
  // A leading zero must stand alone: "0", "-0" and "0.5" pass, while "00" fails at its second
  // digit.
  if (at(p) == '0') {
    ++p;
    if (IsDigit(at(p))) {
      return Fail(p, "Invalid number, unexpected digit after 0: " + DescribeCodePointAt(p) + ".");
    }
  } else if (!digits()) {
    return expected_digit();
  }
  if (at(p) == '.') {
    is_float = true;
    ++p;
    if (!digits()) return expected_digit();
  }
  // An exponent alone makes a Float: "1e10" has no dot but is not an Int.
  if (at(p) == 'e' || at(p) == 'E') {
    is_float = true;
    ++p;
    if (at(p) == '+' || at(p) == '-') ++p;
    if (!digits()) return expected_digit();
  }
  // A number may not run into a name or another dot. Without this "12a" would be Int 12 and Name
  // a; now it fails at the a.
  if (at(p) == '.' || IsNameStart(at(p))) return expected_digit();
  pos_ = p;
  return Make(is_float ? TokenKind::kFloat : TokenKind::kInt, start, p, body_.substr(start, p - start));
}

// Text without escapes is returned as a slice of the body. At the first escape the reader turns to
// copying: chunk marks the first byte not yet in value, and the run from chunk to p is appended
// before each decoded character. For "a\nb" it appends a, then a line feed, moves chunk to the b
// and appends that at the closing quote.
Token Lexer::ReadString(uint32_t start) {
  const auto size = static_cast<uint32_t>(body_.size());
  auto at = [&](uint32_t p) -> int { return p < size ? static_cast<unsigned char>(body_[p]) : -1; };
  uint32_t p = start + 1;
  uint32_t chunk = p;
  std::string value;
  bool copied = false;  // value holds the text so far; else the text is the plain slice [start+1, p)
  while (p < size) {
    const int c = at(p);
    if (c == '"') {
      pos_ = p + 1;
      if (!copied) return Make(TokenKind::kString, start, pos_, body_.substr(start + 1, p - start - 1));
      value.append(body_.substr(chunk, p - chunk));
      return Make(TokenKind::kString, start, pos_, Keep(value));
    }
    // A raw line break may not stand in a quoted string; the error is placed at the break itself.
    if (c == '\n' || c == '\r') break;
    if (c == '\\') {
      copied = true;
      value.append(body_.substr(chunk, p - chunk));
      const int e = at(p + 1);
      if (e == 'u' && at(p + 2) == '{') {
        int32_t point = 0;
        uint32_t n = 3;
        bool done = false;
        // Leaves room for eight digits and the closing brace, or nine digits without one, which
        // then fails.
        while (n < 12) {
          const int d = at(p + n++);
          if (d == '}') {
            if (n < 5 || !IsScalarValue(point)) break;
            utf8::Append(value, static_cast<uint32_t>(point));
            done = true;
            break;
          }
          const int h = HexDigit(d);
          if (h < 0) break;
          point = static_cast<int32_t>((static_cast<uint32_t>(point) << 4) | static_cast<uint32_t>(h));
          // Eight digits can set the sign bit; such a value is out of range already.
          if (point < 0) break;
        }
        if (!done) return Fail(p, "Invalid Unicode escape sequence: \"" + SliceCodePoints(p, n) + "\".");
        p += n;
      } else if (e == 'u') {
        auto hex4 = [&](uint32_t q) -> int32_t {
          int32_t v = 0;
          for (uint32_t i = 0; i < 4; ++i) {
            const int h = HexDigit(at(q + i));
            if (h < 0) return -1;
            v = (v << 4) | h;
          }
          return v;
        };
        const int32_t code = hex4(p + 2);
        // A code point outside the surrogates is complete in one escape of six characters.
        if (IsScalarValue(code)) {
          utf8::Append(value, static_cast<uint32_t>(code));
          p += 6;
        } else {
          const int32_t trail =
              (code >= 0xD800 && code <= 0xDBFF && at(p + 6) == '\\' && at(p + 7) == 'u') ? hex4(p + 8) : -1;
          if (trail < 0xDC00 || trail > 0xDFFF) {
            return Fail(p, "Invalid Unicode escape sequence: \"" + SliceCodePoints(p, 6) + "\".");
          }
          utf8::Append(value, 0x10000 + ((static_cast<uint32_t>(code) - 0xD800) << 10) +
                                  (static_cast<uint32_t>(trail) - 0xDC00));
          p += 12;
        }
      } else {
        char decoded = 0;
        switch (e) {
          case '"':
            decoded = '"';
            break;
          case '\\':
            decoded = '\\';
            break;
          case '/':
            decoded = '/';
            break;
          case 'b':
            decoded = '\b';
            break;
          case 'f':
            decoded = '\f';
            break;
          case 'n':
            decoded = '\n';
            break;
          case 'r':
            decoded = '\r';
            break;
          case 't':
            decoded = '\t';
            break;
          default:
            return Fail(p, "Invalid character escape sequence: \"" + SliceCodePoints(p, 2) + "\".");
        }
        value.push_back(decoded);
        p += 2;
      }
      chunk = p;
      continue;
    }
    if (c < 0x80) {
      ++p;
      continue;
    }
    const utf8::CodePoint cp = utf8::Decode(body_, p);
    // The length tells an invalid byte from a real U+FFFD in the source, which takes three bytes.
    // The bad byte is replaced, so the text can no longer be a slice.
    if (cp.value == utf8::kReplacement && cp.length == 1) {
      copied = true;
      value.append(body_.substr(chunk, p - chunk));
      utf8::Append(value, utf8::kReplacement);
      chunk = p + 1;
    }
    p += cp.length;
  }
  return Fail(p, "Unterminated string.");
}

// Collects raw lines and leaves indentation and blank lines to BlockStringValue. Backslashes are
// plain text here except before a triple quote, so \n stays two characters.
Token Lexer::ReadBlockString(uint32_t start) {
  const auto size = static_cast<uint32_t>(body_.size());
  auto at = [&](uint32_t p) -> int { return p < size ? static_cast<unsigned char>(body_[p]) : -1; };
  uint32_t p = start + 3;
  uint32_t chunk = p;
  std::vector<std::string> lines;
  std::string line;
  while (p < size) {
    const int c = at(p);
    if (c == '"' && at(p + 1) == '"' && at(p + 2) == '"') {
      line.append(body_.substr(chunk, p - chunk));
      lines.push_back(std::move(line));
      pos_ = p + 3;
      // The joined value is a temporary, so it has to be copied into the arena even when nothing
      // was escaped.
      return Make(TokenKind::kBlockString, start, pos_, Keep(BlockStringValue(lines)));
    }
    if (c == '\\' && at(p + 1) == '"' && at(p + 2) == '"' && at(p + 3) == '"') {
      line.append(body_.substr(chunk, p - chunk));
      chunk = p + 1;  // keep the quotes, drop the backslash
      p += 4;
      continue;
    }
    if (c == '\n' || c == '\r') {
      line.append(body_.substr(chunk, p - chunk));
      lines.push_back(std::move(line));
      // A moved-from string has no specified content, so it is emptied before the next line is
      // gathered.
      line.clear();
      // Takes \r\n as one break; otherwise each such line end would add an empty line to the
      // value.
      p += (c == '\r' && at(p + 1) == '\n') ? 2 : 1;
      chunk = p;
      continue;
    }
    if (c < 0x80) {
      ++p;
      continue;
    }
    const utf8::CodePoint cp = utf8::Decode(body_, p);
    if (cp.value == utf8::kReplacement && cp.length == 1) {
      line.append(body_.substr(chunk, p - chunk));
      utf8::Append(line, utf8::kReplacement);
      chunk = p + 1;
    }
    p += cp.length;
  }
  return Fail(p, "Unterminated string.");
}

}  // namespace platform::graphql
