#pragma once
// Runs the real server binary in a temporary directory on a free port and talks HTTP to it.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/child_process.hpp"
#include "platform/testing/port.hpp"
#include "platform/testing/temp_dir.hpp"

namespace e2e {

struct HttpResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

struct HttpRequest {
  std::string method = "GET";
  std::string target = "/";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

using platform::testing::ChildProcess;
using platform::testing::DescriptorLimits;
using platform::testing::FreePort;
using platform::testing::ReadFile;
using platform::testing::TempDir;

// The server binary run in dir with the given environment additions (PORT among them, or not).
class ServerProcess : public ChildProcess {
 public:
  ServerProcess(const std::string& dir, platform::testing::Environment env, DescriptorLimits limits = {})
      : ChildProcess(KUV_SERVER_BINARY, dir, std::move(env), ".", limits) {}
};

// A started server on a free port with a fresh directory; ready once "/mcp" is announced.
class Server {
 public:
  explicit Server(std::vector<std::pair<std::string, std::string>> env = {}, DescriptorLimits limits = {});
  int port() const { return port_; }
  std::string dir() const { return dir_.path().string(); }
  ChildProcess& process() { return *process_; }
  HttpResponse Send(const HttpRequest& request) const;
  HttpResponse Get(const std::string& target) const;
  HttpResponse PostJson(const std::string& target, const std::string& body,
                        const std::string& bearer = "") const;

 private:
  TempDir dir_{"kuv-e2e-"};
  int port_;
  std::unique_ptr<ServerProcess> process_;
};

// One request on a new connection to 127.0.0.1:port.
HttpResponse SendHttp(int port, const HttpRequest& request);

}  // namespace e2e
