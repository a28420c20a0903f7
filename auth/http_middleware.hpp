#pragma once
// The HTTP middleware: puts the caller of a valid bearer header into the request's context and always
// calls the next handler.
#include "auth/middleware.hpp"
#include "platform/http/handler.hpp"

namespace auth {

[[nodiscard]] platform::http::Middleware AuthMiddleware(std::shared_ptr<const Tokens> tokens,
                                                        UserExists user_exists);

}  // namespace auth
