/*
 * Writes responses and errors as JSON by appending to a string. Data and extensions arrive as
 * finished JSON text and are inserted as they are, while messages and path names go through
 * AppendJsonString. Both response writers share AppendAfterData, which closes the object, so they
 * agree on the members; ResponseJson differs in reusing the data's own buffer.
 */
#include "platform/graphql/transport/response_json.hpp"

#include <variant>

#include "platform/graphql/input_value/json.hpp"

namespace platform::graphql {

void AppendErrorJson(std::string& out, const GraphQLError& error, std::string_view extensions) {
  out.append("{\"message\":");
  AppendJsonString(out, error.message);
  if (!error.locations.empty()) {
    out.append(",\"locations\":[");
    for (size_t i = 0; i < error.locations.size(); ++i) {
      if (i > 0) out.push_back(',');
      out.append("{\"line\":")
          .append(std::to_string(error.locations[i].line))
          .append(",\"column\":")
          .append(std::to_string(error.locations[i].column))
          .push_back('}');
    }
    out.push_back(']');
  }
  if (!error.path.empty()) {
    out.append(",\"path\":[");
    for (size_t i = 0; i < error.path.size(); ++i) {
      if (i > 0) out.push_back(',');
      // Field names are quoted and list indexes are bare numbers, so a path can read
      // ["items",0,"name"].
      if (const auto* name = std::get_if<std::string>(&error.path[i])) {
        AppendJsonString(out, *name);
      } else {
        out.append(std::to_string(std::get<int64_t>(error.path[i])));
      }
    }
    out.push_back(']');
  }
  // Inserted without escaping, so the caller must pass valid JSON.
  if (!extensions.empty()) out.append(",\"extensions\":").append(extensions);
  out.push_back('}');
}

void AppendErrorsJson(std::string& out, const std::vector<GraphQLError>& errors,
                      std::string_view extensions) {
  out.push_back('[');
  for (size_t i = 0; i < errors.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendErrorJson(out, errors[i], extensions);
  }
  out.push_back(']');
}

namespace {

// The members after "data", and the closing brace.
void AppendAfterData(std::string& out, const Response& response, bool first) {
  // Puts the comma before a member, not after it, so no trailing comma is left whichever members
  // are absent.
  auto member = [&](std::string_view name) {
    if (!first) out.push_back(',');
    first = false;
    out.push_back('"');
    out.append(name).append("\":");
  };
  if (!response.errors.empty()) {
    member("errors");
    AppendErrorsJson(out, response.errors);
  }
  if (response.extensions && !response.extensions->empty()) {
    member("extensions");
    out.append(*response.extensions);
  }
  out.push_back('}');
}

// Empty data is written as null, whereas data that is not set leaves the whole member out. The
// result may point into data and must not outlive it.
std::string_view DataText(const std::string& data) {
  return data.empty() ? std::string_view("null") : std::string_view(data);
}

}  // namespace

void AppendResponseJson(std::string& out, const Response& response) {
  out.push_back('{');
  if (response.data) out.append("\"data\":").append(DataText(*response.data));
  // With no data the next member is the first and takes no comma; a response with nothing set
  // becomes {}.
  AppendAfterData(out, response, !response.data);
}

std::string ResponseJson(Response&& response, std::string_view head, std::string_view tail) {
  std::string out;
  // There is no data buffer to reuse here, so the plain writer does the work.
  if (!response.data || response.data->empty()) {
    out.append(head);
    AppendResponseJson(out, response);
    out.append(tail);
    return out;
  }
  // Takes over the buffer. For the data {"a":1} with no errors, extensions, head or tail, 8 bytes
  // go before its 7 and 1 after, so 16 are reserved.
  out = std::move(*response.data);
  response.data.reset();
  std::string before(head);
  before.append("{\"data\":");
  std::string after;
  // Passes false because "data" is already written, so a following member needs its comma.
  AppendAfterData(after, response, false);
  after.append(tail);
  // One move of the bytes in place when the data left room for what goes around it, else one copy.
  out.reserve(before.size() + out.size() + after.size());
  out.insert(0, before);
  out.append(after);
  return out;
}

}  // namespace platform::graphql
