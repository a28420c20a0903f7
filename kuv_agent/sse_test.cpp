/*
 * Checks how the SSE parser cuts a stream into events and how ResponseRouter hands those events
 * on. Most parser tests are tables run through Parse, which compares two ways of feeding the same
 * bytes. The router tests call OnEvent directly, without a connection, and then look at both
 * exits: Wait for answers and the notification queue for the rest.
 */
#include "kuv_agent/sse.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "kuv_agent/mcp_client.hpp"

namespace kuv_agent {
namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

// Feeds the stream whole and byte by byte; both must give the same events.
Events Parse(const std::string& stream, bool* ok = nullptr) {
  Events whole;
  Events bytes;
  SseParser a([&](const std::string& t, const std::string& d) { whole.emplace_back(t, d); });
  SseParser b([&](const std::string& t, const std::string& d) { bytes.emplace_back(t, d); });
  bool fed_whole = a.Feed(stream);
  bool fed_bytes = true;
  for (char c : stream) {
    // Feeding stops at the first refusal, since a parser that has returned false must be given up.
    // For the same reason Finish runs only on a parser that took everything.
    if (!(fed_bytes = b.Feed(std::string_view(&c, 1)))) break;
  }
  if (fed_whole) a.Finish();
  if (fed_bytes) b.Finish();
  // Both ways must also agree on a refused stream, including the events delivered before the
  // refusal.
  EXPECT_EQ(fed_whole, fed_bytes);
  EXPECT_EQ(whole, bytes);
  if (ok != nullptr) *ok = fed_whole;
  return whole;
}

TEST(SseParser, Framing) {
  struct Case {
    std::string stream;
    Events events;
  };
  // Some rows turn on small steps. Two data lines join with nothing between them, giving "ab".
  // After "data: early" the blank line has no type, so it dispatches nothing, and the event line
  // then discards the text, which leaves the message empty. In "x\r\r\n" Feed takes one carriage
  // return and the trimming takes the other. A line of two carriage returns keeps one, so it isn't
  // blank and no event fires.
  const Case cases[] = {
      {"event: endpoint\ndata: /message?sessionId=x\n\n", {{"endpoint", "/message?sessionId=x"}}},
      {"event: message\r\ndata: {\"a\":1}\r\n\r\n", {{"message", "{\"a\":1}"}}},
      {"event:message\ndata:a\ndata:b\n\n", {{"message", "ab"}}},
      {"event: message\ndata:  a \n\n", {{"message", "a"}}},
      {"data: lost\nevent: message\ndata: kept\n\n", {{"message", "kept"}}},
      {"\n\nevent: message\n: comment\nid: 4\nretry: 9\ndata: x\n\n", {{"message", "x"}}},
      {"data: early\n\nevent: message\n\n", {{"message", ""}}},
      {"event: message\ndata: a\rb\n\n", {{"message", "a\rb"}}},
      {"event: message\ndata: x\r\r\n\n", {{"message", "x"}}},
      {"event: message\ndata: x\n\r\n", {{"message", "x"}}},
      {"event: message\ndata: x\n\r\r\n", {}},
      {"event: message\ndata: x\n", {}},
      {"event: message\ndata: x\n\n", {{"message", "x"}}},
      {"event: message\ndata: x\n\nevent: other\ndata: y\n\nevent: message\ndata: z\n\n",
       {{"message", "x"}, {"other", "y"}, {"message", "z"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.stream), c.events) << c.stream;
}

TEST(SseParser, LastLineWithoutLineFeedCountsAtTheEnd) {
  Events events;
  SseParser p([&](const std::string& t, const std::string& d) { events.emplace_back(t, d); });
  ASSERT_TRUE(p.Feed("event: message\ndata: x\n"));
  EXPECT_TRUE(events.empty());
  // The empty last line is no line; the stream has to end with one to dispatch.
  p.Finish();
  EXPECT_TRUE(events.empty());
  // Finish had no partial line to handle and left the gathered type and data alone, so the leading
  // line feed here is the blank line that dispatches x.
  ASSERT_TRUE(p.Feed("\nevent: message\ndata: y\n\nevent: endpoint\ndata: z"));
  p.Finish();
  // Finish does take in the line with z, but no blank line follows, so the endpoint event is not
  // delivered.
  EXPECT_EQ(events, (Events{{"message", "x"}, {"message", "y"}}));
}

TEST(SseParser, LineLimit) {
  const std::string prefix = "data: ";
  struct Case {
    std::size_t bytes;  // before the ending
    std::string ending;
    bool ok;
  };
  // The limit covers all bytes before the line feed, the six of "data: " among them. With "\r\n",
  // 65534 bytes and the carriage return make 65535 and pass; one more makes 65536 and is refused.
  const Case cases[] = {
      {SseParser::kMaxLine, "\n", true},
      {SseParser::kMaxLine + 1, "\n", false},
      {SseParser::kMaxLine - 1, "\r\n", true},  // the carriage return counts as a byte of the line
      {SseParser::kMaxLine, "\r\n", false},
  };
  for (const Case& c : cases) {
    std::string line = prefix + std::string(c.bytes - prefix.size(), 'x');
    bool ok = false;
    Events events = Parse("event: message\n" + line + c.ending + "\n", &ok);
    EXPECT_EQ(ok, c.ok) << c.bytes;
    if (c.ok) {
      ASSERT_EQ(events.size(), 1u);
      // The space after the colon is trimmed from the event's data, so just the x characters
      // remain.
      EXPECT_EQ(events[0].second.size(), c.bytes - prefix.size());
    }
  }
}

// "data:" lines of at most 60,000 bytes each that gather bytes of data in all.
std::string DataLines(std::size_t bytes) {
  std::string out;
  for (std::size_t left = bytes; left > 0;) {
    // With the five bytes of "data:" a line has at most 60,005, below kMaxLine, so only the data
    // limit can refuse these streams. No space follows the colon, because it would count as
    // gathered data.
    std::size_t n = std::min<std::size_t>(left, 60000);
    out.append("data:").append(n, 'x').push_back('\n');
    left -= n;
  }
  return out;
}

TEST(SseParser, DataLimit) {
  const std::string endpoint = "event: endpoint\ndata: /message?sessionId=x\n\n";
  struct Case {
    std::string name;
    std::string stream;
    bool ok;
    std::vector<std::pair<std::string, std::size_t>> events;  // type and data size
  };
  // kMaxData is 1,048,576 bytes: 17 full lines give 1,020,000 and an 18th of 28,576 reaches it
  // exactly. In the endless case the 18th line is full, which would make 1,080,000, so it is
  // refused after the endpoint event has already been delivered. In the last row the blank lines
  // find no type and keep the data, so a single further byte is too much.
  const Case cases[] = {
      {"exactly the limit",
       "event: message\n" + DataLines(SseParser::kMaxData) + "\n",
       true,
       {{"message", SseParser::kMaxData}}},
      {"one byte over", "event: message\n" + DataLines(SseParser::kMaxData + 1) + "\n", false, {}},
      {"each event has its own limit",
       "event: message\n" + DataLines(SseParser::kMaxData) + "\nevent: message\n" +
           DataLines(SseParser::kMaxData) + "\n",
       true,
       {{"message", SseParser::kMaxData}, {"message", SseParser::kMaxData}}},
      {"data an event line discards counts no more",
       DataLines(SseParser::kMaxData) + "event: message\n" + DataLines(SseParser::kMaxData) + "\n",
       true,
       {{"message", SseParser::kMaxData}}},
      // No event type and no blank line: the data would otherwise gather for ever.
      {"endpoint, then data without end",
       endpoint + DataLines(18 * 60000),
       false,
       {{"endpoint", std::string_view("/message?sessionId=x").size()}}},
      {"data without a type gathers too", DataLines(SseParser::kMaxData) + "\n\n" + DataLines(1), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    std::vector<std::pair<std::string, std::size_t>> events;
    for (const auto& [type, data] : Parse(c.stream, &ok)) events.emplace_back(type, data.size());
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(events, c.events);
  }
}

TEST(ResponseRouter, RoutesAnswersByNumericId) {
  struct Case {
    std::string data;
    std::int64_t waiting;
    bool delivered;
    bool notification;
  };
  // Fractions are cut towards zero, 3.9 to 3 and -2.5 to -2, and the key matches as "ID" too.
  // Where both flags are false the event is dropped: an id nobody waits for, one that is a string,
  // bool or array, or one beyond 64 bits. A missing or null id, or data that is no JSON object,
  // makes it a notification.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":3,"result":{}})", 3, true, false},
      {R"({"jsonrpc":"2.0","id":3.9,"result":{}})", 3, true, false},
      {R"({"jsonrpc":"2.0","id":-2.5,"result":{}})", -2, true, false},
      {R"({"jsonrpc":"2.0","ID":3,"result":{}})", 3, true, false},
      {R"({"jsonrpc":"2.0","id":4,"result":{}})", 3, false, false},
      {R"({"jsonrpc":"2.0","id":"3","result":{}})", 3, false, false},
      {R"({"jsonrpc":"2.0","id":true,"result":{}})", 3, false, false},
      {R"({"jsonrpc":"2.0","id":[3],"result":{}})", 3, false, false},
      {R"({"jsonrpc":"2.0","id":1e300,"result":{}})", 3, false, false},
      {R"({"jsonrpc":"2.0","method":"notifications/resources/updated"})", 3, false, true},
      {R"({"jsonrpc":"2.0","id":null,"method":"x"})", 3, false, true},
      {R"([{"id":3}])", 3, false, true},
      {R"("text")", 3, false, true},
      {"not json", 3, false, true},
  };
  for (const Case& c : cases) {
    ResponseRouter router;
    router.Register(c.waiting);
    router.OnEvent("message", c.data);
    // The answer was handed over on this same thread, so a wait of zero is enough, and the rows
    // without delivery don't slow the test.
    Result<std::string> answer = router.Wait(c.waiting, std::chrono::milliseconds(0));
    EXPECT_EQ(answer.ok(), c.delivered) << c.data;
    if (answer.ok()) {
      EXPECT_EQ(*answer, c.data);
    }
    std::string item;
    // Closed before Pop, so that an empty queue reports its end; an item queued earlier still
    // comes out.
    router.CloseNotifications();
    bool queued = router.Notifications().Pop(item) == BlockingQueue<std::string>::Outcome::kItem;
    EXPECT_EQ(queued, c.notification) << c.data;
    if (queued) {
      EXPECT_EQ(item, c.data);
    }
  }
}

TEST(ResponseRouter, FirstAnswerWinsAndUnknownTypesAreIgnored) {
  ResponseRouter router;
  router.Register(1);
  router.OnEvent("message", R"({"id":1,"result":"first"})");
  router.OnEvent("message", R"({"id":1,"result":"second"})");
  router.OnEvent("ping", R"({"method":"x"})");
  router.OnEvent("endpoint", "/message?sessionId=again");
  Result<std::string> answer = router.Wait(1, std::chrono::milliseconds(0));
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, R"({"id":1,"result":"first"})");
  // The entry is gone: a late answer finds nobody.
  router.OnEvent("message", R"({"id":1,"result":"late"})");
  router.CloseNotifications();
  std::string item;
  // The first item is the endpoint event, so the ping before it was not queued. The kClosed that
  // follows shows that neither the second nor the late answer ended up among the notifications.
  ASSERT_EQ(router.Notifications().Pop(item), BlockingQueue<std::string>::Outcome::kItem);
  EXPECT_EQ(item, "/message?sessionId=again");
  EXPECT_EQ(router.Notifications().Pop(item), BlockingQueue<std::string>::Outcome::kClosed);
}

TEST(ResponseRouter, NotificationQueueHoldsAHundred) {
  ResponseRouter router;
  for (int i = 0; i < 101; ++i)
    router.OnEvent("message", R"({"method":"n","params":{"i":)" + std::to_string(i) + "}}");
  // Nobody pops here, so the 101st event finds the queue full: OnEvent has to return all the same,
  // and one event is not kept.
  EXPECT_EQ(router.Notifications().Size(), 100u);
}

TEST(ResponseRouter, ShutdownWakesWaitingRequests) {
  ResponseRouter router;
  router.Register(5);
  std::thread closer([&] { router.Shutdown(); });
  // Shutdown may run before or after this wait begins, and both orders must give "connection
  // closed". The 30 seconds are only an upper bound: a missed wake-up would show as a different
  // error.
  Result<std::string> answer = router.Wait(5, std::chrono::seconds(30));
  closer.join();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, "connection closed");
  router.Register(6);
  Result<std::string> none = ResponseRouter().Wait(6, std::chrono::milliseconds(1));
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, "timeout waiting for response");
}

}  // namespace
}  // namespace kuv_agent
