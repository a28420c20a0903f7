/*
 * Checks the finished page as text, without a browser. One test feeds awkward titles and endpoints
 * through PlaygroundPage and compares what lands in the two slots. The other separates markup from
 * script bodies and verifies that the markup refers to nothing outside the document.
 */
#include "platform/graphql/playground/playground.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/ascii.hpp"

namespace platform::graphql {
namespace {

// Advances by one character after a hit, so overlapping occurrences count too.
std::size_t Count(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// A missing element yields a readable placeholder, so the comparison fails with a clear message
// instead of an exception from substr. The 7 is the length of "<title>".
std::string TitleOf(const std::string& page) {
  const auto open = page.find("<title>");
  const auto close = page.find("</title>");
  if (open == std::string::npos || close == std::string::npos) return "<no title>";
  return page.substr(open + 7, close - open - 7);
}

// The text between the quotes of the endpoint assignment in the page's first inline script.
std::string EndpointLiteralOf(const std::string& page) {
  // The expected text around the endpoint must match the template literally, so a change to that
  // script line in the page needs the same change here.
  static constexpr std::string_view kLead = "globalThis.playgroundEndpoint = \"";
  static constexpr std::string_view kTail = "\";</script>";
  const auto open = page.find(kLead);
  if (open == std::string::npos) return "<no endpoint>";
  const auto begin = open + kLead.size();
  const auto close = page.find(kTail, begin);
  if (close == std::string::npos) return "<unterminated endpoint>";
  return page.substr(begin, close - begin);
}

TEST(PlaygroundPage, FillsTitleAndEndpointWithEscaping) {
  // Inputs come first, then the text expected in the page after escaping; the strings own their
  // data, so a case may hold control bytes.
  struct Case {
    std::string title, endpoint;
    std::string want_title, want_endpoint;
  };
  const std::vector<Case> cases = {
      {"GraphQL playground", "/query", "GraphQL playground", "/query"},
      {"a<b>&\"c\" 'd'", "/q", "a&lt;b&gt;&amp;&quot;c&quot; &#39;d&#39;", "/q"},
      {"</title><script>x()</script>", "/", "&lt;/title&gt;&lt;script&gt;x()&lt;/script&gt;", "/"},
      {"t", "/a\"b'c\\d", "t", "/a\\\"b\\'c\\\\d"},
      {"t", "</script><!--x-->", "t", "\\u003c/script\\u003e\\u003c!--x--\\u003e"},
      {"t", "/a&b", "t", "/a\\u0026b"},
      {"t", std::string("/l\n\r\t\x01\x7f", 7), "t", "/l\\u000a\\u000d\\u0009\\u0001\\u007f"},
      {"t", "/\xe2\x80\xa8\xe2\x80\xa9", "t", "/\\u2028\\u2029"},
      {"Spielwiese \xc3\xbc", "/\xc3\xa4\xe2\x80\xa0", "Spielwiese \xc3\xbc", "/\xc3\xa4\xe2\x80\xa0"},
      // A value that spells the other marker stays literal text.
      {"@@PLAYGROUND_ENDPOINT@@", "@@PLAYGROUND_TITLE@@", "@@PLAYGROUND_ENDPOINT@@", "@@PLAYGROUND_TITLE@@"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    // Names the failing case in the output, as all of them share the assertions below.
    SCOPED_TRACE(c.title + " | " + c.endpoint);
    const std::string page = PlaygroundPage(c.title, c.endpoint);
    EXPECT_EQ(TitleOf(page), c.want_title);
    EXPECT_EQ(EndpointLiteralOf(page), c.want_endpoint);
    // Markers left in the page must be exactly those the inputs brought along: none for ordinary
    // values, two for the case in which each value spells the other's marker.
    EXPECT_EQ(Count(page, "@@PLAYGROUND_"),
              Count(c.title, "@@PLAYGROUND_") + Count(c.endpoint, "@@PLAYGROUND_"));
  }
}

TEST(PlaygroundPage, IsOneSelfContainedDocument) {
  const std::string page = PlaygroundPage("GraphQL playground", "/query");
  ASSERT_TRUE(page.starts_with("<!doctype html>"));
  ASSERT_NE(page.find("</html>"), std::string::npos);
  EXPECT_NE(page.find("<div id=\"graphiql\"></div>"), std::string::npos);
  EXPECT_NE(page.find(".graphiql-container"), std::string::npos) << "GraphiQL's styles are inlined";
  EXPECT_GT(page.size(), 500'000u) << "GraphiQL's script is inlined";

  // Split the document into markup and inline script bodies; the bundler guarantees that no body holds
  // "</script".
  std::string markup;
  // Holds the opening tags alone, so that their attributes can be checked separately from the
  // bodies.
  std::vector<std::string> script_tags;
  std::size_t at = 0;
  while (true) {
    const auto open = page.find("<script", at);
    if (open == std::string::npos) break;
    const auto tag_end = page.find('>', open);
    const auto close = page.find("</script>", tag_end);
    // Must stop the test here, since the offset is used for the next round.
    ASSERT_NE(close, std::string::npos);
    // Copies up to and including the opening tag and leaves out the body. The opening tag stays in
    // the markup, so a "src=" on it would also be caught by the search further down.
    markup += page.substr(at, tag_end + 1 - at);
    script_tags.push_back(page.substr(open, tag_end + 1 - open));
    // Resumes at the closing tag, which thereby becomes part of the next piece of markup.
    at = close;
  }
  // Adds what follows the last script body; without it the end of the page would go unchecked.
  markup += page.substr(at);
  ASSERT_EQ(script_tags.size(), 2u);
  // An exact comparison rules out every attribute, not just a source address.
  for (const auto& tag : script_tags) EXPECT_EQ(tag, "<script>") << "no script is loaded from elsewhere";

  // Markup and styles name no resource outside the page: no absolute or protocol-relative URL, every CSS
  // url() a data: URL, no linked or imported stylesheet, no frame or image element.
  markup = LowerAscii(markup);
  // The search terms are lower case and match whatever case the page used, because the markup was
  // lowered just before. Script bodies are left out, as library code may contain such text without
  // loading anything.
  for (const char* needle : {"http:", "https:", "src=", "href=", "action=", "<link", "<img", "<iframe",
                             "<object", "<embed", "<base", "//fonts."}) {
    EXPECT_EQ(Count(markup, needle), 0u) << needle;
  }
  EXPECT_EQ(markup.find("@import"), std::string::npos);
  std::size_t urls = 0;
  for (auto it = markup.find("url("); it != std::string::npos; it = markup.find("url(", it + 4)) {
    ++urls;
    // Six characters are enough for an optional quote plus "data:".
    const std::string arg = markup.substr(it + 4, 6);
    EXPECT_TRUE(arg.starts_with("data:") || arg.starts_with("\"data:") || arg.starts_with("'data:")) << arg;
  }
  // Guards the loop above, which would pass without checking anything if the page held no url() at
  // all.
  EXPECT_GT(urls, 0u) << "the fonts travel inline";
}

}  // namespace
}  // namespace platform::graphql
