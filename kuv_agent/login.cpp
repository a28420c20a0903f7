/*
 * Builds a GraphQL login request, posts it as JSON and turns the reply into a bearer token or an
 * error that names the step that failed. Login reads the body whatever the HTTP status;
 * DecodeReply checks its shape and gathers the token and the first error in a LoginReply, from
 * which Login then picks the outcome.
 */
#include "kuv_agent/login.hpp"

#include <sstream>

#include "kuv_agent/http.hpp"
#include "kuv_agent/json.hpp"
#include "kuv_agent/url.hpp"

namespace kuv_agent {
namespace {

constexpr const char* kLoginDocument =
    "\n\t\tmutation Login($email: String!, $password: String!) {\n"
    "\t\t\tlogin(email: $email, password: $password) {\n"
    "\t\t\t\ttoken\n"
    "\t\t\t\tuser {\n"
    "\t\t\t\t\tid\n"
    "\t\t\t\t\temail\n"
    "\t\t\t\t}\n"
    "\t\t\t}\n"
    "\t\t}";

struct LoginReply {
  std::string token;
  // Kept apart from first_error, since an error without a message leaves that text empty yet still
  // fails the login.
  bool has_error = false;
  std::string first_error;
};

Result<LoginReply> DecodeReply(const Json& v) {
  LoginReply reply;
  KUV_TRY(ExpectObject(v, "an object"));
  const Json* data = FindMember(v, "data");
  if (data != nullptr && !data->is_null()) {
    KUV_TRY(ExpectObject(*data, "an object"));
    const Json* login = FindMember(*data, "login");
    if (login != nullptr && !login->is_null()) {
      KUV_TRY(ExpectObject(*login, "an object"));
      KUV_TRY(ReadString(*login, "token", reply.token));
      const Json* user = FindMember(*login, "user");
      if (user != nullptr && !user->is_null()) {
        // id and email are read only for their type: a wrong type fails the whole reply.
        std::string unused;
        KUV_TRY(ExpectObject(*user, "an object"));
        KUV_TRY(ReadString(*user, "id", unused));
        KUV_TRY(ReadString(*user, "email", unused));
      }
    }
  }
  // An empty errors array leaves has_error false, so a token beside it still counts.
  const Json* errors = FindMember(v, "errors");
  if (errors != nullptr && !errors->is_null()) {
    if (!errors->is_array()) {
      return CannotRead(*errors, "errors");
    }
    for (const Json& e : *errors) {
      std::string message;
      KUV_TRY(ExpectObject(e, "an object"));
      KUV_TRY(ReadString(e, "message", message));
      if (!reply.has_error) reply.first_error = message;
      reply.has_error = true;
    }
  }
  return reply;
}

}  // namespace

Result<std::string> Login(const std::string& base_url, const std::string& email, const std::string& password,
                          std::chrono::milliseconds timeout) {
  Json body = Json::object();
  body["query"] = kLoginDocument;
  body["variables"] = Json::object();
  body["variables"]["email"] = email;
  body["variables"]["password"] = password;

  HttpRequest request;
  request.url = LoginAddress(base_url);
  request.headers = {"Content-Type: application/json"};
  request.body = WriteJson(body);
  request.timeout = timeout;
  Result<HttpResponse> reply = HttpExchange(request);
  if (!reply) return reply.error().Wrap("request failed");

  // Only the first JSON value counts; whatever follows it is not looked at.
  std::istringstream in(reply->body);
  // A plain-text body such as "404 page not found" yields the number 404 here, which DecodeReply
  // then rejects as no object.
  Json value;
  try {
    in >> value;
  } catch (const Json::exception& e) {
    return Error(JsonErrorText(e)).Wrap("failed to parse response");
  }
  Result<LoginReply> decoded = DecodeReply(value);
  if (!decoded) return decoded.error().Wrap("failed to parse response");
  // Errors outrank a token: a reply with both fails.
  if (decoded->has_error) return Error("login failed: " + decoded->first_error);
  if (decoded->token.empty()) return Error("no token received");
  return decoded->token;
}

}  // namespace kuv_agent
