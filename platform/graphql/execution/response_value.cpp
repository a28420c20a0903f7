#include "platform/graphql/execution/response_value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/core/work_pool.hpp"

namespace platform::graphql {

ResponseValue ResponseValue::Object(std::span<const CollectedField> fields,
                                    std::vector<ResponseValue> values) {
  return ResponseValue(Object_{fields, std::move(values)});
}

namespace {

// Appends to a string through a raw cursor: std::string's own appends are calls into the library, and a
// response makes millions of them.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out), used_(out.size()) {
    out_.resize(std::max<size_t>(out_.size() * 2, used_ + 4096));
  }
  ~Writer() { out_.resize(used_); }

  void Put(char c) {
    Reserve(1);
    out_[used_++] = c;
  }
  void Put(std::string_view text) {
    Reserve(text.size());
    std::memcpy(out_.data() + used_, text.data(), text.size());
    used_ += text.size();
  }

  // A JSON string: the quote, the backslash and control characters escaped (\n, \r, \t, else \u00XX with
  // capital hex digits); every other byte as it is.
  void String(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Reserve(text.size() + 2);
    out_[used_++] = '"';
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      Put(text.substr(run, i - run));
      run = i + 1;
      switch (c) {
        case '"':
          Put("\\\"");
          break;
        case '\\':
          Put("\\\\");
          break;
        case '\n':
          Put("\\n");
          break;
        case '\r':
          Put("\\r");
          break;
        case '\t':
          Put("\\t");
          break;
        default: {
          const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
          Put(std::string_view(escaped, 6));
        }
      }
    }
    Put(text.substr(run));
    Put('"');
  }

  void Value(const ResponseValue& value) {
    switch (value.kind()) {
      case ResponseValue::Kind::kNull:
        Put("null");
        return;
      case ResponseValue::Kind::kBoolean:
        Put(value.boolean() ? std::string_view("true") : std::string_view("false"));
        return;
      case ResponseValue::Kind::kInt: {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.integer()).ptr;
        Put(std::string_view(buffer, static_cast<size_t>(end - buffer)));
        return;
      }
      case ResponseValue::Kind::kFloat: {
        const double d = value.number();
        if (!std::isfinite(d)) {
          Put("null");
          return;
        }
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
        Put(std::string_view(buffer, static_cast<size_t>(end - buffer)));
        return;
      }
      case ResponseValue::Kind::kString:
        String(value.string());
        return;
      case ResponseValue::Kind::kList: {
        Put('[');
        bool first = true;
        for (const auto& item : value.items()) {
          if (!first) Put(',');
          first = false;
          Value(item);
        }
        Put(']');
        return;
      }
      case ResponseValue::Kind::kObject: {
        const auto fields = value.fields();
        const auto& values = value.values();
        Put('{');
        for (size_t i = 0; i < values.size(); ++i) {
          if (i != 0) Put(',');
          String(fields[i].response_name());
          Put(':');
          Value(values[i]);
        }
        Put('}');
        return;
      }
    }
  }

 private:
  void Reserve(size_t n) {
    if (out_.size() - used_ < n) out_.resize(std::max(out_.size() * 2, used_ + n));
  }

  std::string& out_;
  size_t used_;
};

}  // namespace

void ResponseValue::AppendJson(std::string& out) const {
  Writer writer(out);
  writer.Value(*this);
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
