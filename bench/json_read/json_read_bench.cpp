// The request-JSON readers on every request's path: a typical GraphQL POST body, one whose variables
// object is 1 MiB, and a tool call posted to the agent endpoint. Per parse it reports time and heap
// allocations, and the input's bytes per second. Beside them, the bare parsers over the same 1 MiB text
// with handlers that keep nothing: nlohmann's SAX parser, which the readers are built on, and Boost.JSON's
// basic_parser, which hands over number texts as it reads them; they tell how much of a reader's time is
// the library's scanning and how much is building values.
#include <benchmark/benchmark.h>

#include <boost/json/basic_parser_impl.hpp>
#include <nlohmann/json.hpp>

#include <string>

#include "bench/common/allocations.hpp"
#include "mcp/protocol.hpp"
#include "platform/graphql/transport/http_transports.hpp"

namespace {

// LargeBody and ToolCall paste this between JSON quotes as it is, so it must stay free of quotes,
// backslashes and line breaks.
constexpr std::string_view kQuery =
    "mutation CreateTask($input: NewTask!) { createTask(input: $input) { id title content priority dueDate "
    "createdAt status { id code label } assignee { id email } } }";

constexpr std::string_view kTypicalBody =
    R"({"query":"mutation CreateTask($input: NewTask!) { createTask(input: $input) { id title content )"
    R"(priority dueDate createdAt status { id code label } assignee { id email } } }",)"
    R"("operationName":"CreateTask","variables":{"input":{"title":"Write the quarterly report",)"
    R"("content":"Gather the figures from finance and draft the summary.","createdById":"1",)"
    R"("assigneeId":"2","statusId":"3","dueDate":"2024-06-30T17:00:00Z","priority":"high"}}})";

// {"query":...,"variables":{"items":[{...}, ...]}} of at least 1 MiB: strings with escapes, integers,
// decimals, booleans, nulls and a nested list in every element.
std::string LargeBody() {
  std::string body = "{\"query\":\"";
  body.append(kQuery).append("\",\"variables\":{\"items\":[");
  // The size is tested before an element is added, so the body ends with the element that reaches
  // 1,048,576 bytes and runs over by no more than that element and the closing brackets.
  for (int i = 0; body.size() < (1u << 20); ++i) {
    if (i > 0) body.push_back(',');
    const std::string n = std::to_string(i);
    body.append(R"({"id":")" + n + R"(","title":"Task number )" + n + R"( \"quoted\" \u00e9",)" +
                R"("estimate":)" + n + R"(.25,"count":)" + n + R"(,"negative":-)" + n +
                R"(,"done":false,"dueDate":null,"tags":["a","b",)" + n + R"(]})");
  }
  body.append("]}}");
  return body;
}

std::string ToolCall() {
  return R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"mutate","arguments":{)"
         R"("mutation":")" +
         std::string(kQuery) +
         R"(","variables":{"input":{"title":"Write the quarterly report","createdById":"1","priority":"high"}}}}})";
}

// Times parse over a text the caller builds beforehand and keeps alive, so building it stays out
// of the figures. parse must throw on failure: a rejected text then stops the run rather than
// being timed as a quick parse. The allocation figure is the counter's growth across the calls,
// averaged: 300 allocations in 100 iterations report 3.
template <class Parse>
void PerParse(benchmark::State& state, std::string_view text, Parse parse) {
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = bench::Allocations();
    parse(text);
    allocations += bench::Allocations() - before;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["allocs_per_parse"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// The result is destroyed on return, inside the timed loop, so freeing the values counts as well
// as building them. DoNotOptimize keeps the compiler from dropping a result nobody reads.
void DecodeBody(std::string_view text) {
  auto params = platform::graphql::DecodeRequestBody(text);
  if (!params) throw std::runtime_error(params.error().message);
  benchmark::DoNotOptimize(params);
}

void BM_PostBody(benchmark::State& state) { PerParse(state, kTypicalBody, DecodeBody); }
BENCHMARK(BM_PostBody);

void BM_PostBodyWith1MiBVariables(benchmark::State& state) {
  const std::string body = LargeBody();
  PerParse(state, body, DecodeBody);
}
BENCHMARK(BM_PostBodyWith1MiBVariables)->Unit(benchmark::kMillisecond);

void BM_AgentEndpointToolCall(benchmark::State& state) {
  const std::string body = ToolCall();
  PerParse(state, body, [](std::string_view text) {
    auto request = mcp::ReadRequest(text);
    if (!request) throw std::runtime_error(request.error().message);
    benchmark::DoNotOptimize(request);
  });
}
BENCHMARK(BM_AgentEndpointToolCall);

// Takes every event and keeps nothing.
struct NullSax : nlohmann::json_sax<nlohmann::json> {
  // Returning true tells the parser to go on; false from an event would end the parse early and
  // make sax_parse return false.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  // Malformed text ends here: the false becomes sax_parse's result, which the benchmark turns into
  // an exception.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

// LargeBody gives the same bytes on every call, so this figure compares directly with the reader's
// and Boost.JSON's at 1 MiB.
void BM_ReferenceNlohmannSaxOnly1MiB(benchmark::State& state) {
  const std::string body = LargeBody();
  PerParse(state, body, [](std::string_view text) {
    NullSax sax;
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &sax)) throw std::runtime_error("parse");
  });
}
BENCHMARK(BM_ReferenceNlohmannSaxOnly1MiB)->Unit(benchmark::kMillisecond);

// basic_parser calls these members by name through its template parameter, so there is no base
// class and no virtual call.
struct NullHandler {
  // size_t(-1) is the largest value of the type, so none of the four size limits cuts the parse
  // short.
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);
  using ec = boost::json::error_code;
  bool on_document_begin(ec&) { return true; }
  bool on_document_end(ec&) { return true; }
  bool on_object_begin(ec&) { return true; }
  bool on_object_end(std::size_t, ec&) { return true; }
  bool on_array_begin(ec&) { return true; }
  bool on_array_end(std::size_t, ec&) { return true; }
  // A key, string or number may come in pieces: part events first, then the final one. The escapes
  // in LargeBody's titles can split them this way.
  bool on_key_part(boost::json::string_view, std::size_t, ec&) { return true; }
  bool on_key(boost::json::string_view, std::size_t, ec&) { return true; }
  bool on_string_part(boost::json::string_view, std::size_t, ec&) { return true; }
  bool on_string(boost::json::string_view, std::size_t, ec&) { return true; }
  bool on_number_part(boost::json::string_view, ec&) { return true; }
  bool on_int64(std::int64_t, boost::json::string_view, ec&) { return true; }
  bool on_uint64(std::uint64_t, boost::json::string_view, ec&) { return true; }
  bool on_double(double, boost::json::string_view, ec&) { return true; }
  bool on_bool(bool, ec&) { return true; }
  bool on_null(ec&) { return true; }
  // Comments are off in the default options, but the parser's code still names these two members.
  bool on_comment_part(boost::json::string_view, ec&) { return true; }
  bool on_comment(boost::json::string_view, ec&) { return true; }
};

void BM_ReferenceBoostJsonParserOnly1MiB(benchmark::State& state) {
  const std::string body = LargeBody();
  PerParse(state, body, [](std::string_view text) {
    boost::json::parse_options options;
    // The body nests five deep (document, variables, items, element, tags), far below this limit.
    options.max_depth = 512;
    boost::json::basic_parser<NullHandler> parser(options);
    boost::json::error_code ec;
    // The false says that no more text follows, so a document that stops early sets ec instead of
    // waiting for the rest.
    parser.write_some(false, text.data(), text.size(), ec);
    if (ec) throw std::runtime_error(ec.message());
  });
}
BENCHMARK(BM_ReferenceBoostJsonParserOnly1MiB)->Unit(benchmark::kMillisecond);

}  // namespace
