#pragma once
// Automatic persisted queries: a client sends a query's hash, and its text only when the server does not
// know that hash yet.
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphql/transport/lru_cache.hpp"
#include "platform/graphql/input_value/value.hpp"

namespace platform::graphql {

// Query texts by the lower-case hexadecimal SHA-256 of the text.
using PersistedQueryCache = LruCache<std::string>;

[[nodiscard]] std::string Sha256Hex(std::string_view text);

struct PersistedQueryFailure {
  std::string message;
  std::string code;  // the error's extensions code, empty when it has none
  friend bool operator==(const PersistedQueryFailure&, const PersistedQueryFailure&) = default;
};

// Applies the request's "persistedQuery" extension, when there is one: a sent query whose hash matches is
// stored, and an empty query is replaced by the stored text.
[[nodiscard]] std::optional<PersistedQueryFailure> ApplyPersistedQuery(PersistedQueryCache& cache,
                                                                       const ValueObject& extensions,
                                                                       std::string& query);

}  // namespace platform::graphql
