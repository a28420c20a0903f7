#pragma once
// Handlers may answer at once or keep the writer and finish later from any thread; a handler must not
// block its thread for long.
#include <functional>

#include "platform/http/request.hpp"
#include "platform/http/response.hpp"

namespace platform::http {

using Handler = std::function<void(ResponseWriter, Request)>;
using Middleware = std::function<Handler(Handler)>;

}  // namespace platform::http
