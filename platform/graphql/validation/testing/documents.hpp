#pragma once
// Documents the validation tests and the validation benchmark share: what IDEs send first, and small
// documents that once took seconds to validate (fragments that spread each other through fields with
// conflicting aliases), on the tests' schema and on the server's.
#include <string>
#include <string_view>

namespace platform::graphql::validation {

inline constexpr std::string_view kIntrospectionQuery = R"(query IntrospectionQuery {
  __schema { queryType { name } mutationType { name } subscriptionType { name } types { ...FullType }
    directives { name description isRepeatable locations args(includeDeprecated: true) { ...InputValue } } }
}
fragment FullType on __Type { kind name description specifiedByURL isOneOf
  fields(includeDeprecated: true) { name description args(includeDeprecated: true) { ...InputValue }
    type { ...TypeRef } isDeprecated deprecationReason }
  inputFields(includeDeprecated: true) { ...InputValue } interfaces { ...TypeRef }
  enumValues(includeDeprecated: true) { name description isDeprecated deprecationReason } possibleTypes { ...TypeRef } }
fragment InputValue on __InputValue { name description type { ...TypeRef } defaultValue isDeprecated deprecationReason }
fragment TypeRef on __Type { kind name ofType { kind name ofType { kind name ofType { kind name ofType { kind name } } } } }
query One { __type(name: "Task") { name fields { name } } __typename })";

// On the tests' schema (testing/schema.hpp).
inline constexpr std::string_view kSlowMutualSpreads1 =
    R"({ dog { x: name x: nickname { barks: lives } } }
fragment A on Dog { ...B } fragment B on Dog { ...A ment A on Dog { ...B }op A on Dog { ...B }opt fragment B on DgF { ...B } fragment B on Dog { ...A ment A on Dogog { ...A arked { argsnks: lives } } }
fragment A on DogF { ...B } fragment B on Dog { ...A ment A on Dog { ...B }op A on Dog { ...B }opt fragment B on Dog { ...A arked { argsnam x: name x: nicknameam x: name x: nickname { barks: lives } } }
fragmt fragment B on Dog { ...A arked { argsnam x: name x: nickname { barks: lives } } }
fragment A on Dog m ...B } fragmeed { name } })";
inline constexpr std::string_view kSlowMutualSpreads2 =
    R"({ dog { x: fame xgo{ b{ name name ...A } pet { ... onD  go{ b{ name } meowedat { barks: lives } } }
fra} meowedat { barks: lives } } }
fragment A on Dog { ...B  on Dog { agment B on Dog:on Dog { ...B } fragment B on Dog { ...A } s { ...A } s { ...B } fragment B on: oDgon Dog { ...B } fragment B on Dent B on Dog:on Dog { ...B } fragment B on Dog { ...A } ...A } subscriptiqqueilterrked { Dore } meowed { name } })";
inline constexpr std::string_view kSlowMutualSpreads3 =
    R"({ dog { x: name x: nickname { barks: lives } } }
fragment A on Dog { ...B } fragment B on Dog { ...A arked { args x: name x: nickname { barks: liv}es
 rfagment A on Dog { ...B } fragment B on Dog { ...A arked { args x:# name x: nickname { barks: lives } } }
fragment A on Dog { ...B } fragment B on Dog { ...A arked { argsname oe ogD} meowed } } }
fragment A on Dog { ...B } fragment B on D argsname oe ogD} meowed { namegD} meowed { name } })";

// The same on the server's schema, as request bodies carried them: "Dog" becomes "Task" and the root field
// "dog" becomes "tasks".
inline std::string OnTasks(std::string_view text) {
  std::string out(text);
  for (size_t at = out.find("Dog"); at != std::string::npos; at = out.find("Dog", at + 4))
    out.replace(at, 3, "Task");
  const size_t root = out.find("{ dog {");
  if (root != std::string::npos) out.replace(root, 7, "{ tasks {");
  return out;
}

// A fragment that reaches itself through fields, twice in one selection.
inline constexpr std::string_view kKuvSpreadThroughFields =
    "{ tasks { ...A } } fragment A on Task { status { tasks { ...A status { tasks { ...A } } } } }";

}  // namespace platform::graphql::validation
