/*
 * Turns one fixed schema text into a Schema the first time TestSchema is called and hands that
 * same object to each later caller. The expected error lines in validate_test.cpp are written
 * against this text, so the two have to change together. A text that fails to load yields a null
 * pointer, not an error message.
 */
#pragma once
// A small schema for validation tests: interfaces, unions, enums, input objects (one @oneOf), lists, custom
// scalars and arguments that are required or have defaults.
#include <memory>

#include "platform/graphql/schema/loader.hpp"

namespace platform::graphql::validation {

// Small edits here can change expected messages: suggestions are drawn from these names, as when
// the unknown Query field nope is answered with node, one letter away. Dog.barks is Boolean and
// Cat.lives is Int, which gives the rows one alias with two conflicting types.
inline constexpr std::string_view kTestSchema = R"(
interface Node { id: ID! }
interface Named { name(upper: Boolean = false): String }
interface Pet implements Named { name(upper: Boolean = false): String nickname: String }
enum Size { SMALL MEDIUM LARGE }
enum Command { SIT HEEL DOWN }
type Dog implements Pet & Named & Node {
  id: ID!
  name(upper: Boolean = false): String
  nickname: String
  barks: Boolean
  size: Size
  owner: Human
  doesKnow(command: Command!): Boolean
  isHousetrained(atOtherHomes: Boolean = true): Boolean
}
type Cat implements Pet & Named {
  name(upper: Boolean = false): String
  nickname: String
  meows: Boolean
  lives: Int
}
type Human implements Named & Node {
  id: ID!
  name(upper: Boolean = false): String
  pets: [Pet]
  friends: [Human!]!
}
type Alien implements Named { name(upper: Boolean = false): String planets: Int }
union Animal = Dog | Cat
union HumanOrAlien = Human | Alien
input Filter { size: Size names: [String!] minAge: Int = 0 nested: Filter required: Boolean! }
input PetBy @oneOf { id: ID name: String }
scalar Json
type Arguments {
  int(value: Int): Int
  nonNullInt(value: Int!): Int
  float(value: Float): Float
  string(value: String): String
  boolean(value: Boolean): Boolean
  id(value: ID): ID
  size(value: Size): Size
  list(values: [String]): String
  nonNullList(values: [String!]!): String
  filter(filter: Filter): String
  petBy(by: PetBy!): Pet
  json(value: Json): String
  multiple(req1: Int!, req2: Int!, opt: Int = 0): String
  defaulted(value: Int! = 5): Int
}
type Query {
  dog: Dog
  cat: Cat
  pet: Pet
  animal: Animal
  human(id: ID): Human
  humanOrAlien: HumanOrAlien
  node: Node
  args: Arguments
  dogs(sizes: [Size!]): [Dog]
}
type Mutation { rename(name: String!): Dog }
type Subscription { barked: Dog meowed: Cat }
directive @onQuery on QUERY
directive @onField(label: String) repeatable on FIELD
directive @onVariable on VARIABLE_DEFINITION
)";

inline std::shared_ptr<const Schema> TestSchema() {
  // The initializer of a local static runs once, even when first calls race, so a failed load is
  // remembered as null for the rest of the process.
  static const std::shared_ptr<const Schema> schema = [] {
    auto loaded = LoadSchema({SchemaSource{"test.graphql", std::string(kTestSchema)}});
    return loaded.ok() ? *loaded : nullptr;
  }();
  return schema;
}

}  // namespace platform::graphql::validation
