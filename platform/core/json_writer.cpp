/*
 * Builds JSON by appending to out_, while empty_ holds one flag per open object or array to tell
 * whether a comma is due. Keys and values pass through BeforeValue, which writes the comma and
 * line break; Key then sets after_key_ so that its value follows with neither. Nesting is not
 * checked here: callers pair each Begin with its End and follow each Key with a value.
 */
#include "platform/core/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/core/escape.hpp"

namespace platform {
void AppendJsonString(std::string& out, std::string_view text) {
  AppendQuoted(out, text, escapes::kJsonForWeb);
}

void JsonWriter::NewLine() {
  out_.push_back('\n');
  // The stack depth is the level: two open containers with an indent of 2 give four blanks.
  out_.append(empty_.size() * static_cast<std::size_t>(indent_), ' ');
}

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (empty_.empty()) return;
  // In [1,2] the flag is true at 1, so no comma is written and the flag clears; at 2 it is false
  // and the comma comes first.
  if (!empty_.back()) out_.push_back(',');
  empty_.back() = false;
  if (indent_ > 0) NewLine();
}

void JsonWriter::Open(char bracket) {
  // Runs before the push, so that the comma, the flag and the indentation are those of the
  // enclosing container.
  BeforeValue();
  out_.push_back(bracket);
  empty_.push_back(true);
}

void JsonWriter::Close(char bracket) {
  // Read before the pop discards it. The pop in turn precedes NewLine, so the closing bracket is
  // indented one level less than the members. A container must be open, as back() on an empty
  // vector is undefined.
  const bool empty = empty_.back();
  empty_.pop_back();
  if (indent_ > 0 && !empty) NewLine();
  out_.push_back(bracket);
}

JsonWriter& JsonWriter::BeginObject() {
  Open('{');
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  Close('}');
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  Open('[');
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  Close(']');
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeValue();
  AppendJsonString(out_, name);
  out_.push_back(':');
  if (indent_ > 0) out_.push_back(' ');
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  AppendJsonString(out_, text);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_.append(value ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_.append("null");
  return *this;
}

JsonWriter& JsonWriter::Int(std::int64_t value) {
  BeforeValue();
  // The longest 64-bit integer text is 20 characters, sign included, so the conversion cannot run
  // out of room.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, r.ptr);
  return *this;
}

JsonWriter& JsonWriter::Uint(std::uint64_t value) {
  BeforeValue();
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, r.ptr);
  return *this;
}

JsonWriter& JsonWriter::Double(double value) {
  // Returns ahead of BeforeValue, which Null calls itself; running it twice would write a second
  // comma inside an array.
  if (!std::isfinite(value)) return Null();
  BeforeValue();
  const double magnitude = std::fabs(value);
  // Zero is excluded because it is below 1e-6 and would otherwise come out as "0e+00".
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value,
                               exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  // "1e-07" reads better as "1e-7"; other exponents keep their digits.
  const std::size_t n = text.size();
  // For "1e-07" n is 5: "1e-" is kept, the 0 skipped and the 7 appended. In "1e-10" the character
  // at n - 2 is 1, so it stays whole.
  if (exponent && n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') {
    out_.append(text.substr(0, n - 2));
    out_.push_back(text[n - 1]);
  } else {
    out_.append(text);
  }
  return *this;
}

}  // namespace platform
