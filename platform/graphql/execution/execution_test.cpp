/*
 * Whole GraphQL documents are run against a fake schema and their responses compared as text, so
 * key order, error order and escapes are all part of the check. A document test builds a
 * CastBinding, may change its data or fill a RunOptions, and hands both to RunQuery; tests that
 * pull responses one at a time call Start and then call the handler until it gives an empty
 * optional. The later tests go below documents and drive contexts, text coercion, JsonText and the
 * list resolvers directly. Where work runs on several threads, results are gathered under a mutex
 * or in atomics, and errors are sorted before they are compared, because their order of arrival is
 * not fixed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "platform/core/work_pool.hpp"
#include "platform/graphql/execution/text_coercion.hpp"
#include "platform/graphql/execution/field_context.hpp"
#include "platform/graphql/execution/json_text.hpp"
#include "platform/graphql/execution/resolve.hpp"
#include "platform/graphql/execution/testing/fake_schema.hpp"
#include "platform/graphql/input_value/json.hpp"
#include "platform/testing/row_name.hpp"

namespace platform::graphql::testing {
namespace {

// Nothing reads this key back. The middleware case that sets it shows that a field still resolves
// when next is given a context derived from its own.
const ContextKey<int> kMarker("test marker");


// A row is a name, a document, its variables as JSON and the exact response. A null or error at a
// non-null place moves up to the nearest nullable one: friends[1].mentor takes the whole hero with
// it, yet the error's path still names the mentor. Paths use aliases, so strictBoom under the
// alias s is reported at "s". A subscription that cannot start answers with errors and no data key
// at all, while a failed query keeps "data":null.
const DocumentCase kRows[] = {
    {"scalars", "{ hero { id name nick } }", "",
     R"({"data":{"hero":{"id":"1","name":"Luke","nick":"Farmboy"}}})"},
    {"aliases and merging", "{ hero { a: name b: name name ... on Character { name } } }", "",
     R"({"data":{"hero":{"a":"Luke","b":"Luke","name":"Luke"}}})"},
    {"typename", "{ __typename hero { __typename } }", "",
     R"({"data":{"__typename":"Query","hero":{"__typename":"Character"}}})"},
    {"error in a nullable root field", "{ fail hero { name } }", "",
     R"({"data":{"fail":null,"hero":{"name":"Luke"}},"errors":[{"message":"it failed","path":["fail"]}]})"},
    {"error in a non-null root field", "{ hero { name } strictFail }", "",
     R"({"data":null,"errors":[{"message":"strict failure","path":["strictFail"]}]})"},
    {"fault in a nullable field", "{ hero { name boom } }", "",
     R"({"data":{"hero":{"name":"Luke","boom":null}},"errors":[{"message":"internal system error","path":["hero","boom"]}]})"},
    {"fault in a non-null field under an alias", "{ hero { name s: strictBoom } }", "",
     R"({"data":{"hero":null},"errors":[{"message":"internal system error","path":["hero","s"]}]})"},
    {"missing non-null object in a list element reaches data",
     "{ cast(which: \"no-mentor\") { name mentor { name } } }", "",
     R"({"data":null,"errors":[{"message":"the requested element is null which the schema does not allow","path":["cast",1,"mentor"]}]})"},
    {"escaping of texts", "{ cast(which: \"escaping\") { name } }", "",
     R"({"data":{"cast":[{"name":"Han \"Solo\"\n\t\\ <&> é/\u0001\u001F"}]}})"},
    {"null list element", "{ c: cast(which: \"null-element\") { name } hero { id } }", "",
     R"({"data":null,"errors":[{"message":"the requested element is null which the schema does not allow","path":["c",1]}]})"},
    {"fault in a list element empties the list", "{ cast(which: \"element-fault\") { name } }", "",
     R"({"data":{"cast":[]},"errors":[{"message":"internal system error","path":["cast",2]}]})"},
    {"null propagation up to a nullable field", "{ hero { friends { name mentor { n: name } } } }", "",
     R"({"data":{"hero":null},"errors":[{"message":"the requested element is null which the schema does not allow","path":["hero","friends",1,"mentor"]}]})"},
    {"nullable object absent", "{ cast(which: \"one\") { name nick best { name } tags } }", "",
     R"({"data":{"cast":[{"name":"Leia","nick":null,"best":null,"tags":[]}]}})"},
    {"empty list", "{ cast(which: \"empty\") { name } }", "", R"({"data":{"cast":[]}})"},
    {"resolver error under an alias", "{ c: cast(which: \"nope\") { name } }", "",
     R"({"data":null,"errors":[{"message":"no cast named nope","path":["c"]}]})"},
    {"interface list with type conditions",
     "{ named { __typename name ... on Character { id } ... on Droid { primary } } }", "",
     R"({"data":{"named":[{"__typename":"Character","name":"Luke","id":"1"},{"__typename":"Character","name":"Leia","id":"2"},{"__typename":"Character","name":"Obi","id":"4"},{"__typename":"Droid","name":"R2","primary":"repair"}]}})"},
    {"union with an interface fragment and a named fragment",
     "{ search { ... on Named { name } ...D } } fragment D on Droid { primary }", "",
     R"({"data":{"search":[{"name":"Luke"},{"name":"Leia"},{"name":"Obi"},{"name":"R2","primary":"repair"}]}})"},
    {"nullable abstract root fields",
     R"({ a: node(id: "1") { name } b: node(id: "R2") { name } c: node(id: "zz") { name } d: node(id: "nothing") { name } })",
     "",
     R"({"data":{"a":{"name":"Luke"},"b":{"name":"R2"},"c":null,"d":null},"errors":[{"message":"node not found: zz","path":["c"]}]})"},
    {"skip and include literals", "{ hero { name @skip(if: true) id @include(if: false) nick } }", "",
     R"({"data":{"hero":{"nick":"Farmboy"}}})"},
    {"every root field skipped", "{ hero @skip(if: true) { name } }", "", R"({"data":{}})"},
    {"skip and include with variables, kept",
     "query ($s: Boolean!, $i: Boolean!) { hero { name @skip(if: $s) id @include(if: $i) } }",
     R"({"s":false,"i":true})", R"({"data":{"hero":{"name":"Luke","id":"1"}}})"},
    {"skip and include with variables, dropped",
     "query ($s: Boolean!, $i: Boolean!) { hero { name @skip(if: $s) ... @include(if: $i) { id } } }",
     R"({"s":true,"i":false})", R"({"data":{"hero":{}}})"},
    {"fragments expand in place",
     "{ hero { ...F ... { id } } } fragment F on Character { name best { name } }", "",
     R"({"data":{"hero":{"name":"Luke","best":{"name":"Leia"},"id":"1"}}})"},
    {"fragment on another type contributes nothing", "{ named { ... on Droid { primary } } }", "",
     R"({"data":{"named":[{},{},{},{"primary":"repair"}]}})"},
    {"deferred fragment answered in the one response",
     "{ hero { name ... @defer(label: \"later\") { nick } } }", "",
     R"({"data":{"hero":{"name":"Luke","nick":"Farmboy"}}})"},
    {"sub-selections merged", "{ hero { best { name } best { id } } }", "",
     R"({"data":{"hero":{"best":{"name":"Leia","id":"2"}}}})"},
    {"argument literals", R"({ echo(text: "a", id: 42, episode: EMPIRE, filter: {ids: "x"}) })", "",
     R"({"data":{"echo":"a|42|EMPIRE|x,"}})"},
    {"numbers in variables keep their text", "query ($t: String, $i: ID) { echo(text: $t, id: $i) }",
     R"({"t":12,"i":7.50})", R"({"data":{"echo":"12|7.50|-|"}})"},
    {"a list given one value", "query ($f: Filter) { echo(filter: $f) }", R"({"f":{"ids":"only"}})",
     R"({"data":{"echo":"-|-|-|only,"}})"},
    {"introspection under an alias", "{ t: __type(name: \"Droid\") { name kind } }", "",
     R"({"data":{"t":{"name":"Droid","kind":"OBJECT"}}})"},
    {"subscription of two streams", "subscription { a: events { name } b: events { name } }", "",
     R"({"errors":[{"message":"must subscribe to exactly one stream"}]})"},
    {"subscription with its field skipped", "subscription { events @skip(if: true) { name } }", "",
     R"({"errors":[{"message":"must subscribe to exactly one stream"}]})"},
    {"subscription that fails to start", "subscription { events(token: \"bad\") { name } }", "",
     R"({"errors":[{"message":"unauthorized: authentication required","path":["events"]}]})"},
};

// Holds no state of its own; each row builds a fresh CastBinding, so data changed by one row
// cannot reach another.
class ExecutionTable : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(ExecutionTable, AnswersExactly) {
  CastBinding f;
  RunOptions options;
  options.variables_json = GetParam().variables;
  EXPECT_EQ(RunQuery(f.schema, GetParam().document, options), GetParam().expected);
}

// The last argument makes the name of each test instance. Googletest needs those names to be
// unique within the suite, so two rows must not end up with the same one.
INSTANTIATE_TEST_SUITE_P(Rows, ExecutionTable, ::testing::ValuesIn(kRows), platform::testing::RowName());

// The failure of b already makes the whole data null, but c still has to run. The response alone
// cannot show that, which is why the recorded steps are compared as well.
TEST(Execution, MutationFieldsRunInOrderAfterAFailure) {
  CastBinding f;
  EXPECT_EQ(RunQuery(f.schema,
                     R"(mutation { a: step(name: "one") b: step(name: "fail-two") c: step(name: "three") })"),
            R"({"data":null,"errors":[{"message":"step failed: fail-two","path":["b"]}]})");
  EXPECT_EQ(f.data->steps, (std::vector<std::string>{"one", "fail-two", "three"}));
  // The same binding is used again, so three steps are already recorded and this fourth one
  // answers 4.
  EXPECT_EQ(RunQuery(f.schema, R"(mutation { __typename x: step(name: "four") })"),
            R"({"data":{"__typename":"Mutation","x":4}})");
}

// The first field waits for the second, so it finishes last; the answer keeps the request's order.
TEST(Execution, RootFieldsRunConcurrentlyAndKeepTheirOrder) {
  CastBinding f;
  EXPECT_EQ(
      RunQuery(f.schema, R"({ first: gate(name: "a", after: "b") second: gate(name: "b") hero { id } })"),
      R"({"data":{"first":"a","second":"b","hero":{"id":"1"}}})");
  // The gates are recorded as b, a while the response has first before second, so the order of the
  // answer cannot come from the order in which fields finish. Run one after another, the first
  // field would wait for a gate that had not been started.
  EXPECT_EQ(f.data->gates, (std::vector<std::string>{"b", "a"}));
}

TEST(Execution, LargeListKeepsOrderAcrossWorkers) {
  CastBinding f;
  // The cast holds pointers into this vector. It gets its full size here, before any address is
  // taken, since growing it later would leave those pointers dangling, and it has to outlive the
  // query.
  std::vector<Character> many(300);
  std::vector<const Character*> members;
  std::string expected = R"({"data":{"cast":[)";
  for (size_t i = 0; i < many.size(); ++i) {
    many[i].id = std::to_string(i);
    many[i].mentor = &f.cast.obi;
    many[i].friends = {&f.cast.leia, &f.cast.obi};
    members.push_back(&many[i]);
    // The expected text is built beside the data. Element 0 gives
    // {"id":"0","friends":[{"id":"2"},{"id":"4"}]}, and each later element puts a comma in front,
    // so an element out of place changes the text.
    expected += (i == 0 ? "" : ",") + std::string(R"({"id":")") + many[i].id +
                R"(","friends":[{"id":"2"},{"id":"4"}]})";
  }
  expected += "]}}";
  f.data->casts.emplace_back("many", members);
  EXPECT_EQ(RunQuery(f.schema, R"({ cast(which: "many") { id friends { id } } })"), expected);
}

// A list group's elements run concurrently, the caller taking part: element 1 cannot end before element 2
// has started elsewhere.
TEST(Execution, ListGroupElementsRunConcurrently) {
  std::promise<void> third_started;
  std::shared_future<void> started = third_started.get_future().share();
  std::vector<std::atomic<int>> runs(4);
  RunListGroup(Context(), runs.size(), 0, [&](const Context&, size_t i) {
    // Keeps the thread that took element 0 busy for a moment, which leaves time for the other
    // elements to be picked up elsewhere.
    if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (i == 1) {
      // The wait has a limit so that a group run in order on one thread fails here after ten
      // seconds instead of hanging for good.
      EXPECT_EQ(started.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    // A promise can be set once; a second run of element 2 would throw here, before the counts
    // below are even looked at.
    if (i == 2) third_started.set_value();
    runs[i].fetch_add(1);
  });
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
}

TEST(Execution, QueryAnswersOnceThenNothing) {
  CastBinding f;
  const Context ctx;
  ResponseHandler handler = Start(ctx, f.schema, "{ hero { id } }");
  // An empty optional is how a handler says that no more responses will come, so a query gives one
  // value and then the empty one.
  ASSERT_TRUE(handler(ctx).has_value());
  EXPECT_FALSE(handler(ctx).has_value());
}

TEST(Execution, IntrospectionCanBeSwitchedOff) {
  CastBinding f;
  RunOptions options;
  options.disable_introspection = true;
  // The refusal is an error of the one field, not of the request: __schema becomes null with its
  // path, and hero is answered as usual.
  EXPECT_EQ(
      RunQuery(f.schema, "{ __schema { queryType { name } } hero { id } }", options),
      R"({"data":{"__schema":null,"hero":{"id":"1"}},"errors":[{"message":"introspection disabled","path":["__schema"]}]})");
}

TEST(Execution, RootFieldMiddlewareWrapsEveryRootField) {
  CastBinding f;
  // Root fields may run at the same time, so the middleware can be entered from several threads at
  // once and the shared vector needs the lock.
  std::mutex mu;
  std::vector<std::string> seen;
  RunOptions options;
  options.root_field_middleware = [&](const Context& ctx, const RootResolver& next) {
    const RootFieldContext* root = GetRootFieldContext(ctx);
    {
      std::lock_guard lock(mu);
      seen.emplace_back(root->object);
    }
    // Returning without a call to next leaves the resolver out altogether, so the error that fail
    // would have raised does not appear in the response.
    if (root->object == "fail") return ResponseValue::String("replaced");
    return next(ctx);
  };
  EXPECT_EQ(
      RunQuery(f.schema, "{ hero { id } fail __type(name: \"Url\") { specifiedByURL } }", options),
      R"({"data":{"hero":{"id":"1"},"fail":"replaced","__type":{"specifiedByURL":"https://example.com/url"}}})");
  // The order in which the fields reached the middleware is not fixed, so the names are sorted
  // before the comparison.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"__type", "fail", "hero"}));
}

// The throw happens outside the field's own resolver. The whole data becomes null and the error
// has no path, even though hero is nullable; a fault inside a field, as in the table above, keeps
// its path and stops at the nearest nullable place.
TEST(Execution, FaultsThatEscapeTheSchemaStillAnswer) {
  CastBinding f;
  RunOptions options;
  options.root_field_middleware = [](const Context&, const RootResolver&) -> ResponseValue {
    throw std::runtime_error("interceptor broke");
  };
  EXPECT_EQ(RunQuery(f.schema, "{ hero { id } }", options),
            R"({"data":null,"errors":[{"message":"internal system error"}]})");
}

// A field middleware sees every field; what it gives back decides the outcome.
TEST(Execution, FieldMiddlewareOutcomes) {
  // The answer takes the place of the one field named here; the other fields go straight on to
  // next.
  struct Case {
    const char* field;
    std::function<Result<std::any>(const Context&, const FieldReader&)> answer;
    const char* expected;
  };
  // An empty any stands for null, which nick accepts and which name passes up to hero. A
  // ResponseValue is written as it is, so name can come out as the number 7. Other values must
  // have the field's own C++ type: 3.5 for nick is refused with a message that spells out both
  // types. That spelling is the one libstdc++ gives std::string, so this row depends on the
  // standard library in use.
  const Case cases[] = {
      {"nick", [](const Context&, const FieldReader&) -> Result<std::any> { return std::any(); },
       R"({"data":{"hero":{"name":"Luke","nick":null}}})"},
      {"name", [](const Context&, const FieldReader&) -> Result<std::any> { return std::any(); },
       R"({"data":{"hero":null},"errors":[{"message":"must not be null","path":["hero","name"]}]})"},
      {"name",
       [](const Context&, const FieldReader&) -> Result<std::any> { return std::any(ResponseValue::Int(7)); },
       R"({"data":{"hero":{"name":7,"nick":"Farmboy"}}})"},
      {"nick", [](const Context&, const FieldReader&) -> Result<std::any> { return std::any(3.5); },
       R"({"data":{"hero":{"name":"Luke","nick":null}},"errors":[{"message":"unexpected type double from middleware/directive chain, should be std::optional<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > >","path":["hero","nick"]}]})"},
      {"nick", [](const Context&, const FieldReader&) -> Result<std::any> { return Error("denied"); },
       R"({"data":{"hero":{"name":"Luke","nick":null}},"errors":[{"message":"denied","path":["hero","nick"]}]})"},
      {"nick",
       [](const Context& ctx, const FieldReader& next) -> Result<std::any> {
         return next(ctx.WithValue(kMarker, 1));
       },
       R"({"data":{"hero":{"name":"Luke","nick":"Farmboy"}}})"},
  };
  // Each case gets a new binding and new options, so the lambda below can capture c and the
  // options by reference: both outlive the query that calls it.
  for (const Case& c : cases) {
    CastBinding f;
    RunOptions options;
    options.field_middleware = [&](const Context& ctx, const FieldReader& next) -> Result<std::any> {
      // The match is on the field's schema name. The middleware is also called for hero itself,
      // which falls through to next and so lets its children be resolved.
      if (GetFieldContext(ctx)->field->name() == c.field) return c.answer(ctx, next);
      return next(ctx);
    };
    EXPECT_EQ(RunQuery(f.schema, "{ hero { name nick } }", options), c.expected) << c.field;
  }
}

// Child lookups, reached from a field's own context while it resolves.
TEST(Execution, ChildLookupsChainDownTheSelection) {
  CastBinding f;
  std::vector<std::string> seen;
  RunOptions options;
  options.field_middleware = [&](const Context& ctx, const FieldReader& next) -> Result<std::any> {
    const FieldContext* fc = GetFieldContext(ctx);
    // The document has a single hero field, so the code below runs once and can fill seen without
    // a lock.
    if (fc->field->name() != "hero") return next(ctx);
    const OperationContext& op = *GetOperationContext(ctx);
    static constexpr std::string_view kCharacter[] = {"Character"};
    const auto& under_hero = CollectFields(op, fc->field->selection_sets(), kCharacter);
    for (const CollectedField& sub : under_hero) {
      // A child context is looked up from its parent and a collected field, before hero itself has
      // been resolved. The result can fail, as it does for __typename, which has no entry of its
      // own under Character.
      Result<FieldContext> child = fc->child(ctx, sub);
      if (!child.ok()) {
        seen.push_back(child.error().message);
        continue;
      }
      // This line uses the response name, so the aliased name field shows up as "Character.mail";
      // the grandchild below is listed by its schema name instead.
      seen.push_back(std::string(child->object) + "." + std::string(child->field->response_name()));
      const auto& deeper = CollectFields(op, sub.selection_sets(), kCharacter);
      // A leaf such as mail has no selections, so this loop adds nothing for it. For friends it
      // finds id, whose object is again Character.
      for (const CollectedField& leaf : deeper) {
        Result<FieldContext> grandchild = child->child(ctx, leaf);
        seen.push_back(grandchild.ok() ? std::string(grandchild->object) + "." + std::string(leaf.name())
                                       : grandchild.error().message);
      }
    }
    return next(ctx);
  };
  (void)RunQuery(f.schema, "{ hero { mail: name friends { id } __typename } }", options);
  // The order is depth first: friends is followed at once by its own child id, and the failed
  // lookup of __typename comes last without ending the loop.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Character.mail",
                      "Character.friends",
                      "Character.id",
                      R"(no field named "__typename" was found under type Character)",
                  }));
}

// As deep as the parser lets a document go, on the calling thread and on pool workers alike.
TEST(Execution, DeepSelectionsResolve) {
  CastBinding f;
  std::string query = "{ a: heroes { ";
  // The opening text has two braces and each level adds one, which is why kDepth + 2 closing
  // braces follow. The mentor field does not allow null, so an answer without errors also needs
  // the fake mentors to go on for all 500 levels.
  constexpr int kDepth = 500;
  for (int i = 0; i < kDepth; ++i) query += "mentor { ";
  query += "name";
  for (int i = 0; i < kDepth + 2; ++i) query += " }";
  const std::string answer = RunQuery(f.schema, query);
  // Finding the prefix at position 0 tests that the answer starts with it; the full text is not
  // spelled out because of its depth.
  EXPECT_EQ(answer.rfind(R"({"data":{"a":[{"mentor":{"mentor":)", 0), 0u) << answer.substr(0, 200);
  EXPECT_EQ(answer.find("errors"), std::string::npos) << answer.substr(0, 300);
}

// ---- Subscriptions --------------------------------------------------------------------------------------

// A response whose data would pass the limit is answered with the one error instead, whichever way its data
// was produced; up to the limit, to the byte, it is answered as it is.
TEST(Execution, ResponsesPastTheSizeLimitAnswerOneError) {
  CastBinding f;
  // The addresses of these elements go into the cast, so the vector keeps its size from here on.
  // Each gets a mentor because one of the documents below selects mentor, where a null would be an
  // error of its own.
  std::vector<Character> many(5000);
  std::vector<const Character*> members;
  for (auto& c : many) {
    c.name = "a member of the cast";
    c.mentor = &f.cast.obi;
    members.push_back(&c);
  }
  f.data->casts.emplace_back("many", members);
  // This is the data alone, 50 bytes long, without the {"data":...} around it. The limit is
  // measured against the data: 50 lets it through and 49 does not.
  const std::string hero = R"({"hero":{"id":"1","name":"Luke","nick":"Farmboy"}})";
  auto too_large = [](size_t limit) {
    return R"({"data":null,"errors":[{"message":"response exceeds the size limit of )" +
           std::to_string(limit) + R"( bytes"}]})";
  };
  struct Case {
    const char* document;
    size_t limit;
    std::string expected;
  };
  // In the third row the error of fail is dropped along with the data, leaving just the size
  // error. In the last row one element is 31 bytes, {"name":"a member of the cast"}, so the 5000
  // of them with commas and brackets take 160,001 bytes and the first list alone is past 50,000.
  const Case cases[] = {
      {"{ hero { id name nick } }", hero.size(), "{\"data\":" + hero + "}"},
      {"{ hero { id name nick } }", hero.size() - 1, too_large(hero.size() - 1)},
      {"{ fail hero { id name nick } }", 30, too_large(30)},
      {R"({ __schema { types { name } } })", 100, too_large(100)},
      {R"({ a: cast(which: "many") { name } b: cast(which: "many") { name mentor { name } } })", 50'000,
       too_large(50'000)},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.max_response_bytes = c.limit;
    EXPECT_EQ(RunQuery(f.schema, c.document, options), c.expected) << c.document;
  }

  // Each event of a subscription has a budget of its own.
  RunOptions options;
  // The data {"events":{"name":"Bomb"}} takes 26 bytes and the one for Obi 25, so each fits into
  // 30 but the two together would not. A budget shared by the stream would refuse the last event.
  options.max_response_bytes = 30;
  const Context ctx;
  ResponseHandler handler = Start(ctx, f.schema, "subscription { events { name } }", options);
  ASSERT_TRUE(f.data->events->TryPush(&f.cast.bomb));
  ASSERT_TRUE(f.data->events->TryPush(&f.cast.han));
  ASSERT_TRUE(f.data->events->TryPush(&f.cast.obi));
  EXPECT_EQ(ResponseText(*handler(ctx)), R"({"data":{"events":{"name":"Bomb"}}})");
  // An event over its limit takes up one response and does not end the stream; the next call
  // answers the event after it.
  EXPECT_EQ(ResponseText(*handler(ctx)), too_large(30));
  EXPECT_EQ(ResponseText(*handler(ctx)), R"({"data":{"events":{"name":"Obi"}}})");
}

TEST(Execution, SubscriptionStreamsEventsUntilItsContextEnds) {
  CastBinding f;
  auto [ctx, cancel] = Context().WithCancel();
  ResponseHandler handler = Start(ctx, f.schema, "subscription { e: events { name mentor { name } } }");
  ASSERT_TRUE(f.data->events->TryPush(&f.cast.luke));
  ASSERT_TRUE(f.data->events->TryPush(&f.cast.han));
  std::optional<Response> first = handler(ctx);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(ResponseText(*first), R"({"data":{"e":{"name":"Luke","mentor":{"name":"Obi"}}}})");
  // This event has no mentor, which the schema does not allow, so the null moves up to the event's
  // field e. The path begins below that field and reads "mentor" alone. The stream stays open
  // after such an error.
  std::optional<Response> second = handler(ctx);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(
      ResponseText(*second),
      R"({"data":{"e":null},"errors":[{"message":"the requested element is null which the schema does not allow","path":["mentor"]}]})");

  // A waiting call ends when the context does.
  std::atomic<bool> ended{false};
  std::thread waiter([&, &ctx = ctx] { ended = !handler(ctx).has_value(); });  // clang 14 captures no binding
  // The cancel may come before the waiter has entered the handler or while it is blocked there.
  // Either way the call must return empty, so the test needs no further synchronization than the
  // join.
  cancel.Cancel();
  waiter.join();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(handler(ctx).has_value());
}

TEST(Execution, SubscriptionGivesWhatAClosedQueueHoldsThenEnds) {
  CastBinding f;
  const Context ctx;
  ResponseHandler handler = Start(ctx, f.schema, "subscription { events { id } }");
  ASSERT_TRUE(f.data->events->TryPush(&f.cast.leia));
  // Closing stops the stream after what was already pushed: the event queued before the close is
  // still answered, and the next call ends without waiting, although the context is still live.
  f.data->events->Close();
  std::optional<Response> event = handler(ctx);
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(ResponseText(*event), R"({"data":{"events":{"id":"2"}}})");
  EXPECT_FALSE(handler(ctx).has_value());
}

TEST(Execution, SubscriptionReadinessWithoutHoldingAThread) {
  CastBinding f;
  auto [ctx, cancel] = Context().WithCancel();
  ResponseHandler handler = Start(ctx, f.schema, "subscription { events { id } }");
  std::atomic<int> ready{0};
  // The callback is kept until there is something to take. It runs inside the push, which is why
  // the count can be checked right after TryPush returns.
  handler.WhenReady(ctx, [&] { ++ready; });
  EXPECT_EQ(ready.load(), 0);
  ASSERT_TRUE(f.data->events->TryPush(&f.cast.obi));
  EXPECT_EQ(ready.load(), 1);
  handler.WhenReady(ctx, [&] { ++ready; });  // an event is waiting: at once
  EXPECT_EQ(ready.load(), 2);
  // Takes the waiting event out; otherwise the next WhenReady would fire at once and the cancel
  // below would have nothing to prove.
  ASSERT_TRUE(handler(ctx).has_value());
  handler.WhenReady(ctx, [&] { ++ready; });
  // The end of the context also counts as ready, since a call to the handler would then return
  // without blocking.
  cancel.Cancel();
  EXPECT_EQ(ready.load(), 3);
  ASSERT_TRUE(f.data->events->TryPush(&f.cast.obi));  // the cancelled wait has let go of the queue
  EXPECT_EQ(ready.load(), 3);
  // An event is in the queue at this point, but a cancelled context wins over it and the handler
  // gives nothing.
  EXPECT_FALSE(handler(ctx).has_value());
}

// ---- Pieces used by decoders ----------------------------------------------------------------------------

TEST(Execution, TextCoercionOfInputValues) {
  // The two texts hold either the coerced result or, when coercion fails, the error's message.
  struct Case {
    Value input;
    const char* as_id;
    const char* as_string;
  };
  // The two coercions part ways on floats and null: an ID gets six decimals, as 4.5 becomes
  // 4.500000, where a string gets the short form and 4.0 becomes 4. Numbers from JSON keep the
  // text they were written with, so 7.50 does not lose its zero. Lists and objects are refused by
  // both.
  const Case cases[] = {
      {Value::String("abc"), "abc", "abc"},
      {Value::Int(42), "42", "42"},
      {Value::Int(-7), "-7", "-7"},
      {Value::JsonNumber("7.50"), "7.50", "7.50"},
      {Value::JsonNumber("12"), "12", "12"},
      {Value::Float("4.5"), "4.500000", "4.5"},
      {Value::Float("4.0"), "4.000000", "4"},
      {Value::Boolean(true), "true", "true"},
      {Value::Null(), "null", ""},
      {Value::Enum("EMPIRE"), "EMPIRE", "EMPIRE"},
      {Value::List({Value::String("a")}), "List is not a string", "List is not a string"},
      {Value::Object(), "Object is not a string", "Object is not a string"},
  };
  for (const Case& c : cases) {
    Result<std::string> id = CoerceToID(c.input);
    Result<std::string> text = CoerceToString(c.input);
    EXPECT_EQ(id.ok() ? *id : id.error().message, c.as_id) << ToJson(c.input);
    EXPECT_EQ(text.ok() ? *text : text.error().message, c.as_string) << ToJson(c.input);
  }
}

TEST(Execution, InputPathsFollowTheCurrentField) {
  // The collection is put in at the root and shared by the contexts derived from it, so errors
  // added further down are taken from here at the end.
  const Context root = WithRootObjectContext(WithErrorCollection(Context()), "Mutation");
  ast::Field node;
  node.name.value = "createUser";
  node.alias.value = "cu";
  CollectedField field;
  field.field = &node;
  // Contexts reach the field through plain pointers: fc points to field and field to node, so all
  // three stay alive to the end of the test.
  FieldContext fc;
  fc.field = &field;
  const Context at_field = WithFieldContext(root, fc);
  const Context at_element = WithPathElement(
      WithPathElement(WithPathElement(at_field, std::string("input")), std::string("roles")), 2);
  // An error that comes without a path gets the one of the context it is added to: cu, input,
  // roles, 2. The first segment is the alias, not createUser.
  AddError(at_element, Error("bad role"));
  // An error that already has a path keeps it, whatever the context says.
  AddError(at_element, [] {
    GraphQLError placed("kept");
    placed.path = {std::string("elsewhere")};
    return placed;
  }());
  // A field installed below the input path starts its own path.
  const Context nested = WithElementContext(at_element, 0);
  AddError(nested, Error("element"));
  const std::vector<GraphQLError> errors = TakeErrors(root);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].path, (std::vector<PathSegment>{std::string("cu"), std::string("input"),
                                                      std::string("roles"), int64_t{2}}));
  EXPECT_EQ(errors[1].path, (std::vector<PathSegment>{std::string("elsewhere")}));
  EXPECT_EQ(errors[2].path, (std::vector<PathSegment>{std::string("cu"), int64_t{0}}));
}

// Texts up to 16 bytes live inside the value, longer ones on the heap or, borrowed, nowhere: every form
// writes the same, and copies own what they hold.
TEST(ResponseValues, TextFormsWriteAlikeAndCopiesStandAlone) {
  const std::string texts[] = {"", "sixteen bytes ok", "seventeen bytes!!", "q\"b\\n\nt\t\x01 é/ and more",
                               "plain for long, é and ü, then \" and \x1f\x7f at the end\\"};
  const std::string expected[] = {R"("")", R"("sixteen bytes ok")", R"("seventeen bytes!!")",
                                  R"("q\"b\\n\nt\t\u0001 é/ and more")",
                                  "\"plain for long, é and ü, then \\\" and \\u001F\x7f at the end\\\\\""};
  for (size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(ResponseValue::String(texts[i]).ToJson(), expected[i]) << i;
    EXPECT_EQ(ResponseValue::Text(texts[i]).ToJson(), expected[i]) << i;
  }
  ResponseValue copy;
  {
    std::vector<ResponseValue> items;
    for (const auto& text : texts) items.push_back(ResponseValue::String(text));
    items.push_back(ResponseValue::List({ResponseValue::Int(-3), ResponseValue::Float(0.5),
                                         ResponseValue::Boolean(false), ResponseValue::Null()}));
    const ResponseValue original = ResponseValue::List(std::move(items));
    // The original and the items it took over are gone at the end of this block, so the copy is
    // read when nothing it might still share with them is left.
    copy = original;
  }
  std::string all = "[";
  for (const auto& text : expected) all += text + ",";
  EXPECT_EQ(copy.ToJson(), all + "[-3,0.5,false,null]]");
}

// The escapes of a text written the simple way, byte by byte.
std::string Escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char ch : text) {
    // Where char is signed, a byte from 0x80 up would be negative and pass the test for c < 0x20
    // below, so the parts of a character like é would be escaped by mistake.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// Texts of every length up to past the short ones, each with no escape or one of each kind at every place,
// written one after another so that they also meet the ends of the text's chunks.
TEST(JsonTexts, TextsWriteWithTheirEscapesAtAnyLengthAndPlace) {
  JsonText text;
  std::string expected;
  // The zero byte is among them because a text is taken by its length and must not end there.
  const char kEscapes[] = {'"', '\\', '\n', '\r', '\t', '\x01', '\x1f', '\0'};
  for (size_t n = 0; n <= 70; ++n) {
    std::string plain;
    // Every third byte, beginning with the first, is 0xc3 with nothing after it to complete a
    // character. Such bytes have to come through unchanged, whether or not they form valid UTF-8.
    for (size_t i = 0; i < n; ++i) plain += static_cast<char>(i % 3 == 0 ? '\xc3' : 'a' + i % 26);
    text.String(plain);
    expected += Escaped(plain);
    for (size_t at = 0; at < n; ++at) {
      for (const char escape : kEscapes) {
        std::string one = plain;
        one[at] = escape;
        text.String(one);
        expected += Escaped(one);
      }
    }
  }
  EXPECT_EQ(text.size(), expected.size());
  EXPECT_EQ(text.Take(), expected);
}

// Cuts back to any earlier size and appends of small and large texts keep the bytes exactly, across
// chunks; what a response's texts hold counts against its budget once, and no more once dropped.
TEST(JsonTexts, CutsAndAppendsKeepTheBytesAndTheCount) {
  ResponseBudget budget(300'000);
  JsonText text(&budget);
  std::string expected;
  // The seed is fixed, so each run makes the same sequence of steps and a failing step number can
  // be reproduced.
  uint32_t seed = 7;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245 + 12345;
    // The low bits of such a generator repeat after very few steps; taken directly, next(4) would
    // cycle with a period of four. Shifting by 8 takes bits that repeat far later.
    return (seed >> 8) % below;
  };
  for (int step = 0; step < 400; ++step) {
    switch (next(4)) {
      case 0:
      case 1: {
        const std::string bytes(next(3000) + 1, static_cast<char>('a' + step % 26));
        text.Raw(bytes);
        expected += bytes;
        break;
      }
      case 2: {
        // The new size is below the current one, so a cut of a non-empty text removes at least one
        // byte. The empty case is kept apart because next(0) would divide by zero.
        const size_t to = expected.empty() ? 0 : next(static_cast<uint32_t>(expected.size()));
        text.Truncate(to);
        expected.resize(to);
        break;
      }
      default: {
        // The second text counts against the same budget, so moving its bytes over must not count
        // them again. Its sizes are 1 to 100 or 5000 to 74,999 bytes, small and large ones about
        // equally often.
        JsonText other(&budget);
        const std::string bytes(next(2) == 0 ? next(100) + 1 : 5000 + next(70000), 'z');
        other.Raw(bytes);
        text.Append(std::move(other));
        expected += bytes;
        EXPECT_TRUE(other.empty());
      }
    }
    ASSERT_EQ(text.size(), expected.size()) << step;
    // Keeps the text at 200,000 bytes or less between steps. With the largest append the total is
    // at most 274,999, below the limit of 300,000, so the budget holds only as long as cut and
    // moved bytes are counted rightly.
    if (expected.size() > 200'000) {
      text.Truncate(1000);
      expected.resize(1000);
    }
  }
  EXPECT_FALSE(budget.exceeded());
  JsonText copy;
  // Copying leaves the source as it was, which is why both can be taken afterwards with the same
  // bytes.
  text.CopyTo(copy);
  EXPECT_EQ(copy.Take(), expected);
  // Taking the bytes also has to release them from the budget. The variable text lives on below,
  // and bytes still counted for it could push the first 200,000 over the limit.
  EXPECT_EQ(text.Take(), expected);

  // Two texts of 200,000 bytes each pass a limit of 300,000 together, though not each alone; dropping one
  // does not make the budget whole again.
  {
    JsonText a(&budget), b(&budget);
    a.Raw(std::string(200'000, 'a'));
    a.Raw('.');
    EXPECT_FALSE(budget.exceeded());
    b.Raw(std::string(200'000, 'b'));
    b.Raw('.');
    EXPECT_TRUE(budget.exceeded());
  }
  EXPECT_TRUE(budget.exceeded());
}

// A context at a list field named "items" below the root, with an error collection.
struct ListField {
  ListField() {
    field.name.value = "items";
    collected.field = &field;
    FieldContext list_context;
    list_context.field = &collected;
    at_list = WithFieldContext(root, list_context);
  }
  ast::Field field;
  CollectedField collected;
  // Member initializers run before the constructor's body, so root is ready when at_list is
  // derived from it.
  Context root = WithErrorCollection(WithRootObjectContext(Context(), "Query"));
  Context at_list;
};

// A list in batches on many threads comes out in order; a null element makes it null and leaves nothing of
// it in the text, a fault makes it empty, and a response over its budget stops it.
TEST(WriteLists, BatchesKeepOrderNullsCutBackFaultsEmpty) {
  for (const bool scoped : {false, true}) {
    OperationContext op;
    const ListField list;
    const Context& root = list.root;
    const Context& at_list = list.at_list;
    const ListSettings settings{.scoped = scoped};
    for (const size_t n : {size_t{0}, size_t{1}, size_t{10}, size_t{1000}}) {
      JsonText text;
      // WriteList is not handed the text; it writes to the one made current here, for as long as
      // this object lives.
      const ScopedJsonText current(&text);
      text.Raw("before:");
      ResponseValue value = WriteList(at_list, op, n, settings, [](const Context& ctx, size_t i) {
        EXPECT_EQ(*GetFieldContext(ctx)->index, static_cast<int64_t>(i));
        return i % 2 == 0 ? ResponseValue::Int(static_cast<int64_t>(i)) : ResponseValue::String("odd");
      });
      // The value merely says that the list has been written; the elements themselves are in the
      // text, after what was there before.
      EXPECT_EQ(value.kind(), ResponseValue::Kind::kWritten);
      std::string expected = "before:[";
      for (size_t i = 0; i < n; ++i)
        expected += (i == 0 ? "" : ",") + (i % 2 == 0 ? std::to_string(i) : "\"odd\"");
      EXPECT_EQ(text.Take(), expected + "]") << n << scoped;
    }

    struct Case {
      size_t null_at, fault_at;
      const char* written;
    };
    // An index of 2000 lies past the 1000 elements and so does not occur. A null alone cuts the
    // text back to "x", a fault alone leaves "x[]", and with both the fault decides. In the last
    // case both errors are expected, so the null at 3 does not keep element 7 from running.
    for (const Case& c : {Case{500, 2000, "x"}, Case{2000, 900, "x[]"}, Case{3, 7, "x[]"}}) {
      JsonText text;
      const ScopedJsonText current(&text);
      text.Raw('x');
      ResponseValue value = WriteList(at_list, op, 1000, settings, [&](const Context& ctx, size_t i) {
        if (i == c.fault_at) throw std::runtime_error("broke");
        // The element reports its own null; WriteList adds no error for it, as the count of errors
        // below shows.
        if (i == c.null_at) AddError(ctx, Error("left out"));
        return i == c.null_at ? ResponseValue::Null() : ResponseValue::String("an element text");
      });
      EXPECT_EQ(value.IsNull(), c.fault_at == 2000) << c.null_at;
      EXPECT_EQ(text.Take(), c.written) << c.null_at;
      std::vector<GraphQLError> errors = TakeErrors(root);
      // Batches may add their errors in either order. Sorted by message, the fault comes first and
      // "left out" last, and with a single error front and back are the same one. Taking the
      // errors also empties the collection for the next case.
      std::sort(errors.begin(), errors.end(),
                [](const auto& x, const auto& y) { return x.message < y.message; });
      const size_t count = (c.null_at < 1000 ? 1 : 0) + (c.fault_at < 1000 ? 1 : 0);
      ASSERT_EQ(errors.size(), count);
      if (c.fault_at < 1000) {
        EXPECT_EQ(errors[0].message, "internal system error");
        EXPECT_EQ(errors[0].path, (std::vector<PathSegment>{std::string("items"), int64_t(c.fault_at)}));
      }
      if (c.null_at < 1000) {
        EXPECT_EQ(errors.back().message, "left out");
        EXPECT_EQ(errors.back().path, (std::vector<PathSegment>{std::string("items"), int64_t(c.null_at)}));
      }
    }

    // Each element takes 32 bytes, two quotes and a comma, 35 in all, so some 286 of the 100,000
    // fill the budget.
    ResponseBudget budget(10'000);
    JsonText text(&budget);
    const ScopedJsonText current(&text);
    std::atomic<size_t> run{0};
    ResponseValue value = WriteList(at_list, op, 100'000, settings, [&](const Context&, size_t) {
      ++run;
      return ResponseValue::String("a text of some thirty-two bytes.");
    });
    EXPECT_TRUE(value.IsNull());
    EXPECT_TRUE(text.empty());
    // Batches already under way may run on after the limit is passed, so the exact count is not
    // fixed; half of the list is a wide bound that still shows it was stopped early.
    EXPECT_LT(run.load(), size_t{50'000});
  }
}

// A list whose elements get contexts for their call alone: the same paths, order and recovery as with
// contexts of their own.
TEST(ResolveLists, ScopedElementContextsKeepPathsAndRecovery) {
  for (const bool scoped : {false, true}) {
    OperationContext op;
    const ListField list;
    const Context& root = list.root;
    const Context& at_list = list.at_list;
    // With recover set, the throw at 9 empties the result and is reported as an internal error
    // without its own text. The error at 7 is merely added and would not empty anything by itself.
    std::vector<ResponseValue> values = ResolveList(
        at_list, op, 50, ListSettings{.recover = true, .scoped = scoped}, [&](const Context& ctx, size_t i) {
          if (i == 7) AddError(ctx, Error("seven"));
          if (i == 9) throw std::runtime_error("nine");
          return ResponseValue::Int(static_cast<int64_t>(i));
        });
    EXPECT_TRUE(values.empty()) << scoped;
    std::vector<GraphQLError> errors = TakeErrors(root);
    std::sort(errors.begin(), errors.end(),
              [](const auto& x, const auto& y) { return x.message < y.message; });
    ASSERT_EQ(errors.size(), 2u) << scoped;
    EXPECT_EQ(errors[0].message, "internal system error");
    EXPECT_EQ(errors[0].path, (std::vector<PathSegment>{std::string("items"), int64_t{9}}));
    EXPECT_EQ(errors[1].message, "seven");
    EXPECT_EQ(errors[1].path, (std::vector<PathSegment>{std::string("items"), int64_t{7}}));

    // The value joins the index from the context with the one passed in: element 49 gives 49 * 10
    // + 9 = 499. A context still holding the index of a neighbor, say 48, would give 489.
    values = ResolveList(at_list, op, 50, ListSettings{.scoped = scoped}, [](const Context& ctx, size_t i) {
      return ResponseValue::Int(*GetFieldContext(ctx)->index * 10 + static_cast<int64_t>(i % 10));
    });
    ASSERT_EQ(values.size(), 50u);
    EXPECT_EQ(values[49].integer(), 499);
  }
}

}  // namespace
}  // namespace platform::graphql::testing
