#pragma once
// A JSON text writer that keeps members in the order they are written, safe for embedding in HTML
// and event streams: "<", ">", "&", U+2028 and U+2029 are escaped and each byte that is not valid
// UTF-8 becomes \ufffd. Compact by default; indented form puts each member and element on a line
// of its own, with empty objects and arrays kept as {} and [].
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Appends text as a JSON string literal, quotes included.
void AppendJsonString(std::string& out, std::string_view text);

class JsonWriter {
 public:
  // indent: blanks per level; 0 writes compact text.
  explicit JsonWriter(int indent = 0) : indent_(indent) {}

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member; a value call must follow.
  JsonWriter& Key(std::string_view name);

  JsonWriter& String(std::string_view text);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  JsonWriter& Int(std::int64_t value);
  JsonWriter& Uint(std::uint64_t value);
  // The shortest text that reads back as the same number: plain notation for magnitudes in
  // [1e-6, 1e21), exponent notation ("1e+21", "1e-7") outside it. Not finite numbers give null.
  JsonWriter& Double(double value);

  [[nodiscard]] const std::string& str() const { return out_; }
  [[nodiscard]] std::string Take() { return std::move(out_); }

 private:
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  void NewLine();

  std::string out_;
  std::vector<bool> empty_;  // per open object or array: nothing written in it yet
  int indent_;
  bool after_key_ = false;
};

}  // namespace platform
