#pragma once
// Internal to platform/http: the parsed request behind Request. Carries Beast; public headers never
// include it.
#include <string>
#include <string_view>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace platform::http::detail {

struct RequestData {
  boost::beast::http::request<boost::beast::http::string_body> message;
  std::string_view target;  // views into message, which never changes after parsing
  std::string_view raw_query;
  std::string path;
  std::string remote;
};

}  // namespace platform::http::detail
