/*
 * Turns a byte stream cut at arbitrary points into events. Feed joins the pieces of a line in
 * partial_ and hands each full line to Line, which gathers type and data until a blank line fires
 * the callback. Finish sends a leftover line the same way.
 */
#include "kuv_agent/sse.hpp"

namespace kuv_agent {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string Trimmed(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

bool SseParser::Feed(std::string_view chunk) {
  while (!chunk.empty()) {
    std::size_t lf = chunk.find('\n');
    std::string_view piece = chunk.substr(0, lf);
    if (partial_.size() + piece.size() > kMaxLine) return false;
    if (lf == std::string_view::npos) {
      partial_.append(piece);
      return true;
    }
    std::string_view line = piece;
    if (!partial_.empty()) {
      partial_.append(piece);
      line = partial_;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!Line(line)) return false;
    // Cleared only after Line has returned, as line may be a view into partial_.
    partial_.clear();
    chunk.remove_prefix(lf + 1);
  }
  return true;
}

void SseParser::Finish() {
  if (partial_.empty()) return;
  std::string last = std::move(partial_);
  partial_.clear();
  std::string_view line = last;
  if (line.back() == '\r') line.remove_suffix(1);
  (void)Line(line);  // the stream has ended either way
}

bool SseParser::Line(std::string_view line) {
  if (line.starts_with("event:")) {
    type_ = Trimmed(line.substr(6));
    // Data gathered before an event line is dropped, so data must follow its type.
    data_.clear();
    return true;
  }
  if (line.starts_with("data:")) {
    std::string_view more = line.substr(5);
    if (data_.size() + more.size() > kMaxData) return false;
    data_.append(more);
    return true;
  }
  if (!line.empty() || type_.empty()) return true;
  // Both fields are emptied before the callback runs, so the next event starts fresh.
  std::string type = std::move(type_);
  std::string data = Trimmed(data_);
  type_.clear();
  data_.clear();
  on_event_(type, data);
  return true;
}

}  // namespace kuv_agent
