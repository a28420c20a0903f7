/*
 * Wraps a handler so that an accepted caller travels on in the request's context, while a missing
 * or refused header leaves the request unchanged.
 */
#include "auth/http_middleware.hpp"

#include <utility>

#include "platform/http/request.hpp"
#include "platform/http/response.hpp"

namespace auth {

platform::http::Middleware AuthMiddleware(std::shared_ptr<const Tokens> tokens, UserExists user_exists) {
  return [tokens = std::move(tokens), user_exists = std::move(user_exists)](platform::http::Handler next) {
    // Copies tokens and user_exists instead of moving them, because one middleware may wrap
    // several handlers and each needs its own.
    return [tokens, user_exists, next = std::move(next)](platform::http::ResponseWriter w,
                                                         platform::http::Request r) {
      if (auto value = r.Header("Authorization")) {
        if (auto caller = CallerFromAuthorization(*value, *tokens, user_exists)) {
          r = r.WithContext(WithUser(r.context(), std::move(*caller)));
        }
      }
      next(std::move(w), std::move(r));
    };
  };
}

}  // namespace auth
