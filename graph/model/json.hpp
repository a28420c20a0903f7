#pragma once
// The JSON form of the API records, made from their field tables (fields.hpp): members in schema order,
// the absent optional text or related record of a nullable field left out, the absent related record of a
// non-null field (a note's user or service) written as null, lists always arrays.
#include <string>

#include "graph/model/models.hpp"

namespace platform {
class JsonWriter;
}

namespace model {

void WriteJson(platform::JsonWriter& w, const User& user);
void WriteJson(platform::JsonWriter& w, const Role& role);
void WriteJson(platform::JsonWriter& w, const Permission& permission);
void WriteJson(platform::JsonWriter& w, const Note& note);
void WriteJson(platform::JsonWriter& w, const Service& service);
void WriteJson(platform::JsonWriter& w, const Task& task);
void WriteJson(platform::JsonWriter& w, const TaskStatus& status);
void WriteJson(platform::JsonWriter& w, const Message& message);
void WriteJson(platform::JsonWriter& w, const AuthPayload& payload);

// indent: blanks per level; 0 is compact.
[[nodiscard]] std::string ToJson(const User& user, int indent = 0);
[[nodiscard]] std::string ToJson(const Role& role, int indent = 0);
[[nodiscard]] std::string ToJson(const Permission& permission, int indent = 0);
[[nodiscard]] std::string ToJson(const Note& note, int indent = 0);
[[nodiscard]] std::string ToJson(const Service& service, int indent = 0);
[[nodiscard]] std::string ToJson(const Task& task, int indent = 0);
[[nodiscard]] std::string ToJson(const TaskStatus& status, int indent = 0);
[[nodiscard]] std::string ToJson(const Message& message, int indent = 0);
[[nodiscard]] std::string ToJson(const AuthPayload& payload, int indent = 0);

}  // namespace model
