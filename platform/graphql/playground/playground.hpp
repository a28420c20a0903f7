#pragma once
// The interactive GraphQL page: GraphiQL built into the program as one self-contained HTML document, so the
// page loads without any outside network.
#include <string>
#include <string_view>

namespace platform::graphql {

// The page titled `title` (HTML-escaped), whose queries go to `endpoint` resolved against the address the
// page was loaded from, and whose subscriptions go to the same place over ws:// or wss:// (by the page's
// protocol). `endpoint` is placed in a JavaScript string, escaped.
[[nodiscard]] std::string PlaygroundPage(std::string_view title, std::string_view endpoint);

}  // namespace platform::graphql
