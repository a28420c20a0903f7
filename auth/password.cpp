/*
 * Turns passwords into bcrypt hashes and checks them against stored ones through crypt_rn. Both
 * directions pass the password through Phrase and work in a heap-held scratch area that is wiped
 * when it goes. Hashing makes a fresh salt each time, whereas checking takes salt and cost from
 * the stored hash, once its format has been verified.
 */
#include "auth/password.hpp"

#include <crypt.h>
#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/core/random.hpp"

namespace auth {
namespace {

constexpr unsigned long kCost = 10;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashSize = 60;

// Wiping in the destructor covers every return path, including the failed ones.
struct CryptScratch {
  crypt_data data{};
  ~CryptScratch() { OPENSSL_cleanse(&data, sizeof data); }
};

// The password as a C string of at most 72 bytes; nullopt when a NUL falls inside them.
std::optional<std::string> Phrase(std::string_view password) {
  // Bytes past the 72nd are dropped before the NUL search, so a NUL out there goes unnoticed.
  const std::string_view used = password.substr(0, kMaxPasswordBytes);
  if (used.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(used);
}

bool IsBcryptAlphabet(char c) {
  return c == '.' || c == '/' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// "$2a$10$" + 22 characters of salt + 31 of hash; cost 04 to 31.
bool IsBcryptHash(std::string_view h) {
  // The length test comes first and keeps the fixed indexes below in range.
  if (h.size() != kHashSize || h[0] != '$' || h[1] != '2' || h[3] != '$' || h[6] != '$') return false;
  if (h[2] != 'a' && h[2] != 'b' && h[2] != 'y') return false;
  if (h[4] < '0' || h[4] > '3' || h[5] < '0' || h[5] > '9') return false;
  // The digit tests still let 00 to 39 through: "03" gives 3 and "32" gives 32, both refused next.
  const int cost = (h[4] - '0') * 10 + (h[5] - '0');
  if (cost < 4 || cost > 31) return false;
  for (std::size_t i = 7; i < h.size(); ++i) {
    if (!IsBcryptAlphabet(h[i])) return false;
  }
  return true;
}

}  // namespace

platform::Result<std::string> HashPassword(std::string_view password) {
  // Must precede Phrase, which would silently cut the password instead of refusing it.
  if (password.size() > kMaxPasswordBytes) return platform::Error("bcrypt: password length exceeds 72 bytes");
  auto phrase = Phrase(password);
  if (!phrase) return platform::Error("bcrypt: password contains a NUL byte");

  char random[kSaltBytes];
  platform::FillRandom(random, sizeof random);
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  const char* salt = crypt_gensalt_rn("$2a$", kCost, random, sizeof random, setting, sizeof setting);
  OPENSSL_cleanse(random, sizeof random);
  if (salt == nullptr) return platform::Error(std::string("bcrypt: ") + std::strerror(errno));

  auto scratch = std::make_unique<CryptScratch>();
  // The result points into scratch, so it is copied into a string before scratch is destroyed.
  const char* hash = crypt_rn(phrase->c_str(), setting, &scratch->data, sizeof scratch->data);
  OPENSSL_cleanse(phrase->data(), phrase->size());
  if (hash == nullptr || std::strlen(hash) != kHashSize) return platform::Error("bcrypt: hashing failed");
  return std::string(hash);
}

bool CheckPassword(std::string_view password, std::string_view hash) {
  // crypt_rn picks the scheme from the setting's prefix, so without this test a DES or MD5 hash
  // could match.
  if (!IsBcryptHash(hash)) return false;
  auto phrase = Phrase(password);
  if (!phrase) return false;
  // The whole hash serves as the setting, and the copy supplies the terminating NUL that a
  // string_view does not promise.
  const std::string setting(hash);
  auto scratch = std::make_unique<CryptScratch>();
  const char* computed = crypt_rn(phrase->c_str(), setting.c_str(), &scratch->data, sizeof scratch->data);
  OPENSSL_cleanse(phrase->data(), phrase->size());
  // The length is tested first so that the comparison reads 60 bytes on both sides; CRYPTO_memcmp
  // takes the same time wherever they differ.
  return computed != nullptr && std::strlen(computed) == kHashSize &&
         CRYPTO_memcmp(computed, hash.data(), kHashSize) == 0;
}

}  // namespace auth
