#pragma once
// An HTTP request as handlers see it: immutable, cheap to copy, safe to read from any thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/context.hpp"

namespace platform::http {

namespace detail {
struct RequestData;
}

class Request {
 public:
  Request(std::shared_ptr<const detail::RequestData> data, Context context);

  [[nodiscard]] std::string_view method() const;
  // The request target as sent, e.g. "/message?sessionId=abc".
  [[nodiscard]] std::string_view target() const;
  // The percent-decoded path of the target.
  [[nodiscard]] const std::string& path() const;
  // What follows '?' in the target, undecoded.
  [[nodiscard]] std::string_view raw_query() const;
  // The first value of a query parameter, percent-decoded.
  [[nodiscard]] std::optional<std::string> Query(std::string_view name) const;
  // The first value of a header field, trimmed; names compare without case.
  [[nodiscard]] std::optional<std::string_view> Header(std::string_view name) const;
  [[nodiscard]] std::vector<std::string_view> HeaderValues(std::string_view name) const;
  [[nodiscard]] const std::string& body() const;
  // The peer as "address:port" ("[v6-address]:port" for IPv6).
  [[nodiscard]] const std::string& remote_address() const;

  // Cancelled when the client goes away, the response has been sent, or the connection ends.
  [[nodiscard]] const Context& context() const { return context_; }
  // The same request under another context, for middleware that adds values for the next handler.
  [[nodiscard]] Request WithContext(Context context) const;

  [[nodiscard]] const detail::RequestData& data() const { return *data_; }

 private:
  std::shared_ptr<const detail::RequestData> data_;
  Context context_;
};

}  // namespace platform::http
