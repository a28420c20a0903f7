/*
 * Turns API records into JSON by walking each record's field table, so the shape of a member
 * decides how it is written. ToJson goes through Text to a WriteJson overload, which instantiates
 * Write for its type; Write calls WriteJson again for nested records, passing the same writer down
 * so that their output lands in place. Nothing tracks visited records, so a related record must
 * not lead back to one still being written.
 */
#include "graph/model/json.hpp"

#include <type_traits>

#include "graph/model/fields.hpp"
#include "platform/core/json_writer.hpp"

namespace model {
namespace {

// Every member of the record's table, in its order: an absent optional text and an absent related record
// of a nullable field are left out; an absent one of a non-null field is written as null.
template <class Record>
void Write(platform::JsonWriter& w, const Record& record) {
  w.BeginObject();
  ForEachField<Record>([&](const auto& field) {
    using F = std::decay_t<decltype(field)>;
    // The table holds pointers to members, and the shape is tested with if constexpr because each
    // branch compiles only for values of its own type.
    const auto& value = record.*field.member;
    if constexpr (F::shape == Shape::kText) {
      w.Key(field.name).String(value);
    } else if constexpr (F::shape == Shape::kOptionalText) {
      // Presence decides, not content: a description set to "" is still written as an empty
      // string.
      if (value) w.Key(field.name).String(*value);
    } else if constexpr (F::shape == Shape::kTime) {
      w.Key(field.name).String(value.Text());
    } else if constexpr (F::shape == Shape::kTexts) {
      w.Key(field.name).BeginArray();
      for (const std::string& text : value) w.String(text);
      w.EndArray();
    } else if constexpr (F::shape == Shape::kRecords) {
      w.Key(field.name).BeginArray();
      for (const auto& item : value) WriteJson(w, item);
      w.EndArray();
    } else {
      const auto* related = Related(value);
      // Leaves only this field's lambda call. It has to come before Key, since a key without a
      // value would break the object.
      if (related == nullptr && !field.non_null) return;
      w.Key(field.name);
      if (related != nullptr) {
        WriteJson(w, *related);
      } else {
        w.Null();
      }
    }
  });
  w.EndObject();
}

// Each call has its own writer, so texts never mix; Take hands over the finished string.
template <class Record>
std::string Text(const Record& record, int indent) {
  platform::JsonWriter w(indent);
  WriteJson(w, record);
  return w.Take();
}

}  // namespace

// These overloads are declared in the header, so Write can call the one for any nested record type
// whatever their order here.
void WriteJson(platform::JsonWriter& w, const User& user) { Write(w, user); }
void WriteJson(platform::JsonWriter& w, const Role& role) { Write(w, role); }
void WriteJson(platform::JsonWriter& w, const Permission& permission) { Write(w, permission); }
void WriteJson(platform::JsonWriter& w, const Note& note) { Write(w, note); }
void WriteJson(platform::JsonWriter& w, const Service& service) { Write(w, service); }
void WriteJson(platform::JsonWriter& w, const Task& task) { Write(w, task); }
void WriteJson(platform::JsonWriter& w, const TaskStatus& status) { Write(w, status); }
void WriteJson(platform::JsonWriter& w, const Message& message) { Write(w, message); }
void WriteJson(platform::JsonWriter& w, const AuthPayload& payload) { Write(w, payload); }

std::string ToJson(const User& user, int indent) { return Text(user, indent); }
std::string ToJson(const Role& role, int indent) { return Text(role, indent); }
std::string ToJson(const Permission& permission, int indent) { return Text(permission, indent); }
std::string ToJson(const Note& note, int indent) { return Text(note, indent); }
std::string ToJson(const Service& service, int indent) { return Text(service, indent); }
std::string ToJson(const Task& task, int indent) { return Text(task, indent); }
std::string ToJson(const TaskStatus& status, int indent) { return Text(status, indent); }
std::string ToJson(const Message& message, int indent) { return Text(message, indent); }
std::string ToJson(const AuthPayload& payload, int indent) { return Text(payload, indent); }

}  // namespace model
