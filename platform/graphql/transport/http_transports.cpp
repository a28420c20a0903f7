#include "platform/graphql/transport/http_transports.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/core/work_pool.hpp"
#include "platform/graphql/transport/response_json.hpp"
#include "platform/graphql/input_value/json.hpp"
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

using Decode = Result<RawParams> (*)(const http::Request&);

// A request of at most this many bytes may run on the I/O thread that read it: decoding it, and parsing
// and validating a document the cache does not hold yet, then take microseconds. Larger ones are decoded
// on the work pool, so that a body of megabytes does not hold up an I/O thread.
constexpr std::size_t kInlineRequestBytes = 16 * 1024;

// One request over GET or POST, from its decoding to its answer. It is shared rather than copied: the writer
// and the request go along to whoever answers instead of staying behind.
struct Call {
  http::ResponseWriter w;
  http::Request r;
  std::shared_ptr<const RequestRunner> runner;
  std::string_view type;
};

// Over HTTP an operation gives one response, a subscription its first event. The body is written around the
// data's own bytes, and the handler and the response are let go before it is sent.
void Answer(Call& x, std::shared_ptr<ResponseHandler> next) {
  std::optional<Response> response = (*next)(x.r.context());
  next.reset();
  std::string body = response ? ResponseJson(std::move(*response)) : std::string("{\"data\":null}");
  response.reset();
  WriteBody(x.w, 200, x.type, std::move(body));
}

// Answers on this thread when the response is ready at once, as a query's or a mutation's is. A
// subscription's first event is waited for by callback, holding no thread, and answered on the work pool.
void Execute(const std::shared_ptr<Call>& x, std::shared_ptr<const OperationContext> op) {
  auto next = std::make_shared<ResponseHandler>(x->runner->Execute(x->r.context(), std::move(op)));
  auto waiting_on = std::make_shared<std::atomic<std::thread::id>>(std::this_thread::get_id());
  next->WhenReady(x->r.context(), [x, next, waiting_on]() mutable {
    if (waiting_on->load() == std::this_thread::get_id()) return Answer(*x, std::move(next));
    WorkPool::Shared().Submit(
        [x = std::move(x), next = std::move(next)]() mutable { Answer(*x, std::move(next)); });
  });
  waiting_on->store(std::thread::id());
}

// On an I/O thread only a query runs on: a mutation waits for the writers' turn and its commit, a
// subscription for its first event, and both go to the work pool.
void Prepare(const std::shared_ptr<Call>& x, Decode decode, const OperationCheck& check, bool io_thread) {
  Result<RawParams> params = decode(x->r);
  if (!params) return WriteRequestError(x->w, 400, params.error().message, x->type);
  Prepared prepared = x->runner->Prepare(std::move(params).value(), check);
  if (prepared.failure) {
    return WriteBody(x->w, FailureStatus(*prepared.failure, x->type), x->type,
                     FailureBody(*prepared.failure));
  }
  if (io_thread && prepared.operation->operation->operation != ast::OperationType::kQuery) {
    return WorkPool::Shared().Submit(
        [x, op = std::move(prepared.operation)]() mutable { Execute(x, std::move(op)); });
  }
  Execute(x, std::move(prepared.operation));
}

// A small request runs where it was read while the server grants a turn; the rest start on the work pool.
void Run(http::ResponseWriter w, http::Request r, std::shared_ptr<const RequestRunner> runner, Decode decode,
         OperationCheck check) {
  const std::string_view type = NegotiateResponseType(r.Header("Accept"));
  const std::size_t size = r.target().size() + r.body().size();
  const std::optional<http::InlineTurn> turn =
      size <= kInlineRequestBytes ? http::TakeInlineTurn(w) : std::nullopt;
  auto x = std::make_shared<Call>(Call{std::move(w), std::move(r), std::move(runner), type});
  if (turn) return Prepare(x, decode, check, true);
  WorkPool::Shared().Submit(
      [x = std::move(x), decode, check = std::move(check)] { Prepare(x, decode, check, false); });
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
