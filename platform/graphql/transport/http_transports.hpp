#pragma once
// The HTTP transports: OPTIONS (and HEAD), GET with query parameters, POST with a JSON body.
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphql/transport/handler.hpp"

namespace platform::graphql {

class OptionsTransport final : public Transport {
 public:
  explicit OptionsTransport(std::string allowed_methods = "OPTIONS, GET, POST")
      : allowed_methods_(std::move(allowed_methods)) {}
  [[nodiscard]] bool Supports(const http::Request& r) const override;
  // OPTIONS: 200 with "Allow"; HEAD: 405.
  void Do(http::ResponseWriter w, http::Request r, std::shared_ptr<const RequestRunner> runner) override;

 private:
  std::string allowed_methods_;
};

// "query", "operationName", "variables" and "extensions" from the query string; queries only.
class GetTransport final : public Transport {
 public:
  [[nodiscard]] bool Supports(const http::Request& r) const override;
  void Do(http::ResponseWriter w, http::Request r, std::shared_ptr<const RequestRunner> runner) override;
};

// A JSON object body with content type application/json.
class PostTransport final : public Transport {
 public:
  [[nodiscard]] bool Supports(const http::Request& r) const override;
  void Do(http::ResponseWriter w, http::Request r, std::shared_ptr<const RequestRunner> runner) override;
};

inline constexpr std::string_view kJsonType = "application/json";
inline constexpr std::string_view kGraphQLResponseType = "application/graphql-response+json";

// The response type the client's Accept header asks for: application/graphql-response+json when the
// client rates it at least as high as application/json, else application/json.
[[nodiscard]] std::string_view NegotiateResponseType(std::optional<std::string_view> accept);

// A GraphQL response holding one error and no data; ends the response.
void WriteRequestError(http::ResponseWriter& w, int status, std::string_view message,
                       std::string_view content_type = kJsonType);

// Decodes a POST body: a JSON object whose query and operationName are strings and whose variables and
// extensions are objects, each possibly null or missing.
[[nodiscard]] Result<RawParams> DecodeRequestBody(std::string_view body);

}  // namespace platform::graphql
