#pragma once
// "Did you mean" hints for unknown names, ranked the way the reference implementation ranks them.
#include <string>
#include <string_view>
#include <vector>

namespace platform::graphql {

// The options close enough to input (edit distance with transpositions, case changes counting one, at most
// 40% of the input's length plus one), nearest first, ties in natural order.
[[nodiscard]] std::vector<std::string> SuggestionList(std::string_view input,
                                                      const std::vector<std::string_view>& options);

// " Did you mean \"A\", \"B\", or \"C\"?" for up to five suggestions; empty for none. A sub_message such as
// "the directive" stands after "mean".
[[nodiscard]] std::string DidYouMean(const std::vector<std::string>& suggestions,
                                     std::string_view sub_message = {});

}  // namespace platform::graphql
