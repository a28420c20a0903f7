#pragma once
// Splits a server-sent-event stream into events, line by line as it arrives.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kuv_agent {

class SseParser {
 public:
  // Bytes a line may hold before its line feed.
  static constexpr std::size_t kMaxLine = 65535;

  // Called for each event with its type and its data, both with surrounding white space removed.
  using EventFn = std::function<void(const std::string& type, const std::string& data)>;

  explicit SseParser(EventFn on_event) : on_event_(std::move(on_event)) {}

  // False once a line is longer than kMaxLine: the stream must be given up.
  [[nodiscard]] bool Feed(std::string_view chunk);
  // The stream ended: a last line without a line feed still counts.
  void Finish();

 private:
  void Line(std::string_view line);

  EventFn on_event_;
  std::string partial_;
  std::string type_;
  std::string data_;
};

}  // namespace kuv_agent
