#include "platform/graphql/transport/http_transports.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "platform/core/work_pool.hpp"
#include "platform/graphql/transport/response_json.hpp"
#include "platform/graphql/value/json.hpp"
#include "platform/http/headers.hpp"
#include "platform/http/websocket.hpp"

namespace platform::graphql {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The media type of a Content-Type or Accept item, without parameters, in lower case.
std::string MediaType(std::string_view item) {
  return Lower(http::TrimSpace(item.substr(0, item.find(';'))));
}

// The body is let go once written, before the response is sent: it may be large.
void WriteBody(http::ResponseWriter& w, int status, std::string_view content_type, std::string body) {
  w.SetHeader("Content-Type", content_type);
  w.WriteHeader(status);
  w.Write(body);
  body = std::string();
  w.End();
}

int FailureStatus(const RequestFailure& failure, std::string_view content_type) {
  switch (failure.kind) {
    case RequestFailure::Kind::kDocument:
      return content_type == kGraphQLResponseType ? 400 : 422;
    case RequestFailure::Kind::kRefused:
      return 406;
    case RequestFailure::Kind::kRequest:
      break;
  }
  return 200;
}

std::string FailureBody(const RequestFailure& failure) {
  std::string extensions;
  if (!failure.code.empty()) {
    extensions = "{\"code\":";
    AppendJsonString(extensions, failure.code);
    extensions.push_back('}');
  }
  std::string body = "{\"errors\":";
  AppendErrorsJson(body, failure.errors, extensions);
  body.push_back('}');
  return body;
}

// Decoding, preparation and execution all run on the work pool: a body of megabytes must not hold up the
// I/O threads. A subscription's first event is waited for by callback, holding no thread.
void Run(http::ResponseWriter w, http::Request r, std::shared_ptr<const RequestRunner> runner,
         std::function<Result<RawParams>(const http::Request&)> decode, OperationCheck check) {
  WorkPool::Shared().Submit([w = std::move(w), r = std::move(r), runner = std::move(runner),
                             decode = std::move(decode), check = std::move(check)]() mutable {
    const std::string_view type = NegotiateResponseType(r.Header("Accept"));
    Result<RawParams> params = decode(r);
    if (!params) return WriteRequestError(w, 400, params.error().message, type);
    Prepared prepared = runner->Prepare(std::move(params).value(), check);
    if (prepared.failure) {
      return WriteBody(w, FailureStatus(*prepared.failure, type), type, FailureBody(*prepared.failure));
    }
    auto next =
        std::make_shared<ResponseHandler>(runner->Execute(r.context(), std::move(prepared.operation)));
    // The writer and request go along rather than stay behind: whoever answers holds the last of them.
    const Context ctx = r.context();
    ResponseHandler& handler = *next;
    handler.WhenReady(ctx, [w = std::move(w), r = std::move(r), type, next = std::move(next)]() mutable {
      WorkPool::Shared().Submit([w = std::move(w), r = std::move(r), type, next = std::move(next)]() mutable {
        // Over HTTP an operation gives one response, a subscription its first event.
        std::optional<Response> response = (*next)(r.context());
        next.reset();
        std::string body = response ? ResponseJson(std::move(*response)) : std::string("{\"data\":null}");
        response.reset();
        WriteBody(w, 200, type, std::move(body));
      });
    });
  });
}

Result<ValueObject> DecodeObjectParameter(const http::Request& r, std::string_view name) {
  std::optional<std::string> text = r.Query(name);
  if (!text || text->empty()) return ValueObject{};
  Result<Value> value = ReadJson(*text);
  if (!value || !(value->kind() == Value::Kind::kObject || value->is_null())) {
    return Error(std::string(name) + " could not be decoded");
  }
  if (value->is_null()) return ValueObject{};
  return std::move(value->object());
}

Result<RawParams> DecodeQueryParameters(const http::Request& r) {
  RawParams params;
  params.query = r.Query("query").value_or("");
  params.operation_name = r.Query("operationName").value_or("");
  if (std::optional<std::string> text = r.Query("variables"); text && !text->empty()) {
    Result<Value> variables = ReadJson(*text);
    if (!variables || !(variables->kind() == Value::Kind::kObject || variables->is_null())) {
      return Error("variables could not be decoded");
    }
    if (!variables->is_null()) params.variables = std::move(variables).value();
  }
  Result<ValueObject> extensions = DecodeObjectParameter(r, "extensions");
  if (!extensions) return extensions.error();
  params.extensions = std::move(extensions).value();
  return params;
}

std::optional<std::string> OnlyQueries(const ast::OperationDefinition& operation) {
  if (operation.operation == ast::OperationType::kQuery) return std::nullopt;
  return "GET requests only allow query operations";
}

}  // namespace

std::string_view NegotiateResponseType(std::optional<std::string_view> accept) {
  if (!accept) return kJsonType;
  double graphql_q = 0;
  double json_q = 0;
  std::string_view list = *accept;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);

    double q = 1;
    for (size_t semi = item.find(';'); semi != std::string_view::npos;) {
      const size_t next = item.find(';', semi + 1);
      std::string_view param = http::TrimSpace(item.substr(semi + 1, next - semi - 1));
      if (param.size() > 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
        std::string number(param.substr(2));
        char* end = nullptr;
        const double parsed = std::strtod(number.c_str(), &end);
        q = end == number.c_str() ? 0 : std::clamp(parsed, 0.0, 1.0);
      }
      semi = next;
    }
    const std::string type = MediaType(item);
    if (type == kGraphQLResponseType) graphql_q = std::max(graphql_q, q);
    if (type == kJsonType || type == "application/*" || type == "*/*") json_q = std::max(json_q, q);
  }
  return graphql_q > 0 && graphql_q >= json_q ? kGraphQLResponseType : kJsonType;
}

void WriteRequestError(http::ResponseWriter& w, int status, std::string_view message,
                       std::string_view content_type) {
  std::string body = "{\"errors\":[";
  AppendErrorJson(body, GraphQLError(std::string(message)));
  body.append("]}");
  WriteBody(w, status, content_type, body);
}

Result<RawParams> DecodeRequestBody(std::string_view body) {
  const std::string prefix = "json request body could not be decoded: ";
  Result<Value> json = ReadJson(body);
  if (!json) return Error(prefix + json.error().message);
  if (json->kind() != Value::Kind::kObject) return Error(prefix + "the body is not a JSON object");
  RawParams params;
  for (auto& [name, value] : json->object()) {
    const bool text = name == "query" || name == "operationName";
    const bool object = name == "variables" || name == "extensions";
    if (!text && !object) continue;
    if (value.is_null()) continue;
    if (text) {
      if (value.kind() != Value::Kind::kString) return Error(prefix + '"' + name + "\" is not a string");
      (name == "query" ? params.query : params.operation_name) = value.text();
    } else {
      if (value.kind() != Value::Kind::kObject) return Error(prefix + '"' + name + "\" is not an object");
      if (name == "variables") {
        params.variables = std::move(value);
      } else {
        params.extensions = std::move(value.object());
      }
    }
  }
  return params;
}

bool OptionsTransport::Supports(const http::Request& r) const {
  return r.method() == "OPTIONS" || r.method() == "HEAD";
}

void OptionsTransport::Do(http::ResponseWriter w, http::Request r, std::shared_ptr<const RequestRunner>) {
  if (r.method() == "OPTIONS") {
    w.SetHeader("Allow", allowed_methods_);
    w.WriteHeader(200);
  } else {
    w.WriteHeader(405);
  }
  w.End();
}

bool GetTransport::Supports(const http::Request& r) const {
  return r.method() == "GET" && !http::IsUpgrade(r);
}

void GetTransport::Do(http::ResponseWriter w, http::Request r, std::shared_ptr<const RequestRunner> runner) {
  Run(std::move(w), std::move(r), std::move(runner), DecodeQueryParameters, OnlyQueries);
}

bool PostTransport::Supports(const http::Request& r) const {
  if (r.method() != "POST" || http::IsUpgrade(r)) return false;
  std::optional<std::string_view> type = r.Header("Content-Type");
  return type && MediaType(*type) == kJsonType;
}

void PostTransport::Do(http::ResponseWriter w, http::Request r, std::shared_ptr<const RequestRunner> runner) {
  Run(
      std::move(w), std::move(r), std::move(runner),
      [](const http::Request& request) { return DecodeRequestBody(request.body()); }, nullptr);
}

}  // namespace platform::graphql
