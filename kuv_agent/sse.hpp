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
  // Bytes an event's gathered data may hold: the server takes no larger message, and without a bound a
  // server that never ends its event would grow the reader without end.
  static constexpr std::size_t kMaxData = std::size_t{1} << 20;

  // Called for each event with its type and its data, both with surrounding white space removed.
  using EventFn = std::function<void(const std::string& type, const std::string& data)>;

  explicit SseParser(EventFn on_event) : on_event_(std::move(on_event)) {}

  // False once a line is longer than kMaxLine or an event's data longer than kMaxData: the stream must be
  // given up.
  [[nodiscard]] bool Feed(std::string_view chunk);
  // The stream ended: a last line without a line feed still counts.
  void Finish();

 private:
  // False when the line takes the gathered data past kMaxData.
  [[nodiscard]] bool Line(std::string_view line);

  EventFn on_event_;
  std::string partial_;
  std::string type_;
  std::string data_;
};

}  // namespace kuv_agent
