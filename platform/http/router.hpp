#pragma once
// Routing by exact path. The route "/" takes every path no other route takes; without it such paths get 404.
#include <string>
#include <unordered_map>

#include "platform/http/handler.hpp"

namespace platform::http {

class Router {
 public:
  // Routes are registered before serving starts.
  void Handle(std::string path, Handler handler);
  void Serve(ResponseWriter w, Request r) const;

 private:
  std::unordered_map<std::string, Handler> routes_;
  Handler fallback_;
};

}  // namespace platform::http
