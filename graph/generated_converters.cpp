// The output converters: objects, optional objects, lists of objects and scalars, under the schema's
// non-null rules; and the scalar and identifier-list decoders of input values.
#include "graph/generated_context.hpp"
#include "platform/graphql/execution/text_coercion.hpp"

namespace graph {
namespace {

using E = executionContext;
using C = const Context&;
using S = SelectionSets;

// Pairs a default-constructed value with the error, which ErrorOnPath builds from ctx. For a
// string the value is then "", which is also a legal input, so callers have to test the error
// before they use the value.
template <class T>
Decoded<T> Failed(const Context& ctx, const platform::Error& error) {
  return {T{}, gql::ErrorOnPath(ctx, error)};
}

}  // namespace

// The N and O converters of a type take the same pointer, so the signature does not show which
// null rule applies. The rule comes from the helper called: MarshalNonNullOf here,
// MarshalNullableOf in the O group. A field whose nullability changes in the schema has to move to
// the other converter.
ResponseValue E::marshalNUser(C c, S s, const model::User* v) { return MarshalNonNullOf(c, s, v); }
ResponseValue E::marshalNNote(C c, S s, const model::Note* v) { return MarshalNonNullOf(c, s, v); }
ResponseValue E::marshalNRole(C c, S s, const model::Role* v) { return MarshalNonNullOf(c, s, v); }
ResponseValue E::marshalNPermission(C c, S s, const model::Permission* v) {
  return MarshalNonNullOf(c, s, v);
}
ResponseValue E::marshalNAuthPayload(C c, S s, const model::AuthPayload* v) {
  return MarshalNonNullOf(c, s, v);
}
ResponseValue E::marshalNService(C c, S s, const model::Service* v) { return MarshalNonNullOf(c, s, v); }
ResponseValue E::marshalNTask(C c, S s, const model::Task* v) { return MarshalNonNullOf(c, s, v); }
ResponseValue E::marshalNTaskStatus(C c, S s, const model::TaskStatus* v) {
  return MarshalNonNullOf(c, s, v);
}
ResponseValue E::marshalNMessage(C c, S s, const model::Message* v) { return MarshalNonNullOf(c, s, v); }

ResponseValue E::marshalOUser(C c, S s, const model::User* v) { return MarshalNullableOf(c, s, v); }
ResponseValue E::marshalONote(C c, S s, const model::Note* v) { return MarshalNullableOf(c, s, v); }
ResponseValue E::marshalORole(C c, S s, const model::Role* v) { return MarshalNullableOf(c, s, v); }
ResponseValue E::marshalOPermission(C c, S s, const model::Permission* v) {
  return MarshalNullableOf(c, s, v);
}
ResponseValue E::marshalOService(C c, S s, const model::Service* v) { return MarshalNullableOf(c, s, v); }
ResponseValue E::marshalOTask(C c, S s, const model::Task* v) { return MarshalNullableOf(c, s, v); }
ResponseValue E::marshalOTaskStatus(C c, S s, const model::TaskStatus* v) {
  return MarshalNullableOf(c, s, v);
}
ResponseValue E::marshalOMessage(C c, S s, const model::Message* v) { return MarshalNullableOf(c, s, v); }

// The list converters share one helper for all record types, so a change to how elements are
// written belongs in MarshalListOf and not in one of these functions.
ResponseValue E::marshalNUserList(C c, S s, RecordList<model::User> v) { return MarshalListOf(c, s, v); }
ResponseValue E::marshalNNoteList(C c, S s, RecordList<model::Note> v) { return MarshalListOf(c, s, v); }
ResponseValue E::marshalNRoleList(C c, S s, RecordList<model::Role> v) { return MarshalListOf(c, s, v); }
ResponseValue E::marshalNPermissionList(C c, S s, RecordList<model::Permission> v) {
  return MarshalListOf(c, s, v);
}
ResponseValue E::marshalNServiceList(C c, S s, RecordList<model::Service> v) {
  return MarshalListOf(c, s, v);
}
ResponseValue E::marshalNTaskList(C c, S s, RecordList<model::Task> v) { return MarshalListOf(c, s, v); }
ResponseValue E::marshalNTaskStatusList(C c, S s, RecordList<model::TaskStatus> v) {
  return MarshalListOf(c, s, v);
}
ResponseValue E::marshalNMessageList(C c, S s, RecordList<model::Message> v) {
  return MarshalListOf(c, s, v);
}

// Texts are record members, which are there until the object that holds them is written.
ResponseValue E::marshalNID2string(C, S, const std::string& v) { return ResponseValue::Text(v); }
ResponseValue E::marshalNString2string(C, S, const std::string& v) { return ResponseValue::Text(v); }
// Uses String where its neighbours use Text. Text depends on the string staying in place until the
// object is written, so a string without that guarantee should come through here.
ResponseValue E::marshalNString2ownedString(C, S, const std::string& v) { return ResponseValue::String(v); }
ResponseValue E::marshalNBoolean2bool(C, S, bool v) { return ResponseValue::Boolean(v); }

// Only an absent optional becomes null; a present but empty string is still written as text. Text
// is given the string inside the optional, so the optional itself must live as long as a record
// member would.
ResponseValue E::marshalOID(C, S, const std::optional<std::string>& v) {
  return v ? ResponseValue::Text(*v) : ResponseValue::Null();
}

ResponseValue E::marshalOString(C, S, const std::optional<std::string>& v) {
  return v ? ResponseValue::Text(*v) : ResponseValue::Null();
}

// Writes the array straight into the current JSON text instead of building a value for each
// element. The ids "a" and "b" give ["a","b"], and an empty vector gives [].
ResponseValue E::marshalNIDList(C ctx, S sets, const std::vector<std::string>& v) {
  return gql::InTextOfItsOwn(ctx, [&] {
    // Fetched inside the callback, so that it is the text in force while InTextOfItsOwn runs it.
    gql::JsonText& out = *gql::CurrentJsonText();
    out.Raw('[');
    for (size_t i = 0; i < v.size(); ++i) {
      // The comma goes before every element but the first, which leaves none trailing after the
      // last.
      if (i != 0) out.Raw(',');
      out.Value(marshalNID2string(ctx, sets, v[i]));
    }
    out.Raw(']');
    // The array is already in the text, so the result reports that instead of carrying a value to
    // be written again.
    return ResponseValue::Written();
  });
}

// ---- Input values
// ------------------------------------------------------------------------------------------

Decoded<std::string> E::unmarshalNID2string(C ctx, const V& v) {
  platform::Result<std::string> text = gql::CoerceToID(v);
  if (!text.ok()) return Failed<std::string>(ctx, text.error());
  // An empty error is what marks success; the text is moved out of the result, which is not used
  // afterwards.
  return {std::move(text).value(), std::nullopt};
}

Decoded<std::string> E::unmarshalNString2string(C ctx, const V& v) {
  platform::Result<std::string> text = gql::CoerceToString(v);
  if (!text.ok()) return Failed<std::string>(ctx, text.error());
  return {std::move(text).value(), std::nullopt};
}

Decoded<std::optional<std::string>> E::unmarshalOID(C ctx, const V& v) {
  // Null is a valid input here and yields an empty optional with no error. Other values follow the
  // rules of the non-null decoder.
  if (v.is_null()) return {};
  Decoded<std::string> text = unmarshalNID2string(ctx, v);
  // After a failure the optional still holds a value, the empty string from Failed, so has_value()
  // does not mean that decoding succeeded. Only the error tells.
  return {std::move(text.value), std::move(text.error)};
}

Decoded<std::optional<std::string>> E::unmarshalOString(C ctx, const V& v) {
  if (v.is_null()) return {};
  Decoded<std::string> text = unmarshalNString2string(ctx, v);
  return {std::move(text.value), std::move(text.error)};
}

Decoded<std::vector<std::string>> E::unmarshalNIDList(C ctx, const V& v) {
  // Null decodes to an empty vector without an error, so the caller cannot tell null from [].
  if (v.is_null()) return {};
  // A single value given for a list is a list of that one value.
  const std::span<const gql::Value> items = v.kind() == gql::Value::Kind::kList
                                                ? std::span<const gql::Value>(v.list())
                                                : std::span<const gql::Value>(&v, 1);
  Decoded<std::vector<std::string>> out;
  out.value.reserve(items.size());
  // The index joins the path before an item is decoded, so a bad second item is reported at
  // element 1. A single value given in place of a list is reported at element 0.
  for (size_t i = 0; i < items.size(); ++i) {
    Decoded<std::string> id =
        unmarshalNID2string(gql::WithPathElement(ctx, static_cast<int64_t>(i)), items[i]);
    // The first bad item ends the decoding: ids decoded before it are dropped and later items are
    // not looked at.
    if (id.error) return {{}, std::move(id.error)};
    out.value.push_back(std::move(id.value));
  }
  return out;
}

// The result type has no optional, so null arrives as an empty vector here too.
Decoded<std::vector<std::string>> E::unmarshalOIDList(C ctx, const V& v) {
  if (v.is_null()) return {};
  return unmarshalNIDList(ctx, v);
}

}  // namespace graph
