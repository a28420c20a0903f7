/*
 * Finds the known names closest to a mistyped one and phrases them as a hint. SuggestionList gives
 * each option an edit distance, drops those beyond a limit that grows with the input, and sorts
 * the rest by distance and then by NaturalCompare. DidYouMean turns the resulting list into a
 * sentence fragment and relies on its order, since it shows just the first five.
 */
#include "platform/graphql/language/suggest.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/core/ascii.hpp"

namespace platform::graphql {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digit runs compare by value, everything else by byte.
int NaturalCompare(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      uint64_t x = 0;
      // Reading stops after a leading zero, so "01" counts as 0 followed by 1 and sorts before
      // "1". Without zeros the whole run is taken: "item9" precedes "item10" because 9 < 10.
      do {
        x = x * 10 + static_cast<uint64_t>(a[i] - '0');
        ++i;
      } while (i < a.size() && IsDigit(a[i]) && x > 0);
      uint64_t y = 0;
      do {
        y = y * 10 + static_cast<uint64_t>(b[j] - '0');
        ++j;
      } while (j < b.size() && IsDigit(b[j]) && y > 0);
      if (x != y) return x < y ? -1 : 1;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
      ++i;
      ++j;
    }
  }
  // One string is used up here, so a string sorts before its own extensions.
  if (a.size() - i == b.size() - j) return 0;
  return (a.size() - i) < (b.size() - j) ? -1 : 1;
}

// Gives 0 for an exact match, 1 for a difference in case alone, and otherwise the edit distance of
// the lower-cased texts; nullopt means beyond the threshold.
std::optional<size_t> Distance(std::string_view input, const std::string& input_lower,
                               std::string_view option, size_t threshold) {
  if (input == option) return 0;
  const std::string option_lower = platform::LowerAscii(option);
  if (input_lower == option_lower) return 1;
  std::string_view a = option_lower;
  std::string_view b = input_lower;
  if (a.size() < b.size()) std::swap(a, b);
  // Each surplus character costs at least one edit, so the length gap alone can rule an option out
  // before any table is built.
  if (a.size() - b.size() > threshold) return std::nullopt;
  // Three rows suffice, reused modulo 3: a transposition looks two rows back, the other edits one.
  std::vector<std::vector<size_t>> rows(3, std::vector<size_t>(b.size() + 1, 0));
  for (size_t j = 0; j <= b.size(); ++j) rows[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    auto& up = rows[(i - 1) % 3];
    auto& current = rows[i % 3];
    size_t smallest = current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      size_t cell = std::min({up[j] + 1, current[j - 1] + 1, up[j - 1] + cost});
      // Swapped neighbours, as in "itn" and "int", cost one edit instead of two substitutions.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        cell = std::min(cell, rows[(i - 2) % 3][j - 2] + 1);
      }
      smallest = std::min(smallest, cell);
      current[j] = cell;
    }
    // Once a whole row exceeds the threshold, later rows cannot come back under it.
    if (smallest > threshold) return std::nullopt;
  }
  const size_t distance = rows[a.size() % 3][b.size()];
  if (distance > threshold) return std::nullopt;
  return distance;
}

}  // namespace

std::vector<std::string> SuggestionList(std::string_view input,
                                        const std::vector<std::string_view>& options) {
  const std::string input_lower = platform::LowerAscii(input);
  // Integer division rounds down: 5 characters allow 5 * 4 / 10 + 1 = 3 edits, and an empty input
  // still allows 1.
  const size_t threshold = input.size() * 4 / 10 + 1;
  std::vector<std::pair<size_t, std::string_view>> found;
  for (const auto option : options) {
    if (auto distance = Distance(input, input_lower, option, threshold))
      found.emplace_back(*distance, option);
  }
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first < y.first;
    return NaturalCompare(x.second, y.second) < 0;
  });
  std::vector<std::string> out;
  for (const auto& [distance, option] : found) {
    // Repeated options share distance and sort position, so after sorting they are adjacent and
    // comparing with the last output removes them.
    if (out.empty() || out.back() != option) out.emplace_back(option);
  }
  return out;
}

std::string DidYouMean(const std::vector<std::string>& suggestions, std::string_view sub_message) {
  if (suggestions.empty()) return {};
  std::string out = " Did you mean ";
  if (!sub_message.empty()) out.append(sub_message).append(" ");
  auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
  if (suggestions.size() == 1) return out + quoted(suggestions[0]) + "?";
  if (suggestions.size() == 2) return out + quoted(suggestions[0]) + " or " + quoted(suggestions[1]) + "?";
  const size_t n = std::min<size_t>(suggestions.size(), 5);
  // Writes all but the last shown name, each with a comma; n is at least 3 here.
  for (size_t i = 0; i + 1 < n; ++i) out.append(quoted(suggestions[i])).append(", ");
  return out + "or " + quoted(suggestions[n - 1]) + "?";
}

}  // namespace platform::graphql
