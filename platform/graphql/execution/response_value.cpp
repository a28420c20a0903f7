#include "platform/graphql/execution/response_value.hpp"

#include <charconv>
#include <cmath>

#include "platform/core/work_pool.hpp"
#include "platform/graphql/value/json.hpp"

namespace platform::graphql {

ResponseValue ResponseValue::Object(std::span<const CollectedField> fields,
                                    std::vector<ResponseValue> values) {
  return ResponseValue(Object_{fields, std::move(values)});
}

void ResponseValue::AppendJson(std::string& out) const {
  switch (kind()) {
    case Kind::kNull:
      out.append("null");
      return;
    case Kind::kBoolean:
      out.append(boolean() ? "true" : "false");
      return;
    case Kind::kInt: {
      char buffer[24];
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, integer()).ptr;
      out.append(buffer, end);
      return;
    }
    case Kind::kFloat: {
      const double d = number();
      if (!std::isfinite(d)) {
        out.append("null");
        return;
      }
      char buffer[32];
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
      out.append(buffer, end);
      return;
    }
    case Kind::kString:
      AppendJsonString(out, string());
      return;
    case Kind::kList: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : items()) {
        if (!first) out.push_back(',');
        first = false;
        item.AppendJson(out);
      }
      out.push_back(']');
      return;
    }
    case Kind::kObject: {
      const auto& object = std::get<Object_>(data_);
      out.push_back('{');
      for (size_t i = 0; i < object.values.size(); ++i) {
        if (i != 0) out.push_back(',');
        AppendJsonString(out, object.fields[i].response_name());
        out.push_back(':');
        object.values[i].AppendJson(out);
      }
      out.push_back('}');
      return;
    }
  }
}

std::string ResponseValue::ToJson() const {
  std::string out;
  AppendJson(out);
  return out;
}

FieldSet::FieldSet(std::span<const CollectedField> fields) : fields_(fields), values_(fields.size()) {}

void FieldSet::Concurrently(size_t i, std::function<ResponseValue(const Context&)> computation) {
  queued_.emplace_back(i, std::move(computation));
}

void FieldSet::Dispatch(const Context& ctx) {
  if (queued_.empty()) return;
  if (queued_.size() == 1) {
    values_[queued_[0].first] = queued_[0].second(ctx);
  } else {
    WorkPool::Shared().RunGroup(queued_.size(),
                                [&](size_t j) { values_[queued_[j].first] = queued_[j].second(ctx); });
  }
  queued_.clear();
}

ResponseValue FieldSet::Finish() && {
  if (invalid() != 0) return ResponseValue::Null();
  return ResponseValue::Object(fields_, std::move(values_));
}

}  // namespace platform::graphql
