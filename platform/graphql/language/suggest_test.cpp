/*
 * Pins the ranking of suggestions and the exact wording of the hint for zero to six names, with
 * and without a sub-message.
 */
#include "platform/graphql/language/suggest.hpp"

#include <gtest/gtest.h>

namespace platform::graphql {
namespace {

TEST(SuggestTest, RanksByDistanceThenNaturalOrder) {
  const std::vector<std::string_view> options = {"String", "Strong", "Sting", "Int",
                                                 "string", "item10", "item9"};
  // Five characters allow three edits. "String" and "string" are one away, "Sting" and "Strong"
  // two; uppercase sorts first within a tie.
  EXPECT_EQ(SuggestionList("Strin", options),
            (std::vector<std::string>{"String", "string", "Sting", "Strong"}));
  // All four are at distance 1, two of them by case alone, so only the natural order decides.
  EXPECT_EQ(SuggestionList("STRING", options),
            (std::vector<std::string>{"Sting", "String", "Strong", "string"}));
  // Distance already separates these two: one added character against two, with a limit of two.
  EXPECT_EQ(SuggestionList("item", options), (std::vector<std::string>{"item9", "item10"}));
  EXPECT_EQ(SuggestionList("zzzz", options), std::vector<std::string>{});
  // A transposition is one edit.
  EXPECT_EQ(SuggestionList("Itn", options), std::vector<std::string>{"Int"});
}

TEST(SuggestTest, DidYouMeanLists) {
  EXPECT_EQ(DidYouMean({}), "");
  EXPECT_EQ(DidYouMean({"A"}), " Did you mean \"A\"?");
  EXPECT_EQ(DidYouMean({"A", "B"}), " Did you mean \"A\" or \"B\"?");
  EXPECT_EQ(DidYouMean({"A", "B", "C"}), " Did you mean \"A\", \"B\", or \"C\"?");
  EXPECT_EQ(DidYouMean({"A", "B", "C", "D", "E", "F"}),
            " Did you mean \"A\", \"B\", \"C\", \"D\", or \"E\"?");
  EXPECT_EQ(DidYouMean({"x"}, "the enum value"), " Did you mean the enum value \"x\"?");
}

}  // namespace
}  // namespace platform::graphql
