#pragma once
// The JSON form of a GraphQL response as the transports send it.
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphql/execution/executable_schema.hpp"
#include "platform/graphql/language/error.hpp"

namespace platform::graphql {

// {"message":…,"locations":[{"line":…,"column":…}],"path":[…]} with "extensions" holding the JSON text of
// extensions when it is not empty; locations and path only when there are some.
void AppendErrorJson(std::string& out, const GraphQLError& error, std::string_view extensions = {});
// [error,…]
void AppendErrorsJson(std::string& out, const std::vector<GraphQLError>& errors,
                      std::string_view extensions = {});
// {"data":…,"errors":[…],"extensions":…}, each member only when the response has it.
void AppendResponseJson(std::string& out, const Response& response);
// head, the response as AppendResponseJson writes it, then tail: written around the data's own bytes, which
// are not copied (a response's data may be as large as the response-size limit).
[[nodiscard]] std::string ResponseJson(Response&& response, std::string_view head = {},
                                       std::string_view tail = {});

}  // namespace platform::graphql
