/*
 * Drives a server over loopback connections and checks what comes back on the wire. TestServer
 * takes a callback that registers the handlers, and a Client sends requests and reads replies; the
 * tests of listening and stopping use a Server directly. Handlers that leave a response open pass
 * a copy of the writer out through a promise. What handlers capture by reference is declared
 * before the server, so it is destroyed after it. Waits on futures with kPatience turn a missing
 * event into a failure rather than a hang.
 */
#include "platform/http/server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "platform/http/testing/loopback.hpp"

namespace platform::http {
namespace {

using testing::Client;
using testing::Reply;
using testing::TestServer;
using namespace std::chrono_literals;

// Long enough never to matter when the code is right; only a broken server waits this out.
constexpr auto kPatience = 10s;

// The handler owns a copy of the text, since it runs after the call that made it has returned.
Handler Text(std::string text) {
  return [text](ResponseWriter w, Request) {
    w.Write(text);
    w.End();
  };
}

TEST(Server, RoutesByExactPathAndSendsTheRestToRoot) {
  TestServer server([](Server& s) {
    s.Handle("/", Text("root"));
    s.Handle("/query", Text("query"));
    s.Handle("/mcp", Text("mcp"));
  });
  struct Case {
    const char* method;
    const char* target;
    const char* want;
  };
  // The path is matched after decoding, so "%71" becomes "q" and finds "/query". A query string is
  // cut off first, and a target in absolute form is routed by its path alone. A trailing slash or
  // another letter case makes a different path, which falls to the root route.
  const Case cases[] = {
      {"GET", "/query", "query"},      {"GET", "/query/", "root"},
      {"GET", "/query/extra", "root"}, {"GET", "/mcp?x=1", "mcp"},
      {"POST", "/", "root"},           {"DELETE", "/nowhere", "root"},
      {"GET", "/%71uery", "query"},    {"GET", "http://host/mcp", "mcp"},
      {"PUT", "/Query", "root"},
  };
  // One connection carries all nine requests, so a wrongly framed reply would also upset the ones
  // after it.
  Client client(server.port());
  for (const auto& c : cases) {
    client.Send(std::string(c.method) + " " + c.target + " HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n");
    Reply reply = client.Read();
    EXPECT_EQ(reply.status, 200) << c.method << " " << c.target;
    EXPECT_EQ(reply.body, c.want) << c.method << " " << c.target;
  }
}

TEST(Server, WithoutRootRouteUnknownPathsGet404) {
  TestServer server([](Server& s) { s.Handle("/only", Text("only")); });
  Client client(server.port());
  Reply reply = client.Get("/other");
  EXPECT_EQ(reply.status, 404);
  // The line feed at the end comes from WriteError.
  EXPECT_EQ(reply.body, "404 page not found\n");
  EXPECT_EQ(client.Get("/only").body, "only");
}

TEST(Server, RequestShowsItsParts) {
  TestServer server([](Server& s) {
    s.Handle("/echo", [](ResponseWriter w, Request r) {
      std::string out;
      // Bars separate the parts, so the expected text shows each one in place. The query parameter
      // is asked for by its decoded name, with a space where the target has "+".
      out += std::string(r.method()) + "|" + std::string(r.target()) + "|" + r.path() + "|" +
             std::string(r.raw_query()) + "|" + r.Query("session id").value_or("<none>") + "|" +
             std::string(r.Header("x-custom").value_or("<none>")) + "|" +
             std::string(r.Header("X-Missing").value_or("<none>")) + "|" + r.body();
      w.SetHeader("X-Remote", r.remote_address());
      w.Write(out);
      w.End();
    });
  });
  Client client(server.port());
  // The header name differs in case from the one looked up, its value has blanks on both sides,
  // and both the header and the parameter occur twice. The first value must win each time, giving
  // "spaced value" and "a/b".
  client.Send(
      "POST /echo?session+id=a%2Fb&session+id=second HTTP/1.1\r\nHost: t\r\nX-CUSTOM:   spaced value  \r\n"
      "x-custom: later\r\nContent-Length: 4\r\n\r\nbody");
  Reply reply = client.Read();
  EXPECT_EQ(reply.body,
            "POST|/echo?session+id=a%2Fb&session+id=second|/echo|session+id=a%2Fb&session+id=second|a/b|"
            "spaced value|<none>|body");
  // The client's port varies from run to run, so only the address before it is compared.
  EXPECT_TRUE(reply.Header("x-remote").starts_with("127.0.0.1:")) << reply.Header("x-remote");
}

TEST(Server, MiddlewarePassesContextValuesToTheNextHandler) {
  // Static, so that the lambdas below can use the key without capturing it.
  static const ContextKey<std::string> kCaller("caller");
  Middleware with_caller = [](Handler next) {
    // The wrapped handler is captured by value, because the middleware call is over by the time
    // requests arrive.
    return [next](ResponseWriter w, Request r) {
      // Header returns a view into the request, so the value is copied into a string before it
      // goes into the context.
      std::string caller(r.Header("Authorization").value_or("anonymous"));
      next(std::move(w), r.WithContext(r.context().WithValue(kCaller, caller)));
    };
  };
  TestServer server([&](Server& s) {
    s.Handle("/who", with_caller([](ResponseWriter w, Request r) {
               // A null pointer here would mean that the value did not reach the next handler.
               const std::string* caller = r.context().Value(kCaller);
               w.Write(caller ? *caller : "<missing>");
               w.End();
             }));
  });
  Client client(server.port());
  EXPECT_EQ(client.Get("/who", "Authorization: bearer x\r\n").body, "bearer x");
  EXPECT_EQ(client.Get("/who").body, "anonymous");
}

TEST(Server, KeepsTheConnectionForTheNextRequest) {
  TestServer server([](Server& s) { s.Handle("/", Text("hello")); });
  Client client(server.port());
  Reply first = client.Get("/a");
  Reply second = client.Get("/b");
  EXPECT_EQ(first.body, "hello");
  EXPECT_EQ(first.Header("content-length"), "5");
  EXPECT_EQ(second.body, "hello");
  // HTTP/1.1 connections persist by default, so HeadLocked adds no Connection field when the
  // connection stays open.
  EXPECT_EQ(second.Header("connection"), "");
}

TEST(Server, HonoursConnectionClose) {
  TestServer server([](Server& s) { s.Handle("/", Text("bye")); });
  struct Case {
    const char* request;
  };
  // HTTP/1.1 needs an explicit "close", while an HTTP/1.0 request closes the connection without
  // asking.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"},
      {"GET / HTTP/1.0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    // Each case needs its own client, as the server ends the connection after the reply.
    Client client(server.port());
    client.Send(c.request);
    Reply reply = client.Read();
    EXPECT_EQ(reply.body, "bye") << c.request;
    EXPECT_EQ(reply.Header("connection"), "close") << c.request;
    EXPECT_TRUE(client.AtEnd()) << c.request;
  }
}

TEST(Server, AnswersPipelinedRequestsInOrder) {
  std::promise<ResponseWriter> slow_writer;
  TestServer server([&](Server& s) {
    s.Handle("/", [](ResponseWriter w, Request r) {
      w.Write("path " + r.path());
      w.End();
    });
    // Held open while the next request arrives, so its bytes come in during the response.
    s.Handle("/slow", [&](ResponseWriter w, Request) { slow_writer.set_value(w); });
  });
  Client client(server.port());
  // Both requests leave in one send, so the server may read the second together with the first and
  // must keep it for later.
  client.Send("GET /one HTTP/1.1\r\nHost: t\r\n\r\nGET /slow HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(client.Read().body, "path /one");
  auto held = slow_writer.get_future();
  // Once the writer is here, the slow handler has run and its response is still open.
  ASSERT_EQ(held.wait_for(kPatience), std::future_status::ready);
  client.Send("GET /two HTTP/1.1\r\nHost: t\r\n\r\nGET /three HTTP/1.1\r\nHost: t\r\n\r\n");
  {
    ResponseWriter w = held.get();
    w.Write("slow done");
    w.End();
  }
  // Replies must follow the order of the requests, although two and three were sent before the
  // slow response was finished.
  EXPECT_EQ(client.Read().body, "slow done");
  EXPECT_EQ(client.Read().body, "path /two");
  EXPECT_EQ(client.Read().body, "path /three");
}

TEST(Server, HeadGetsTheHeadersOfGetWithoutABody) {
  TestServer server([](Server& s) {
    s.Handle("/", [](ResponseWriter w, Request r) {
      w.SetHeader("X-Method", r.method());
      w.Write("hello");
      w.End();
    });
  });
  Client client(server.port());
  client.Send("HEAD / HTTP/1.1\r\nHost: t\r\n\r\n");
  // The reader has to be told, as the length of 5 would otherwise make it wait for a body that
  // does not come.
  Reply head = client.Read(/*head=*/true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("x-method"), "HEAD");
  // The length is counted from the text the handler wrote, even though those bytes are left out.
  EXPECT_EQ(head.Header("content-length"), "5");
  EXPECT_EQ(head.body, "");
  // Had any body bytes gone out, this response would not parse.
  Reply get = client.Get("/");
  EXPECT_EQ(get.Header("x-method"), "GET");
  EXPECT_EQ(get.body, "hello");
}

TEST(Server, ResponseHeaderNamesIgnoreCase) {
  TestServer server([](Server& s) {
    s.Handle("/", [](ResponseWriter w, Request) {
      w.SetHeader("content-type", "text/plain");
      // Replaces the field set on the line before, because the two names differ only in case.
      w.SetHeader("Content-Type", "application/json");
      w.AddHeader("X-Multi", "a");
      w.AddHeader("x-multi", "b");
      // Removes both fields added above, whatever their spelling.
      w.DeleteHeader("X-MULTI");
      w.SetHeader("X-Seen", w.GetHeader("CONTENT-TYPE").value_or("none"));
      w.End();
    });
  });
  Client client(server.port());
  client.Send("GET / HTTP/1.1\r\nHost: t\r\n\r\n");
  // The raw head is checked rather than a parsed reply, so that the spelling of names and any
  // leftover field show.
  std::string raw = client.ReadUntil("\r\n\r\n");
  EXPECT_NE(raw.find("Content-Type: application/json\r\n"), std::string::npos) << raw;
  EXPECT_EQ(raw.find("text/plain"), std::string::npos) << raw;
  // Leaving out the "M" lets one search find both "X-Multi" and "x-multi".
  EXPECT_EQ(raw.find("ulti"), std::string::npos) << raw;
  EXPECT_NE(raw.find("X-Seen: application/json\r\n"), std::string::npos) << raw;
}

TEST(Server, LimitsTheBody) {
  Settings settings = TestServer::Small();
  settings.limits.max_body_bytes = 1024;
  TestServer server(
      [](Server& s) {
        s.Handle("/", [](ResponseWriter w, Request r) {
          w.Write(std::to_string(r.body().size()));
          w.End();
        });
      },
      settings);
  std::string at_limit(1024, 'x');
  // The first chunk has 0x400 = 1024 bytes, just the limit, and the second adds one more. No
  // length is announced, so the excess shows only as the chunks are read.
  std::string chunked_over = "400\r\n" + at_limit + "\r\n1\r\nx\r\n0\r\n\r\n";
  struct Case {
    std::string request;
    int status;
    std::string body;
  };
  // The request announcing 1025 bytes sends no body at all, so it must be refused on its header
  // alone.
  const Case cases[] = {
      {"POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 1024\r\n\r\n" + at_limit, 200, "1024"},
      {"POST / HTTP/1.1\r\nHost: t\r\nContent-Length: 1025\r\n\r\n", 413, ""},
      {"POST / HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked_over, 413, ""},
  };
  for (const auto& c : cases) {
    Client client(server.port());
    client.Send(c.request);
    Reply reply = client.Read();
    EXPECT_EQ(reply.status, c.status) << c.request.substr(0, 60);
    if (c.status == 200) {
      EXPECT_EQ(reply.body, c.body);
    } else {
      // After a refusal the connection ends, since leftover body bytes could be taken for the next
      // request.
      EXPECT_TRUE(client.AtEnd());
    }
  }
}

TEST(Server, AnswersExpectContinueBeforeTheBody) {
  TestServer server([](Server& s) {
    s.Handle("/", [](ResponseWriter w, Request r) {
      w.Write(r.body());
      w.End();
    });
  });
  Client client(server.port());
  client.Send("POST / HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
  // The body is sent only after this interim response, so a server that waited for the body first
  // would never get here.
  EXPECT_EQ(client.ReadUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  client.Send("hello");
  EXPECT_EQ(client.Read().body, "hello");
}

TEST(Server, TimesOutRequestHeaders) {
  Settings settings = TestServer::Small();
  // Short, because each of the three clients below has to wait it out.
  settings.limits.header_timeout = 200ms;
  TestServer server([](Server& s) { s.Handle("/", Text("never")); }, settings);
  {
    Client partial(server.port());
    // The blank line that ends the header is missing, so the request has begun but never
    // completes, which calls for a 408.
    partial.Send("GET / HTTP/1.1\r\nHost: t\r\n");
    Reply reply = partial.Read();
    EXPECT_EQ(reply.status, 408);
    EXPECT_TRUE(partial.AtEnd());
  }
  {
    // Nothing was sent, so there is no request to answer and the connection closes without a
    // status.
    Client idle(server.port());
    EXPECT_TRUE(idle.AtEnd());
  }
  {
    // The same limit applies again while the connection waits for a second request.
    Client kept(server.port());
    EXPECT_EQ(kept.Get("/").body, "never");
    EXPECT_TRUE(kept.AtEnd()) << "an idle keep-alive connection is closed as well";
  }
}

TEST(Server, RejectsMalformedRequests) {
  Settings settings = TestServer::Small();
  // The first three requests stay well below 256 bytes and fail on their syntax; only the
  // 400-character value exceeds the limit.
  settings.limits.max_header_bytes = 256;
  TestServer server([](Server& s) { s.Handle("/", Text("ok")); }, settings);
  struct Case {
    std::string request;
    int status;
  };
  // In order: an invalid percent escape, a target that is not a path, a header line without a
  // colon, and a header that is too large.
  const Case cases[] = {
      {"GET /%zz HTTP/1.1\r\nHost: t\r\n\r\n", 400},
      {"GET nopath HTTP/1.1\r\nHost: t\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nBad Header\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nX-Big: " + std::string(400, 'x') + "\r\n\r\n", 431},
  };
  for (const auto& c : cases) {
    Client client(server.port());
    client.Send(c.request);
    EXPECT_EQ(client.Read().status, c.status) << c.request.substr(0, 40);
    EXPECT_TRUE(client.AtEnd());
  }
}

TEST(Server, FlushedChunksArriveBeforeTheResponseEnds) {
  std::promise<ResponseWriter> stream;
  TestServer server([&](Server& s) {
    s.Handle("/", Text("ok"));
    s.Handle("/events", [&](ResponseWriter w, Request) {
      w.SetHeader("Content-Type", "text/event-stream");
      w.Write("data: one\n\n");
      w.Flush();
      // The copy keeps the stream open after the handler returns, so the test can go on writing to
      // it.
      stream.set_value(w);
    });
  });
  Client client(server.port());
  client.Send("GET /events HTTP/1.1\r\nHost: t\r\n\r\n");
  std::string head = client.ReadUntil("\r\n\r\n");
  EXPECT_NE(head.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
  // The event has 11 bytes: "data: one" is 9 and two line feeds follow. The chunk is therefore its
  // size "b", the event and a closing line break.
  EXPECT_EQ(client.ReadUntil("data: one\n\n\r\n"), "b\r\ndata: one\n\n\r\n");

  auto held = stream.get_future();
  ASSERT_EQ(held.wait_for(kPatience), std::future_status::ready);
  ResponseWriter w = held.get();
  std::promise<void> written;
  w.Write("data: two\n\n");
  // The callback refers to a local promise, so the test waits for it below before the promise goes
  // out of scope.
  w.Flush([&] { written.set_value(); });
  EXPECT_EQ(client.ReadUntil("data: two\n\n\r\n"), "b\r\ndata: two\n\n\r\n");
  EXPECT_EQ(written.get_future().wait_for(kPatience), std::future_status::ready);
  w.End();
  // The zero-size chunk is what tells the client that the stream is over, leaving the connection
  // usable for the next request.
  EXPECT_EQ(client.ReadUntil("0\r\n\r\n"), "0\r\n\r\n");
  EXPECT_EQ(client.Get("/next").body, "ok") << "the connection serves on after a stream";
}

// Far beyond a socket's send buffer, so the bytes leave in many partial writes.
TEST(Server, LargeResponsesArriveWhole) {
  std::string big;
  // Counting numbers make the text differ from place to place, so a lost, repeated or swapped
  // piece changes it. It stops just past 8 MiB.
  for (int i = 0; big.size() < (8u << 20); ++i) big += std::to_string(i) + ',';
  TestServer server([&](Server& s) {
    s.Handle("/whole", [&](ResponseWriter w, Request) {
      w.Write(big);
      w.End();
    });
    s.Handle("/flushed", [&](ResponseWriter w, Request) {
      // Pieces of 1 MiB are flushed without waiting for earlier ones to be written, so they have
      // to queue in order; substr shortens the last.
      for (std::size_t at = 0; at < big.size(); at += 1 << 20) {
        w.Write(std::string_view(big).substr(at, 1 << 20));
        w.Flush();
      }
      w.End();
    });
  });
  Client client(server.port());
  // Asking for "/whole" again shows that the connection is still in step after the chunked reply.
  for (const char* path : {"/whole", "/flushed", "/whole"}) {
    Reply reply = client.Get(path);
    EXPECT_EQ(reply.body.size(), big.size()) << path;
    // A plain boolean check keeps megabytes of text out of a failure message.
    EXPECT_TRUE(reply.body == big) << path;
  }
}

TEST(Server, ClientLeavingAnIdleStreamCancelsItsContext) {
  std::promise<void> cancelled;
  std::promise<ResponseWriter> stream;
  std::promise<CancelSubscription> subscription;
  TestServer server([&](Server& s) {
    s.Handle("/", [&](ResponseWriter w, Request r) {
      // Nothing has been written yet, so this sends the head alone, which is what the client waits
      // for.
      w.Flush();
      // The subscription is moved into a promise that outlives the handler, so it is still held
      // when the client leaves.
      subscription.set_value(r.context().OnCancel([&] { cancelled.set_value(); }));
      stream.set_value(w);
    });
  });
  Client client(server.port());
  client.Send("GET / HTTP/1.1\r\nHost: t\r\n\r\n");
  client.ReadUntil("\r\n\r\n");
  auto held = stream.get_future();
  ASSERT_EQ(held.wait_for(kPatience), std::future_status::ready);
  ResponseWriter w = held.get();  // the stream stays open, with nothing to write
  client.Close();
  EXPECT_EQ(cancelled.get_future().wait_for(kPatience), std::future_status::ready);
  // The writer must still accept calls once its client has gone.
  w.Write("nobody reads this");
  w.End();
}

TEST(Server, ContextEndsWithTheResponse) {
  std::promise<Context> seen;
  TestServer server([&](Server& s) {
    s.Handle("/", [&](ResponseWriter w, Request r) {
      seen.set_value(r.context());
      w.End();
    });
  });
  Client client(server.port());
  EXPECT_EQ(client.Get("/").status, 200);
  Context context = seen.get_future().get();
  std::promise<void> cancelled;
  // The client may have its reply before or after the context is cancelled, so the callback has to
  // fire even when it is registered late.
  auto subscription = context.OnCancel([&] { cancelled.set_value(); });
  EXPECT_EQ(cancelled.get_future().wait_for(kPatience), std::future_status::ready);
}

TEST(Server, ResponseMayBeFinishedOnAnotherThread) {
  std::thread worker;
  TestServer server([&](Server& s) {
    s.Handle("/", [&](ResponseWriter w, Request r) {
      // The thread takes its own copies of writer and request, and the handler returns before
      // anything is answered. The lambda is mutable because the writer's methods are not const.
      worker = std::thread([w, r]() mutable {
        w.WriteHeader(201);
        // A header may follow the status, because nothing is serialised before End.
        w.SetHeader("X-From", "worker");
        w.Write("made " + r.path());
        w.End();
      });
    });
  });
  Client client(server.port());
  Reply reply = client.Get("/thing");
  worker.join();
  EXPECT_EQ(reply.status, 201);
  EXPECT_EQ(reply.Header("x-from"), "worker");
  // "made " has 5 characters and "/thing" has 6.
  EXPECT_EQ(reply.Header("content-length"), "11");
  EXPECT_EQ(reply.body, "made /thing");
}

// Three I/O threads grant two turns: while two handlers hold theirs, the third thread gets none and still
// serves every other request; turns come back as their handlers end, and no other thread gets one.
TEST(Server, InlineTurnsLeaveOneThreadFree) {
  std::atomic<int> held{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Starts as true, so the check below fails if the handler never stores a result.
  std::atomic<bool> granted_elsewhere{true};
  Settings settings;
  settings.threads = 3;
  TestServer server(
      [&](Server& s) {
        s.Handle("/hold", [&](ResponseWriter w, Request) {
          // The turn lasts until the handler returns, so a handler blocked on the future keeps it.
          auto turn = TakeInlineTurn(w);
          if (turn) {
            ++held;
            released.wait();
          }
          w.Write(turn ? "turn" : "none");
          w.End();
        });
        s.Handle("/elsewhere", [&](ResponseWriter w, Request) {
          // The join makes the result final before the response ends, so the test can read it once
          // the reply is in.
          std::thread([&granted_elsewhere, w] { granted_elsewhere = TakeInlineTurn(w).has_value(); }).join();
          w.End();
        });
        s.Handle("/", Text("plain"));
      },
      settings);
  // Four connections are needed, because each of the first two stays occupied while its handler is
  // blocked.
  Client first(server.port()), second(server.port()), third(server.port()), other(server.port());
  first.Send("GET /hold HTTP/1.1\r\nHost: test\r\n\r\n");
  second.Send("GET /hold HTTP/1.1\r\nHost: test\r\n\r\n");
  // Polls for both handlers to have their turn, with a deadline in case one never does.
  for (auto until = std::chrono::steady_clock::now() + kPatience;
       held < 2 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(held.load(), 2);
  // Without a turn the handler skips the wait and answers at once, on the one thread left free.
  EXPECT_EQ(third.Get("/hold").body, "none");
  EXPECT_EQ(other.Get("/").body, "plain");
  EXPECT_EQ(other.Get("/elsewhere").status, 200);
  EXPECT_FALSE(granted_elsewhere);
  // Both blocked handlers wait on the same shared future, so one call releases them together.
  release.set_value();
  EXPECT_EQ(first.Read().body, "turn");
  EXPECT_EQ(second.Read().body, "turn");
  // The same request that was refused before gets a turn now that the two holders have finished.
  EXPECT_EQ(third.Get("/hold").body, "turn");
}

TEST(Server, OneThreadGrantsNoInlineTurn) {
  Settings settings;
  // One thread has to stay free, which leaves no turn to grant.
  settings.threads = 1;
  TestServer server(
      [](Server& s) {
        s.Handle("/", [](ResponseWriter w, Request) {
          w.Write(TakeInlineTurn(w) ? "turn" : "none");
          w.End();
        });
      },
      settings);
  Client client(server.port());
  EXPECT_EQ(client.Get("/").body, "none");
}

TEST(Server, DroppedWriterEndsTheResponse) {
  TestServer server([](Server& s) {
    s.Handle("/nothing", [](ResponseWriter, Request) {});
    s.Handle("/partial", [](ResponseWriter w, Request) { w.Write("partial"); });
    s.Handle("/status", [](ResponseWriter w, Request) { w.WriteHeader(204); });
    s.Handle("/throws", [](ResponseWriter, Request) { throw std::runtime_error("boom"); });
  });
  struct Case {
    const char* path;
    int status;
    const char* body;
  };
  // A response without status or body becomes 500, which also covers the handler that throws. A
  // body alone implies 200, and a status alone is sent as given.
  const Case cases[] = {
      {"/nothing", 500, ""}, {"/partial", 200, "partial"}, {"/status", 204, ""}, {"/throws", 500, ""}};
  // All four share one connection, so it must go on serving after each of them, the exception
  // included.
  Client client(server.port());
  for (const auto& c : cases) {
    Reply reply = client.Get(c.path);
    EXPECT_EQ(reply.status, c.status) << c.path;
    EXPECT_EQ(reply.body, c.body) << c.path;
  }
}

// Another thread may still hold a writer when the server goes, as the work pool does with a job that has
// answered but not yet let go: using it and dropping it then must not touch what the server took along.
TEST(Server, WriterMayOutliveTheServer) {
  // Three last uses of a writer whose server is gone: ending the response, flushing with a
  // callback, and merely dropping it, which ends the response in the destructor of Exchange.
  const std::function<void(ResponseWriter&)> cases[] = {
      [](ResponseWriter& w) {
        w.Write("late");
        w.End();
      },
      [](ResponseWriter& w) {
        w.Write("late");
        w.Flush([] {});
      },
      [](ResponseWriter&) {},
  };
  for (const auto& use : cases) {
    // Declared outside the inner block, so the writer in it survives the server destroyed at the
    // block's end.
    std::promise<ResponseWriter> handed;
    {
      TestServer server([&](Server& s) {
        s.Handle("/", [&](ResponseWriter w, Request) {
          w.Write("early");
          // The head goes out while the server still lives, so the later calls continue a started
          // stream.
          w.Flush();
          handed.set_value(std::move(w));
        });
      });
      Client client(server.port());
      client.Send("GET / HTTP/1.1\r\nHost: t\r\n\r\n");
      // Seeing the text proves that the handler ran before the server is torn down.
      client.ReadUntil("early");
    }
    ResponseWriter w = handed.get_future().get();
    use(w);
  }
}

TEST(Server, ListenReportsFailures) {
  Server taken;
  // Listening is enough to occupy the port; this server is never run. Port "0" avoids depending on
  // a fixed number being free.
  ASSERT_TRUE(taken.Listen("0").ok());
  std::string busy = std::to_string(taken.port());
  struct Case {
    std::string port;
    std::string want;
  };
  // Text with other characters than digits is an "unknown port", while 70000 is a number but above
  // 65535, so it is "invalid".
  const Case cases[] = {
      {busy, "listen tcp :" + busy + ": bind: address already in use"},
      {"abc", "listen tcp :abc: unknown port"},
      {"70000", "listen tcp :70000: invalid port"},
  };
  for (const auto& c : cases) {
    Server server;
    auto listening = server.Listen(c.port);
    ASSERT_FALSE(listening.ok()) << c.port;
    EXPECT_EQ(listening.error().message, c.want);
  }
  Server idle;
  // Run refuses to start when Listen has not opened the acceptor.
  auto run = idle.Run();
  ASSERT_FALSE(run.ok());
}

TEST(Server, RunEndsWhenStopped) {
  Server server;
  ASSERT_TRUE(server.Listen("0").ok());
  std::promise<Result<void>> result;
  // The result travels through a promise because a future can be waited on with a limit, which
  // join cannot.
  std::thread runner([&] { result.set_value(server.Run()); });
  // Stop may come before or after Run has begun to serve, and Run has to return without an error
  // in both orders.
  server.Stop();
  auto done = result.get_future();
  ASSERT_EQ(done.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(done.get().ok());
  runner.join();
}

}  // namespace
}  // namespace platform::http
