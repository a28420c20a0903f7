/*
 * Tests hashing and checking together, then checking alone against hashes that HashPassword would
 * not produce. Those come from calling libxcrypt directly, with other prefixes and other schemes.
 * Length and NUL cases show where the two functions differ: hashing refuses a long password, while
 * checking cuts it.
 */
#include "auth/password.hpp"

#include <crypt.h>
#include <gtest/gtest.h>

namespace auth {
namespace {

// A hash made directly with libxcrypt, which itself would also verify it.
std::string CryptWith(const char* setting, const char* password) {
  crypt_data data{};
  const char* hash = crypt_rn(password, setting, &data, sizeof data);
  EXPECT_NE(hash, nullptr) << setting;
  return hash != nullptr ? hash : "";
}

// bcrypt under another prefix, at the lowest cost to keep tests quick.
std::string HashWith(const char* prefix, const char* password) {
  // Fifteen characters and the terminating NUL fill the 16 salt bytes; being fixed, they give the
  // same hash on every run.
  const char random[16] = "0123456789abcde";
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  EXPECT_NE(crypt_gensalt_rn(prefix, 4, random, sizeof random, setting, sizeof setting), nullptr);
  return CryptWith(setting, password);
}

TEST(Password, HashIsVersion2aCost10AndSalted) {
  const auto a = HashPassword("correct horse");
  const auto b = HashPassword("correct horse");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->size(), 60u);
  EXPECT_EQ(a->substr(0, 7), "$2a$10$");
  // Equal passwords give different hashes because each call draws its own salt.
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(CheckPassword("correct horse", *a));
  EXPECT_FALSE(CheckPassword("correct horsf", *a));
  EXPECT_FALSE(CheckPassword("", *a));
}

TEST(Password, OnlyTheFirst72BytesCount) {
  const std::string p72(72, 'x');
  const auto hash = HashPassword(p72);
  ASSERT_TRUE(hash.ok());
  EXPECT_TRUE(CheckPassword(p72, *hash));
  // At 73 bytes the check drops the "y" and matches, yet HashPassword refuses the same text below.
  EXPECT_TRUE(CheckPassword(p72 + "y", *hash));
  EXPECT_FALSE(CheckPassword(std::string(71, 'x'), *hash));

  const auto refused = HashPassword(p72 + "y");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "bcrypt: password length exceeds 72 bytes");
}

TEST(Password, NulBytesAreNeverCutShort) {
  // The explicit length 7 keeps the bytes after the NUL; built from the bare literal, the string
  // would end at "abc".
  EXPECT_FALSE(HashPassword(std::string("abc\0def", 7)).ok());
  const auto hash = HashPassword("abc");
  ASSERT_TRUE(hash.ok());
  // Cut at the NUL, this password would equal "abc" and match.
  EXPECT_FALSE(CheckPassword(std::string("abc\0def", 7), *hash));
}

TEST(Password, AcceptsOnlyWellFormedBcryptHashes) {
  const std::string b2b = HashWith("$2b$", "pw");
  const std::string b2y = HashWith("$2y$", "pw");
  struct Case {
    const char* name;
    std::string hash;
    bool matches;
  };
  // Most refused rows damage one part of the valid b2b, such as its cost digits or last character.
  // The DES and MD5 rows are real hashes of "pw", so it is their format that rules them out.
  const Case cases[] = {
      {"$2b$", b2b, true},
      {"$2y$", b2y, true},
      {"$2x$", "$2x$" + b2b.substr(4), false},
      {"truncated", b2b.substr(0, 59), false},
      {"extended", b2b + "a", false},
      {"cost 03", "$2b$03$" + b2b.substr(7), false},
      {"cost 32", "$2b$32$" + b2b.substr(7), false},
      {"character outside the alphabet", b2b.substr(0, 59) + "*", false},
      {"DES", CryptWith("ab", "pw"), false},
      {"MD5", CryptWith("$1$abcdefgh$", "pw"), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckPassword("pw", c.hash), c.matches) << c.name;
  // A well-formed hash is not enough: the wrong password still fails.
  EXPECT_FALSE(CheckPassword("other", b2b));
}

}  // namespace
}  // namespace auth
