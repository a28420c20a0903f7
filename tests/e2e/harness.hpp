#pragma once
// Runs the real server binary in a temporary directory on a free port and talks HTTP to it.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// A port that was free a moment ago.
int FreePort();

// A fresh temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Open-file limits for a child; zero keeps the one it inherits.
struct DescriptorLimits {
  std::uint64_t soft = 0;
  std::uint64_t hard = 0;
};

// A program run in a directory of its own, its standard output and error kept in files there.
class ChildProcess {
 public:
  // Starts the server binary in dir with the given environment additions (PORT among them, or not).
  ChildProcess(const std::string& dir, std::vector<std::pair<std::string, std::string>> env,
               DescriptorLimits limits = {});
  // Starts binary; its output files are named prefix + "stdout" and prefix + "stderr".
  ChildProcess(const char* binary, const std::string& dir,
               std::vector<std::pair<std::string, std::string>> env, const std::string& prefix,
               DescriptorLimits limits = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits until standard error holds text, or the process ends, or the time is up.
  bool WaitForStderr(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Waits for the process to end; its exit status, or -1 when it did not end in time.
  int WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(20));
  std::string Stdout() const;
  std::string Stderr() const;
  void Signal(int sig) const;
  void Kill();

 private:
  // Notes the exit status once the process has ended; true when it has.
  bool Reap();

  pid_t pid_ = -1;
  std::string out_path_;
  std::string err_path_;
  bool exited_ = false;
  int status_ = -1;
};

// A started server on a free port with a fresh directory; ready once "/mcp" is announced.
class Server {
 public:
  explicit Server(std::vector<std::pair<std::string, std::string>> env = {}, DescriptorLimits limits = {});
  int port() const { return port_; }
  const std::string& dir() const { return dir_.path(); }
  ChildProcess& process() { return *process_; }
  HttpResponse Send(const HttpRequest& request) const;
  HttpResponse Get(const std::string& target) const;
  HttpResponse PostJson(const std::string& target, const std::string& body,
                        const std::string& bearer = "") const;

 private:
  TempDir dir_;
  int port_;
  std::unique_ptr<ChildProcess> process_;
};

// One request on a new connection to 127.0.0.1:port.
HttpResponse SendHttp(int port, const HttpRequest& request);

std::string ReadFile(const std::string& path);

}  // namespace e2e
