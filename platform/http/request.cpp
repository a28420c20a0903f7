/*
 * Gives handlers read access to one parsed request through a shared pointer to const data, so a
 * copied Request shares the message instead of duplicating it. The views and references handed out
 * point into that data and stay valid only while some owner keeps it alive. Query returns a string
 * of its own instead.
 */
#include "platform/http/request.hpp"

#include <utility>

#include "platform/http/headers.hpp"
#include "platform/http/request_data.hpp"
#include "platform/http/url.hpp"

namespace platform::http {
namespace {

std::string_view View(boost::beast::string_view text) { return {text.data(), text.size()}; }

}  // namespace

Request::Request(std::shared_ptr<const detail::RequestData> data, Context context)
    : data_(std::move(data)), context_(std::move(context)) {}

std::string_view Request::method() const { return View(data_->message.method_string()); }
std::string_view Request::target() const { return data_->target; }
const std::string& Request::path() const { return data_->path; }
std::string_view Request::raw_query() const { return data_->raw_query; }
const std::string& Request::body() const { return data_->message.body(); }
const std::string& Request::remote_address() const { return data_->remote; }

std::optional<std::string> Request::Query(std::string_view name) const {
  return QueryValue(data_->raw_query, name);
}

std::optional<std::string_view> Request::Header(std::string_view name) const {
  auto it = data_->message.find(boost::beast::string_view(name.data(), name.size()));
  if (it == data_->message.end()) return std::nullopt;
  return TrimSpace(View(it->value()));
}

// The values keep the order of the fields in the message; a name that is absent gives an empty
// vector.
std::vector<std::string_view> Request::HeaderValues(std::string_view name) const {
  std::vector<std::string_view> values;
  auto range = data_->message.equal_range(boost::beast::string_view(name.data(), name.size()));
  for (auto it = range.first; it != range.second; ++it) values.push_back(TrimSpace(View(it->value())));
  return values;
}

// Only the context differs, so views taken from the original stay valid while the new request
// lives.
Request Request::WithContext(Context context) const { return Request(data_, std::move(context)); }

}  // namespace platform::http
