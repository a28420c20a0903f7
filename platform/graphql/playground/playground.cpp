/*
 * Builds the playground page by filling a title and an endpoint into an HTML template linked into
 * the program. The marker positions are looked up once and cached; each call then copies the three
 * template pieces around them and puts the escaped values in between. The two values need
 * different escaping, since one lands in HTML text and the other in a script string.
 */
#include "platform/graphql/playground/playground.hpp"

#include <stdexcept>

// Bounds of the bundled page, placed in read-only data by playground_page_data.cpp (generated).
extern "C" __attribute__((visibility("hidden"))) const char platform_graphql_playground_page_begin[];
extern "C" __attribute__((visibility("hidden"))) const char platform_graphql_playground_page_end[];

namespace platform::graphql {
namespace {

constexpr std::string_view kTitleMarker = "@@PLAYGROUND_TITLE@@";
constexpr std::string_view kEndpointMarker = "@@PLAYGROUND_ENDPOINT@@";

// The length comes from the distance between the two symbols, so the data needs no terminating
// zero.
std::string_view Template() {
  return {platform_graphql_playground_page_begin,
          static_cast<std::size_t>(platform_graphql_playground_page_end -
                                   platform_graphql_playground_page_begin)};
}

// Byte offsets into the untouched template, where each marker starts.
struct Layout {
  std::size_t title;
  std::size_t endpoint;
};

// The bundler puts each marker into the template exactly once, title first; anything else is a broken build.
const Layout& TemplateLayout() {
  // A function-local static is initialised once even with concurrent callers. If the lambda
  // throws, the next call tries again.
  static const Layout layout = [] {
    const std::string_view page = Template();
    const std::size_t title = page.find(kTitleMarker);
    const std::size_t endpoint = page.find(kEndpointMarker);
    if (title == std::string_view::npos || endpoint == std::string_view::npos || endpoint < title) {
      throw std::logic_error("playground page template lacks its markers");
    }
    return Layout{title, endpoint};
  }();
  return layout;
}

// Each input character is handled once, so the "&" of an entity just written is not escaped again.
void AppendHtmlEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

void AppendUnicodeEscape(std::string& out, unsigned code) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xf];
}

// Escapes for a double-quoted string inside an inline <script>: besides quotes and backslashes, "<", ">" and
// "&" so that no "</script>" or "<!--" can form, and U+2028/U+2029, which older engines take as line ends.
void AppendJsStringEscaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == '"' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '&') {
      AppendUnicodeEscape(out, c);
    } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
      // The last byte, A8 or A9, selects U+2028 or U+2029. Other characters starting with E2 fall
      // through and are copied byte by byte.
      AppendUnicodeEscape(out, 0x2028 + (static_cast<unsigned char>(text[i + 2]) - 0xa8));
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
}

}  // namespace

// Cuts at offsets from the template instead of searching the growing output, so a title that
// spells the endpoint marker remains plain text.
std::string PlaygroundPage(std::string_view title, std::string_view endpoint) {
  const std::string_view page = Template();
  const Layout& layout = TemplateLayout();
  std::string out;
  out.reserve(page.size() + title.size() * 6 + endpoint.size() * 6);
  out += page.substr(0, layout.title);
  AppendHtmlEscaped(out, title);
  const std::size_t after_title = layout.title + kTitleMarker.size();
  out += page.substr(after_title, layout.endpoint - after_title);
  AppendJsStringEscaped(out, endpoint);
  out += page.substr(layout.endpoint + kEndpointMarker.size());
  return out;
}

}  // namespace platform::graphql
