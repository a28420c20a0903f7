/*
 * Resolves a request's persisted-query extension, with query as both input and output. The
 * extension's shape and version are checked first; then an empty query is looked up by its hash,
 * while a sent one must match its hash before it is stored. An empty result lets the request go
 * on, also when there is no extension, and a failure leaves query unchanged.
 */
#include "platform/graphql/transport/persisted_query.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace platform::graphql {

std::string Sha256Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // High four bits first: the byte 0xe3 becomes "e3", and a 32-byte digest gives 64 characters.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

std::optional<PersistedQueryFailure> ApplyPersistedQuery(PersistedQueryCache& cache,
                                                         const ValueObject& extensions, std::string& query) {
  const Value* extension = extensions.Find("persistedQuery");
  if (extension == nullptr) return std::nullopt;
  PersistedQueryFailure invalid{"invalid APQ extension data", ""};
  if (extension->kind() != Value::Kind::kObject) return invalid;
  // Members left out read as zero values, as a client that omits them would expect of a typed decoder.
  int64_t version = 0;
  std::string hash;
  if (const Value* v = extension->object().Find("version"); v != nullptr && !v->is_null()) {
    auto n = v->kind() == Value::Kind::kInt ? v->ToInt64() : std::nullopt;
    if (!n) return invalid;
    version = *n;
  }
  if (const Value* h = extension->object().Find("sha256Hash"); h != nullptr && !h->is_null()) {
    if (h->kind() != Value::Kind::kString) return invalid;
    hash = h->text();
  }
  // An absent or null version is still 0 here, so it is refused just like version 2, before the
  // cache is touched.
  if (version != 1) return PersistedQueryFailure{"unsupported APQ version", ""};

  if (query.empty()) {
    auto stored = cache.Get(hash);
    if (!stored) return PersistedQueryFailure{"PersistedQueryNotFound", "PERSISTED_QUERY_NOT_FOUND"};
    query = std::move(*stored);
    return std::nullopt;
  }
  // Without this check a client could store one text under another text's hash. The comparison is
  // exact, so upper-case digits fail.
  if (Sha256Hex(query) != hash) return PersistedQueryFailure{"provided APQ hash does not match query", ""};
  cache.Add(std::move(hash), query);
  return std::nullopt;
}

}  // namespace platform::graphql
