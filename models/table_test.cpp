/*
 * Builds statement texts from small descriptions and compares them with whole literal strings, so
 * no database is opened. One test covers a table's own texts and the prefixes that read related
 * rows, the other the statements of a join table. A change of spacing, alias or column order fails
 * here even when the SQL would mean the same.
 */
#include "models/table.hpp"

#include <gtest/gtest.h>

#include <string>

namespace models::internal {
namespace {

// The texts a table's description makes are what the statement cache and the warning lines show: each
// one is pinned here to the letter.
TEST(TableSqlTest, TextsFollowTheDescription) {
  const TableSql sql("notes", "n", {"title", "user_id", "created_at"});
  EXPECT_EQ(sql.columns, "n.id, n.title, n.user_id, n.created_at");
  EXPECT_EQ(sql.list, "SELECT n.id, n.title, n.user_id, n.created_at FROM notes n");
  EXPECT_EQ(sql.find, "SELECT n.id, n.title, n.user_id, n.created_at FROM notes n WHERE n.id = ?");
  EXPECT_EQ(sql.insert, "INSERT INTO notes (title, user_id, created_at) VALUES (?, ?, ?)");
  EXPECT_EQ(sql.update, "UPDATE notes SET title = ?, user_id = ?, created_at = ? WHERE id = ?");
  EXPECT_EQ(sql.remove, "DELETE FROM notes WHERE id = ?");
  std::size_t placeholders = 0;
  // Two keys give two marks, and their count comes back through the second argument.
  EXPECT_EQ(sql.by_key.Text(2, placeholders),
            "SELECT n.id, n.title, n.user_id, n.created_at FROM notes n WHERE n.id IN (?,?)");
  EXPECT_EQ(placeholders, 2u);

  // One column is the edge case for separators: no comma may be left before `)` or `WHERE`.
  const TableSql one("permissions", "p", {"code"});
  EXPECT_EQ(one.insert, "INSERT INTO permissions (code) VALUES (?)");
  EXPECT_EQ(one.update, "UPDATE permissions SET code = ? WHERE id = ?");

  // n.user_id appears twice: first as the owner's key, then as a column of the record, whose own
  // columns therefore start at index 1.
  EXPECT_EQ(sql.ByColumnPrefix("user_id"),
            "SELECT n.user_id, n.id, n.title, n.user_id, n.created_at FROM notes n WHERE n.user_id IN ");
  EXPECT_EQ(sql.ByJoinPrefix({"note_tags", "tag_id", "note_id"}),
            "SELECT j.tag_id, n.id, n.title, n.user_id, n.created_at FROM note_tags j JOIN notes n ON n.id = "
            "j.note_id WHERE j.tag_id IN ");
}

TEST(TableSqlTest, JoinTableStatements) {
  const JoinSql sql({"user_roles", "user_id", "role_id"});
  EXPECT_EQ(sql.select, "SELECT role_id FROM user_roles WHERE user_id = ?");
  EXPECT_EQ(sql.insert, "INSERT INTO user_roles (user_id, role_id) VALUES (?, ?) ON CONFLICT DO NOTHING");
  EXPECT_EQ(sql.remove, "DELETE FROM user_roles WHERE user_id = ? AND role_id = ?");
}

}  // namespace
}  // namespace models::internal
