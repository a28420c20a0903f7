/*
 * Dispatches each request by looking up its decoded path, then the fallback, then answering 404.
 */
#include "platform/http/router.hpp"

#include <utility>

namespace platform::http {

void Router::Handle(std::string path, Handler handler) {
  // Copied first, because the next line moves both path and handler away.
  if (path == "/") fallback_ = handler;
  routes_[std::move(path)] = std::move(handler);
}

void Router::Serve(ResponseWriter w, Request r) const {
  if (auto it = routes_.find(r.path()); it != routes_.end()) return it->second(std::move(w), std::move(r));
  if (fallback_) return fallback_(std::move(w), std::move(r));
  WriteError(w, 404, "404 page not found");
}

}  // namespace platform::http
