/*
 * Checks what the server binary does as it starts: the lines it announces, the playground
 * fallback, the database file it leaves, and the exit status and message when it cannot run. Tests
 * that need a working server use Server, whose constructor throws if the start fails. Those that
 * expect a failure or reuse a directory drive ServerProcess directly and choose the directory and
 * PORT themselves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/e2e/harness.hpp"

namespace e2e {
namespace {

TEST(Startup, AnnouncesPlaygroundAndMcpAddressesOnItsPort) {
  Server server;
  const std::string port = std::to_string(server.port());
  const std::string err = server.process().Stderr();
  EXPECT_NE(err.find("connect to http://localhost:" + port + "/ for GraphQL playground"), std::string::npos)
      << err;
  EXPECT_NE(err.find("MCP server available at http://localhost:" + port + "/mcp"), std::string::npos) << err;
  // Lines carry the date and time prefix of the line logger.
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(err[0]))) << err;
}

TEST(Startup, PlaygroundTakesEveryPathAndMethodNoOtherRouteTakes) {
  Server server;
  // "/query/" and "/mcp/extra" are near misses: they expect a trailing slash or an extra segment
  // to fall through to the playground.
  const HttpRequest requests[] = {
      {"GET", "/", {}, ""},          {"GET", "/nothing/here", {}, ""}, {"POST", "/", {}, "x"},
      {"DELETE", "/", {}, ""},       {"GET", "/query/", {}, ""},       {"GET", "/mcp/extra", {}, ""},
  };
  for (const auto& request : requests) {
    HttpResponse res = server.Send(request);
    EXPECT_EQ(res.status, 200) << request.method << " " << request.target;
    EXPECT_EQ(res.headers["content-type"], "text/html; charset=UTF-8") << request.target;
    EXPECT_NE(res.body.find("<title>GraphQL playground</title>"), std::string::npos) << request.target;
  }
  HttpResponse head = server.Send({"HEAD", "/", {}, ""});
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
}

TEST(Startup, SecondStartKeepsTheDatabaseUnchanged) {
  TempDir dir;
  std::string schema_before;
  // dir outlives both runs, so run 1 opens the kuv.db that run 0 created; only the port is chosen
  // anew.
  for (int run = 0; run < 2; ++run) {
    ServerProcess p(dir.path(), {{"PORT", std::to_string(FreePort())}});
    ASSERT_TRUE(p.WaitForStderr("MCP server available at")) << p.Stderr();
    p.Kill();
    std::string bytes = ReadFile(dir.File("kuv.db"));
    ASSERT_FALSE(bytes.empty());
    // The comparison is byte for byte, so a second start that rewrites the file with the same rows
    // but one different byte still fails.
    if (run == 0) schema_before = bytes;
    else EXPECT_EQ(bytes, schema_before);
  }
}

struct FatalCase {
  const char* name;
  // Prepares the directory; returns the PORT value to use.
  std::function<std::string(const std::string& dir)> prepare;
  // Matched as a substring of stderr, so "failed to connect database:" accepts whatever reason
  // follows the colon.
  const char* line;
};

TEST(Startup, FatalLinesEndWithStatusOne) {
  const FatalCase cases[] = {
      {"not a database",
       [](const std::string& dir) {
         // The file exists but its 200 bytes do not begin with a SQLite header, so the failure is
         // expected at migration, not at connection.
         std::ofstream(dir + "/kuv.db") << std::string(200, 'x');
         return std::to_string(FreePort());
       },
       "failed to migrate database:file is not a database"},
      {"database cannot be created",
       [](const std::string& dir) {
         // A directory holding the file's name blocks its creation even for a user whom
         // permissions would not stop.
         std::filesystem::create_directory(dir + "/kuv.db");
         return std::to_string(FreePort());
       },
       "failed to connect database:"},
      {"port is not a number", [](const std::string&) { return std::string("not-a-port"); }, "listen tcp :not-a-port"},
  };
  for (const auto& c : cases) {
    // A new directory per case keeps one case's broken kuv.db from deciding the next.
    TempDir dir;
    std::string port = c.prepare(dir.path());
    ServerProcess p(dir.path(), {{"PORT", port}});
    EXPECT_EQ(p.WaitForExit(), 1) << c.name;
    EXPECT_NE(p.Stderr().find(c.line), std::string::npos) << c.name << ": " << p.Stderr();
  }
}

TEST(Startup, PortInUseStillWritesBothLinesThenTheListenerError) {
  // first holds its port until the test ends, and second has its own directory, so the port is all
  // they contend for.
  Server first;
  TempDir dir;
  ServerProcess second(dir.path(), {{"PORT", std::to_string(first.port())}});
  EXPECT_EQ(second.WaitForExit(), 1);
  const std::string err = second.Stderr();
  EXPECT_NE(err.find("MCP server available at"), std::string::npos) << err;
  EXPECT_NE(err.find("address already in use"), std::string::npos) << err;
}

}  // namespace
}  // namespace e2e
