#include "kuv_agent/url.hpp"

#include <algorithm>
#include <vector>

namespace kuv_agent {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

Result<void> CheckText(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x21 || c == 0x7f) return Error("invalid control character or blank in URL");
  }
  return Ok();
}

Result<void> CheckEscapes(std::string_view part) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] != '%') continue;
    if (i + 2 >= part.size() || !IsHex(part[i + 1]) || !IsHex(part[i + 2])) {
      return Error("invalid URL escape \"" + std::string(part.substr(i, 3)) + "\"");
    }
  }
  return Ok();
}

// Splits "path?query#fragment" into the url's last three parts.
Result<void> SplitTail(std::string_view tail, Url& url) {
  std::size_t hash = tail.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = std::string(tail.substr(hash + 1));
    url.has_fragment = true;
    tail = tail.substr(0, hash);
  }
  std::size_t question = tail.find('?');
  if (question != std::string_view::npos) {
    url.query = std::string(tail.substr(question + 1));
    url.has_query = true;
    tail = tail.substr(0, question);
  }
  if (Result<void> ok = CheckEscapes(tail); !ok) return ok;
  url.path = std::string(tail);
  return Ok();
}

std::string DefaultPort(std::string_view scheme) {
  if (scheme == "http") return "80";
  if (scheme == "https") return "443";
  return "";
}

// RFC 3986, 5.2.4.
std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string_view> out;
  bool absolute = !path.empty() && path.front() == '/';
  std::size_t start = absolute ? 1 : 0;
  bool trailing = false;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::string_view seg =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    trailing = false;
    if (seg == ".") {
      trailing = true;
    } else if (seg == "..") {
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else {
      out.push_back(seg);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) result += '/';
    result += out[i];
  }
  if (trailing && !result.empty() && result.back() != '/') result += '/';
  return result;
}

bool HasScheme(std::string_view ref) {
  std::size_t colon = ref.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = ref[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string Url::ToString() const {
  std::string out = scheme + "://";
  if (!userinfo.empty()) out += userinfo + "@";
  out += host;
  if (!port.empty()) out += ":" + port;
  out += path;
  if (has_query) out += "?" + query;
  if (has_fragment) out += "#" + fragment;
  return out;
}

std::string Url::Origin() const {
  std::string s = LowerText(scheme);
  std::string p = port.empty() ? DefaultPort(s) : port;
  return s + "://" + LowerText(host) + (p.empty() ? "" : ":" + p);
}

Result<Url> ParseAbsoluteUrl(std::string_view text) {
  if (Result<void> ok = CheckText(text); !ok) return ok.error();
  std::size_t sep = text.find("://");
  if (sep == std::string_view::npos || !HasScheme(text.substr(0, sep + 1))) {
    return Error("missing scheme in URL \"" + WithoutUserInfo(text) + "\"");
  }
  Url url;
  url.scheme = std::string(text.substr(0, sep));
  std::string_view rest = text.substr(sep + 3);
  std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    url.userinfo = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return Error("missing ']' in host");
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return Error("invalid text after IPv6 host");
      port = after.substr(1);
    }
  } else if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  for (char c : port) {
    if (c < '0' || c > '9') return Error("invalid port \":" + std::string(port) + "\" after host");
  }
  if (host.empty()) return Error("missing host in URL");
  url.host = std::string(host);
  url.port = std::string(port);
  if (Result<void> ok = SplitTail(tail, url); !ok) return ok.error();
  return url;
}

std::string WithoutUserInfo(std::string_view address) {
  std::size_t sep = address.find("://");
  std::size_t start = sep == std::string_view::npos ? 0 : sep + 3;
  std::size_t end = address.find_first_of("/?#", start);
  std::string_view authority = address.substr(start, end == std::string_view::npos ? end : end - start);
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
  if (endpoint.empty()) return std::string(base);
  Result<Url> parsed_base = ParseAbsoluteUrl(base);
  if (!parsed_base) return parsed_base.error().Wrap("failed to parse base URL");
  Url target = *parsed_base;
  if (endpoint.front() == '/' && !endpoint.starts_with("//")) {
    Url ref;
    if (Result<void> ok = CheckText(endpoint); !ok) return ok.error().Wrap("failed to parse endpoint URL");
    if (Result<void> ok = SplitTail(endpoint, ref); !ok)
      return ok.error().Wrap("failed to parse endpoint URL");
    target.path = ref.path;
    target.query = ref.query;
    target.has_query = ref.has_query;
    return target.ToString();
  }
  // Any other form is a reference resolved against the base (RFC 3986, 5.2.2).
  if (HasScheme(endpoint)) {
    Result<Url> absolute = ParseAbsoluteUrl(endpoint);
    if (!absolute) return absolute.error().Wrap("failed to parse endpoint URL");
    target = *absolute;
  } else if (endpoint.starts_with("//")) {
    Result<Url> absolute = ParseAbsoluteUrl(parsed_base->scheme + ":" + std::string(endpoint));
    if (!absolute) return absolute.error().Wrap("failed to parse endpoint URL");
    target = *absolute;
  } else {
    Url ref;
    if (Result<void> ok = CheckText(endpoint); !ok) return ok.error().Wrap("failed to parse endpoint URL");
    if (Result<void> ok = SplitTail(endpoint, ref); !ok)
      return ok.error().Wrap("failed to parse endpoint URL");
    target.has_fragment = ref.has_fragment;
    target.fragment = ref.fragment;
    if (ref.path.empty()) {
      if (ref.has_query) {
        target.query = ref.query;
        target.has_query = true;
      }
    } else {
      std::string_view base_path = parsed_base->path;
      std::size_t slash = base_path.rfind('/');
      std::string merged = slash == std::string_view::npos
                               ? "/" + ref.path
                               : std::string(base_path.substr(0, slash + 1)) + ref.path;
      target.path = RemoveDotSegments(merged);
      target.query = ref.query;
      target.has_query = ref.has_query;
    }
  }
  if (target.Origin() != parsed_base->Origin()) {
    return Error("refusing endpoint address on another origin: " + target.Origin() + " is not the server's " +
                 parsed_base->Origin());
  }
  return target.ToString();
}

std::string ChatAddress(std::string_view base) {
  std::string address(base.empty() ? kDefaultChatBaseUrl : base);
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address + "/chat/completions";
}

}  // namespace kuv_agent
