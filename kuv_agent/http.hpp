#pragma once
// The agent's HTTP client over libcurl: whole exchanges with an optional time-out, and streamed bodies
// handed over as they arrive. Both can be cancelled through a stop token.
#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "kuv_agent/result.hpp"

namespace kuv_agent {

struct HttpRequest {
  std::string method = "POST";  // "GET" or "POST"
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  std::chrono::milliseconds timeout{0};  // for the whole exchange; 0 means none
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// The error text of a cancelled exchange.
inline constexpr std::string_view kCancelledText = "context canceled";

[[nodiscard]] Result<HttpResponse> HttpExchange(const HttpRequest& request, std::stop_token stop = {});

// Receives a streamed response. Returning false from either call ends the exchange.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  virtual bool OnStatus(long status) = 0;
  virtual bool OnData(std::string_view chunk) = 0;
};

enum class StreamEnd { kBodyEnded, kStopped, kRefused };

// Runs until the body ends, the sink refuses, or stop is requested. An error means the transfer
// failed.
[[nodiscard]] Result<StreamEnd> HttpStream(const HttpRequest& request, StreamSink& sink,
                                           std::stop_token stop);

}  // namespace kuv_agent
