/*
 * Pins the exact JSON text of the records: member order, escaping, time format, and which absent
 * members are dropped or written as null. Expected texts are raw strings with short placeholders
 * such as ANN or "T", which With swaps for the long repeated parts before the comparison.
 */
#include "graph/model/json.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace model {
namespace {

constexpr const char* kT = "2024-05-01 12:00:00 +0200 CEST";
constexpr const char* kZero = "0001-01-01 00:00:00 +0000 UTC";

// kT, and a later time and one with a fraction.
Timestamp Stamp(std::int64_t after = 0, std::int32_t nanos = 0) {
  // 1714557600 is 10:00:00 UTC on 2024-05-01; the 7200-second offset makes it 12:00:00 +0200, the
  // text in kT.
  return Timestamp(platform::Time{1714557600 + after, nanos, 7200, "CEST"});
}

User AnnRecord() { return User{"1", "ann@x", {}, Stamp(), Stamp()}; }
// A related record as a conversion lends it.
const User* Ann() {
  // Records only borrow this pointer, so the user is a static that outlives every test record
  // pointing to it.
  static const User ann = AnnRecord();
  return &ann;
}

constexpr std::string_view kAnn =
    R"({"id":"1","email":"ann@x","roles":[],"createdAt":"2024-05-01 12:00:00 +0200 CEST",)"
    R"("updatedAt":"2024-05-01 12:00:00 +0200 CEST"})";

// Replaces every occurrence of from, which must not be empty. The search resumes after the
// inserted text, so a replacement that itself contains from, like the "name" one below, does not
// loop.
std::string With(std::string_view text, std::string_view from, std::string_view to) {
  std::string s(text);
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

TEST(ModelJson, TaskWithEveryMember) {
  Task t;
  t.id = "5";
  t.title = "Fix <b> & \"quote\"";
  t.content = "line\nnext \xe2\x80\xa8";
  t.created_by_id = "1";
  t.created_by = Ann();
  t.updated_by_id = "1";
  t.updated_by = Ann();
  t.assignee_id = "1";
  t.assignee = Ann();
  t.status_id = "2";
  // Borrowed by t.status, so it has to stay alive until ToJson has run.
  const TaskStatus todo{"2", "todo", "To do", {}, Stamp(), Stamp()};
  t.status = &todo;
  t.due_date = "2024-06-01T12:00:00+02:00";
  t.priority = "high";
  t.created_at = Stamp();
  t.updated_at = Stamp();
  const std::string expected = With(
      R"({"id":"5","title":"Fix \u003cb\u003e \u0026 \"quote\"","content":"line\nnext \u2028",)"
      R"("createdById":"1","createdBy":ANN,"updatedById":"1","updatedBy":ANN,"assigneeId":"1","assignee":ANN,)"
      R"("statusId":"2","status":{"id":"2","code":"todo","label":"To do","tasks":[],"createdAt":"T","updatedAt":"T"},)"
      R"("dueDate":"2024-06-01T12:00:00+02:00","priority":"high","createdAt":"T","updatedAt":"T"})",
      "ANN", kAnn);
  // The quotes belong to the placeholder: a bare T would also match inside "To do" and the due
  // date.
  EXPECT_EQ(ToJson(t), With(expected, "\"T\"", std::string("\"") + kT + "\""));
}

TEST(ModelJson, AbsentMembers) {
  // A record that no converter made has no related records: written as null, as the non-optional
  // ones of a record that an operation leaves empty are.
  Task bare;
  bare.id = "6";
  bare.created_by_id = "0";
  bare.updated_by_id = "0";
  // The unset assignee, status and due date leave no key at all, whereas title, content and
  // priority are plain strings and appear as "". Unset times show the zero time.
  EXPECT_EQ(ToJson(bare),
            With(R"({"id":"6","title":"","content":"","createdById":"0","createdBy":null,"updatedById":"0",)"
                 R"("updatedBy":null,"priority":"","createdAt":"Z","updatedAt":"Z"})",
                 "\"Z\"", std::string("\"") + kZero + "\""));

  // 5'000'000 nanoseconds print as .005 without trailing zeros; a whole second prints no fraction.
  Note note{"3", "n", "c", "1", nullptr, "4", nullptr, Stamp(1), Stamp(2, 5'000'000)};
  EXPECT_EQ(
      ToJson(note),
      R"({"id":"3","title":"n","content":"c","userId":"1","user":null,"serviceId":"4","service":null,)"
      R"("createdAt":"2024-05-01 12:00:01 +0200 CEST","updatedAt":"2024-05-01 12:00:02.005 +0200 CEST"})");

  Service service{"4", "s", std::nullopt, "1", Ann(), {}, {}, Stamp(1), Stamp(2)};
  const std::string without = ToJson(service);
  EXPECT_EQ(
      without,
      With(R"({"id":"4","name":"s","createdById":"1","createdBy":ANN,"participants":[],"tasks":[],)"
           R"("createdAt":"2024-05-01 12:00:01 +0200 CEST","updatedAt":"2024-05-01 12:00:02 +0200 CEST"})",
           "ANN", kAnn));
  // Present but empty differs from absent: the key now appears, right after name as in the table.
  service.description = "";
  EXPECT_EQ(ToJson(service), With(without, R"("name":"s",)", R"("name":"s","description":"",)"));

  // A list without items is still written, as [].
  EXPECT_EQ(ToJson(Role{"2", "r", "", {}}), R"({"id":"2","name":"r","description":"","permissions":[]})");
}

TEST(ModelJson, MessageAndPayload) {
  // Receivers keep their given order, 7 before 3, and stay strings.
  Message m{"9", "1", Ann(), "hi", Stamp(3), {"7", "3"}, {AnnRecord()}, Stamp(1), Stamp(2)};
  EXPECT_EQ(
      ToJson(m),
      With(
          R"({"id":"9","senderId":"1","sender":ANN,"content":"hi","sentAt":"2024-05-01 12:00:03 +0200 CEST",)"
          R"("receivers":["7","3"],"receiverObjects":[ANN],"createdAt":"2024-05-01 12:00:01 +0200 CEST",)"
          R"("updatedAt":"2024-05-01 12:00:02 +0200 CEST"})",
          "ANN", kAnn));
  // The payload owns its user through a shared_ptr, yet the output matches that of a borrowed one.
  EXPECT_EQ(ToJson(AuthPayload{"tok", std::make_shared<const User>(AnnRecord())}),
            With(R"({"token":"tok","user":ANN})", "ANN", kAnn));
}

// Nested levels add two blanks each, so the permission's members sit at six.
TEST(ModelJson, Indented) {
  const Role role{"2", "r", "d", {Permission{"8", "task:update", ""}}};
  EXPECT_EQ(ToJson(role, 2),
            "{\n"
            "  \"id\": \"2\",\n"
            "  \"name\": \"r\",\n"
            "  \"description\": \"d\",\n"
            "  \"permissions\": [\n"
            "    {\n"
            "      \"id\": \"8\",\n"
            "      \"code\": \"task:update\",\n"
            "      \"description\": \"\"\n"
            "    }\n"
            "  ]\n"
            "}");
  // An empty list stays [] on one line even when indenting.
  EXPECT_EQ(ToJson(Role{"2", "r", "d", {}}, 2),
            "{\n  \"id\": \"2\",\n  \"name\": \"r\",\n  \"description\": \"d\",\n  \"permissions\": []\n}");
}

}  // namespace
}  // namespace model
