// The output converters: objects, optional objects, lists of objects and scalars, under the schema's
// non-null rules; and the scalar and identifier-list decoders of input values.
#include "graph/generated_context.hpp"
#include "platform/graphql/execution/coercion.hpp"

namespace graph {
namespace {

constexpr std::string_view kNullNotAllowed = "the requested element is null which the schema does not allow";

template <class T>
Decoded<T> Failed(const Context& ctx, const platform::Error& error) {
  return {T{}, gql::ErrorOnPath(ctx, error)};
}

}  // namespace

template <class Record>
ResponseValue executionContext::MarshalNonNull(const Context& ctx, SelectionSets sets, const Record* obj,
                                               Marshaller<Record> marshaller) {
  if (obj != nullptr) return (this->*marshaller)(ctx, sets, *obj);
  if (!gql::HasFieldError(ctx)) gql::AddError(ctx, gql::GraphQLError(std::string(kNullNotAllowed)));
  return ResponseValue::Null();
}

template <class Record>
ResponseValue executionContext::MarshalList(const Context& ctx, SelectionSets sets, RecordList<Record> list,
                                            Marshaller<Record> marshaller) {
  // Nothing below keeps a context: each element's lasts for its call alone.
  const gql::ListSettings settings{.recover = true, .scoped = true};
  return gql::WriteList(ctx, *op_, list.size(), settings, [&](const Context& element, size_t i) {
    const Record* obj = list[i];
    gql::GetFieldContext(element)->result = obj;
    return MarshalNonNull(element, sets, obj, marshaller);
  });
}

ResponseValue executionContext::marshalNUser(const Context& ctx, S sets, const model::User* v) {
  return MarshalNonNull(ctx, sets, v, &executionContext::_User);
}

ResponseValue executionContext::marshalNNote(const Context& ctx, S sets, const model::Note* v) {
  return MarshalNonNull(ctx, sets, v, &executionContext::_Note);
}

ResponseValue executionContext::marshalNRole(const Context& ctx, S sets, const model::Role* v) {
  return MarshalNonNull(ctx, sets, v, &executionContext::_Role);
}

ResponseValue executionContext::marshalNPermission(const Context& ctx, S sets, const model::Permission* v) {
  return MarshalNonNull(ctx, sets, v, &executionContext::_Permission);
}

ResponseValue executionContext::marshalNAuthPayload(const Context& ctx, S sets, const model::AuthPayload* v) {
  return MarshalNonNull(ctx, sets, v, &executionContext::_AuthPayload);
}

ResponseValue executionContext::marshalNService(const Context& ctx, S sets, const model::Service* v) {
  return MarshalNonNull(ctx, sets, v, &executionContext::_Service);
}

ResponseValue executionContext::marshalNTask(const Context& ctx, S sets, const model::Task* v) {
  return MarshalNonNull(ctx, sets, v, &executionContext::_Task);
}

ResponseValue executionContext::marshalNTaskStatus(const Context& ctx, S sets, const model::TaskStatus* v) {
  return MarshalNonNull(ctx, sets, v, &executionContext::_TaskStatus);
}

ResponseValue executionContext::marshalNMessage(const Context& ctx, S sets, const model::Message* v) {
  return MarshalNonNull(ctx, sets, v, &executionContext::_Message);
}

ResponseValue executionContext::marshalOUser(const Context& ctx, S sets, const model::User* v) {
  return v == nullptr ? ResponseValue::Null() : _User(ctx, sets, *v);
}

ResponseValue executionContext::marshalONote(const Context& ctx, S sets, const model::Note* v) {
  return v == nullptr ? ResponseValue::Null() : _Note(ctx, sets, *v);
}

ResponseValue executionContext::marshalORole(const Context& ctx, S sets, const model::Role* v) {
  return v == nullptr ? ResponseValue::Null() : _Role(ctx, sets, *v);
}

ResponseValue executionContext::marshalOPermission(const Context& ctx, S sets, const model::Permission* v) {
  return v == nullptr ? ResponseValue::Null() : _Permission(ctx, sets, *v);
}

ResponseValue executionContext::marshalOService(const Context& ctx, S sets, const model::Service* v) {
  return v == nullptr ? ResponseValue::Null() : _Service(ctx, sets, *v);
}

ResponseValue executionContext::marshalOTask(const Context& ctx, S sets, const model::Task* v) {
  return v == nullptr ? ResponseValue::Null() : _Task(ctx, sets, *v);
}

ResponseValue executionContext::marshalOTaskStatus(const Context& ctx, S sets, const model::TaskStatus* v) {
  return v == nullptr ? ResponseValue::Null() : _TaskStatus(ctx, sets, *v);
}

ResponseValue executionContext::marshalOMessage(const Context& ctx, S sets, const model::Message* v) {
  return v == nullptr ? ResponseValue::Null() : _Message(ctx, sets, *v);
}

ResponseValue executionContext::marshalNUserList(const Context& ctx, S sets, RecordList<model::User> v) {
  return MarshalList(ctx, sets, v, &executionContext::_User);
}

ResponseValue executionContext::marshalNNoteList(const Context& ctx, S sets, RecordList<model::Note> v) {
  return MarshalList(ctx, sets, v, &executionContext::_Note);
}

ResponseValue executionContext::marshalNRoleList(const Context& ctx, S sets, RecordList<model::Role> v) {
  return MarshalList(ctx, sets, v, &executionContext::_Role);
}

ResponseValue executionContext::marshalNPermissionList(const Context& ctx, S sets,
                                                       RecordList<model::Permission> v) {
  return MarshalList(ctx, sets, v, &executionContext::_Permission);
}

ResponseValue executionContext::marshalNServiceList(const Context& ctx, S sets,
                                                    RecordList<model::Service> v) {
  return MarshalList(ctx, sets, v, &executionContext::_Service);
}

ResponseValue executionContext::marshalNTaskList(const Context& ctx, S sets, RecordList<model::Task> v) {
  return MarshalList(ctx, sets, v, &executionContext::_Task);
}

ResponseValue executionContext::marshalNTaskStatusList(const Context& ctx, S sets,
                                                       RecordList<model::TaskStatus> v) {
  return MarshalList(ctx, sets, v, &executionContext::_TaskStatus);
}

ResponseValue executionContext::marshalNMessageList(const Context& ctx, S sets,
                                                    RecordList<model::Message> v) {
  return MarshalList(ctx, sets, v, &executionContext::_Message);
}

// Texts are record members, which are there until the object that holds them is written.
ResponseValue executionContext::marshalNID2string(const Context&, S, const std::string& v) {
  return ResponseValue::Text(v);
}

ResponseValue executionContext::marshalNString2string(const Context&, S, const std::string& v) {
  return ResponseValue::Text(v);
}

ResponseValue executionContext::marshalNString2ownedString(const Context&, S, const std::string& v) {
  return ResponseValue::String(v);
}

ResponseValue executionContext::marshalNBoolean2bool(const Context&, S, bool v) {
  return ResponseValue::Boolean(v);
}

ResponseValue executionContext::marshalOID(const Context&, S, const std::optional<std::string>& v) {
  return v ? ResponseValue::Text(*v) : ResponseValue::Null();
}

ResponseValue executionContext::marshalOString(const Context&, S, const std::optional<std::string>& v) {
  return v ? ResponseValue::Text(*v) : ResponseValue::Null();
}

ResponseValue executionContext::marshalNIDList(const Context& ctx, S sets,
                                               const std::vector<std::string>& v) {
  return gql::InTextOfItsOwn(ctx, [&] {
    gql::JsonText& out = *gql::CurrentJsonText();
    out.Raw('[');
    for (size_t i = 0; i < v.size(); ++i) {
      if (i != 0) out.Raw(',');
      out.Value(marshalNID2string(ctx, sets, v[i]));
    }
    out.Raw(']');
    return ResponseValue::Written();
  });
}

// ---- Input values
// ------------------------------------------------------------------------------------------

Decoded<std::string> executionContext::unmarshalNID2string(const Context& ctx, const V& v) {
  platform::Result<std::string> text = gql::CoerceToID(v);
  if (!text.ok()) return Failed<std::string>(ctx, text.error());
  return {std::move(text).value(), std::nullopt};
}

Decoded<std::string> executionContext::unmarshalNString2string(const Context& ctx, const V& v) {
  platform::Result<std::string> text = gql::CoerceToString(v);
  if (!text.ok()) return Failed<std::string>(ctx, text.error());
  return {std::move(text).value(), std::nullopt};
}

Decoded<std::optional<std::string>> executionContext::unmarshalOID(const Context& ctx, const V& v) {
  if (v.is_null()) return {};
  Decoded<std::string> text = unmarshalNID2string(ctx, v);
  return {std::move(text.value), std::move(text.error)};
}

Decoded<std::optional<std::string>> executionContext::unmarshalOString(const Context& ctx, const V& v) {
  if (v.is_null()) return {};
  Decoded<std::string> text = unmarshalNString2string(ctx, v);
  return {std::move(text.value), std::move(text.error)};
}

Decoded<std::vector<std::string>> executionContext::unmarshalNIDList(const Context& ctx, const V& v) {
  if (v.is_null()) return {};
  // A single value given for a list is a list of that one value.
  const std::span<const gql::Value> items = v.kind() == gql::Value::Kind::kList
                                                ? std::span<const gql::Value>(v.list())
                                                : std::span<const gql::Value>(&v, 1);
  Decoded<std::vector<std::string>> out;
  out.value.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    Decoded<std::string> id =
        unmarshalNID2string(gql::WithPathElement(ctx, static_cast<int64_t>(i)), items[i]);
    if (id.error) return {{}, std::move(id.error)};
    out.value.push_back(std::move(id.value));
  }
  return out;
}

Decoded<std::vector<std::string>> executionContext::unmarshalOIDList(const Context& ctx, const V& v) {
  if (v.is_null()) return {};
  return unmarshalNIDList(ctx, v);
}

}  // namespace graph
