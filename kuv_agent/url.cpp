// Parsing and reference resolution (RFC 3986) are Boost.URL's; ours is the policy: which forms an
// endpoint may take, the texts of its errors, and that posts stay on the server's origin.
#include "kuv_agent/url.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "platform/core/ascii.hpp"

namespace kuv_agent {
namespace {

namespace urls = boost::urls;

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The checks whose texts the agent's log lines carry; Boost.URL would refuse the same addresses.
Result<void> CheckText(std::string_view text) {
  // Taken as unsigned, since with a signed char the bytes from 0x80 up would be negative and be
  // refused here as control characters.
  for (unsigned char c : text) {
    if (c < 0x21 || c == 0x7f) return Error("invalid control character or blank in URL");
  }
  std::string_view before_fragment = text.substr(0, text.find('#'));
  for (std::size_t i = 0; i < before_fragment.size(); ++i) {
    if (before_fragment[i] != '%') continue;
    // Catches an escape cut off by the end as well as wrong digits: in "/a%2" the percent sign is
    // at 2 and the size is 4, so 2 + 2 reaches the end and the error quotes "%2".
    if (i + 2 >= before_fragment.size() || !IsHex(before_fragment[i + 1]) || !IsHex(before_fragment[i + 2])) {
      return Error("invalid URL escape \"" + std::string(before_fragment.substr(i, 3)) + "\"");
    }
  }
  return Ok();
}

Result<urls::url> ParseAbsolute(std::string_view text) {
  if (Result<void> ok = CheckText(text); !ok) return ok.error();
  if (text.find("://") == std::string_view::npos) {
    // The user part is removed so that a password in the address does not end up in the error
    // text.
    return Error("missing scheme in URL \"" + WithoutUserInfo(text) + "\"");
  }
  auto parsed = urls::parse_uri(text);
  if (!parsed) return Error(parsed.error().message());
  if (parsed->encoded_host().empty()) return Error("missing host in URL");
  // The parse result only views the caller's text; the url made from it owns a copy and can
  // outlive that text.
  return urls::url(*parsed);
}

Result<urls::url> ParseReference(std::string_view text) {
  if (Result<void> ok = CheckText(text); !ok) return ok.error();
  auto parsed = urls::parse_uri_reference(text);
  if (!parsed) return Error(parsed.error().message());
  return urls::url(*parsed);
}

// scheme://host:port in lower case with the scheme's default port filled in, never the user part.
std::string Origin(const urls::url_view_base& url) {
  std::string scheme = platform::LowerAscii(url.scheme());
  std::string port(url.port());
  if (port.empty()) port = scheme == "http" ? "80" : scheme == "https" ? "443" : "";
  return scheme + "://" + platform::LowerAscii(url.encoded_host()) + (port.empty() ? "" : ":" + port);
}

}  // namespace

std::string UserInfoPassword(std::string_view address) {
  auto url = urls::parse_uri(address);
  if (!url || !url->has_password()) return "";
  return std::string(url->encoded_password());
}

std::string WithoutUserInfo(std::string_view address) {
  std::size_t sep = address.find("://");
  std::size_t start = sep == std::string_view::npos ? 0 : sep + 3;
  std::size_t end = address.find_first_of("/?#", start);
  std::string_view authority = address.substr(start, end == std::string_view::npos ? end : end - start);
  // The last "@" is the one that counts, so a password holding an unescaped "@" is removed whole;
  // one in the path or query lies outside the authority.
  std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  std::string out(address.substr(0, start));
  out += address.substr(start + at + 1);
  return out;
}

std::string LoginAddress(std::string_view base) {
  std::string address(base);
  if (!address.empty() && address.back() == '/') address.pop_back();
  if (!address.ends_with("/query")) address += "/query";
  return address;
}

std::string StreamAddress(std::string_view base) {
  std::string address(base);
  if (address.ends_with("/mcp")) return address;
  if (!address.empty() && address.back() == '/') address.pop_back();
  return address + "/mcp";
}

Result<std::string> PostAddress(std::string_view base, std::string_view endpoint) {
  // Without an endpoint, posts go to the base exactly as given, unparsed.
  if (endpoint.empty()) return std::string(base);
  Result<urls::url> parsed_base = ParseAbsolute(base);
  if (!parsed_base) return parsed_base.error().Wrap("failed to parse base URL");
  urls::url target = *parsed_base;
  // A leading "//" names a host of its own, so it is left to the general resolution and the origin
  // check below.
  if (endpoint.front() == '/' && !endpoint.starts_with("//")) {
    // The endpoint's path and query replace the base's; its scheme, user, host, port and fragment stay.
    Result<urls::url> ref = ParseReference(endpoint);
    if (!ref) return ref.error().Wrap("failed to parse endpoint URL");
    target.set_encoded_path(ref->encoded_path());
    if (ref->has_query()) {
      target.set_encoded_query(ref->encoded_query());
    } else {
      target.remove_query();
    }
    return std::string(target.buffer());
  }
  Result<urls::url> ref =
      endpoint.find("://") != std::string_view::npos ? ParseAbsolute(endpoint) : ParseReference(endpoint);
  if (!ref) return ref.error().Wrap("failed to parse endpoint URL");
  if (auto resolved = target.resolve(*ref); !resolved) {
    return Error(resolved.error().message()).Wrap("failed to parse endpoint URL");
  }
  // Scheme, host and port must all match, so https on the same host is refused for an http base.
  // The branch above needs no such check because it changes only path and query.
  if (Origin(target) != Origin(*parsed_base)) {
    return Error("refusing endpoint address on another origin: " + Origin(target) + " is not the server's " +
                 Origin(*parsed_base));
  }
  return std::string(target.buffer());
}

std::string ChatAddress(std::string_view base) {
  std::string address(base.empty() ? kDefaultChatBaseUrl : base);
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address + "/chat/completions";
}

}  // namespace kuv_agent
