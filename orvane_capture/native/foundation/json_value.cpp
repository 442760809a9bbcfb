/*
 * Builds, queries and prints JSON trees held in memory. Set and Push turn the value into the
 * container kind they need before adding to it, while the readers leave it untouched and answer a
 * missing key or a wrong kind with a Null value or the caller's fallback. Lookups can therefore be
 * chained without checks in between. Dump starts a recursive walk in which every nested value
 * appends to the same output string.
 */
#include "json_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace orvane {
namespace {

// Get returns references, so the missing value needs an object that outlives the call. A
// function-local static is built once, on first use, even with several threads.
const JsonValue& SharedNull() {
  static const JsonValue null;
  return null;
}

// std::to_chars writes as printf does in the "C" locale, so the point never becomes a comma.
void AppendNumber(std::string& out, double number) {
  char buffer[64];
  std::to_chars_result end{};
  // JSON has no spelling for infinity or not-a-number. Zero keeps the output parseable, but a
  // reader cannot tell it from a real zero.
  if (!std::isfinite(number)) {
    out += '0';
    return;
  }
  // Whole numbers take the integer path to keep all their digits: 1234567890123 would come out as
  // 1.23456789e+12 with ten significant digits. The magnitude limit also keeps the cast within
  // long long.
  if (number == std::floor(number) && std::fabs(number) < 1e15) {
    end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(number));
  } else {
    end = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 10);
  }
  out.append(buffer, end.ptr);
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

JsonValue::JsonValue(bool boolean) : kind_(JsonKind::Bool), boolean_(boolean) {}
JsonValue::JsonValue(int32_t number) : kind_(JsonKind::Number), number_(number) {}
JsonValue::JsonValue(double number) : kind_(JsonKind::Number), number_(number) {}
JsonValue::JsonValue(std::string text) : kind_(JsonKind::String), text_(std::move(text)) {}
// Without this overload a string literal would pick the bool constructor, because pointer to bool
// is a built-in conversion and std::string is not. The pointer must not be null.
JsonValue::JsonValue(const char* text) : JsonValue(std::string(text)) {}

JsonValue JsonValue::Array() {
  JsonValue value;
  value.kind_ = JsonKind::Array;
  return value;
}

JsonValue JsonValue::Object() {
  JsonValue value;
  value.kind_ = JsonKind::Object;
  return value;
}

// A defaulted move would leave the source's kind and number behind beside emptied containers.
// Exchanging every member makes the source a consistent Null.
JsonValue::JsonValue(JsonValue&& other) noexcept
    : kind_(std::exchange(other.kind_, JsonKind::Null)),
      boolean_(std::exchange(other.boolean_, false)),
      number_(std::exchange(other.number_, 0.0)),
      text_(std::exchange(other.text_, {})),
      items_(std::exchange(other.items_, {})),
      entries_(std::exchange(other.entries_, {})) {}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  if (this != &other) {
    kind_ = std::exchange(other.kind_, JsonKind::Null);
    boolean_ = std::exchange(other.boolean_, false);
    number_ = std::exchange(other.number_, 0.0);
    text_ = std::exchange(other.text_, {});
    items_ = std::exchange(other.items_, {});
    entries_ = std::exchange(other.entries_, {});
  }
  return *this;
}

void JsonValue::BecomeEmpty(JsonKind kind) {
  *this = JsonValue();
  // Set after the assignment, which resets the kind to Null along with dropping the old content.
  kind_ = kind;
}

// Needs no kind check, since entries_ is empty for anything but an object. The reference lasts
// only while the entry does.
const JsonValue& JsonValue::Get(std::string_view key) const {
  const auto entry = entries_.find(key);
  return entry != entries_.end() ? entry->second : SharedNull();
}

bool JsonValue::Has(std::string_view key) const { return entries_.find(key) != entries_.end(); }

void JsonValue::Set(std::string key, JsonValue value) {
  if (kind_ != JsonKind::Object) BecomeEmpty(JsonKind::Object);
  entries_.insert_or_assign(std::move(key), std::move(value));
}

void JsonValue::Push(JsonValue value) {
  if (kind_ != JsonKind::Array) BecomeEmpty(JsonKind::Array);
  items_.push_back(std::move(value));
}

double JsonValue::AsNumber(double fallback) const { return kind_ == JsonKind::Number ? number_ : fallback; }

int32_t JsonValue::AsInt(int32_t fallback) const {
  if (kind_ != JsonKind::Number || std::isnan(number_)) return fallback;
  constexpr double kLowest = std::numeric_limits<int32_t>::min();
  constexpr double kHighest = std::numeric_limits<int32_t>::max();
  // Converting a double outside the int32_t range is undefined, so both ends are settled before
  // the cast: 3e9 gives 2147483647 and -2.7 gives -2.
  if (number_ <= kLowest) return std::numeric_limits<int32_t>::min();
  if (number_ >= kHighest) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(number_);
}

std::string JsonValue::Dump(int indent) const {
  std::string out;
  // A negative indent would turn into a huge length when cast to size_t. Zero still breaks lines
  // but adds no blanks.
  DumpAt(out, indent < 0 ? 0 : indent, 0);
  return out;
}

// The caller has already indented the line on which this value starts, so only inner lines and the
// closing bracket are indented here. With indent 2, an array directly inside the top object has
// its items at 4 blanks and its bracket at 2.
void JsonValue::DumpAt(std::string& out, int indent, int level) const {
  switch (kind_) {
    case JsonKind::Null: out += "null"; return;
    case JsonKind::Bool: out += boolean_ ? "true" : "false"; return;
    case JsonKind::Number: AppendNumber(out, number_); return;
    case JsonKind::String: AppendQuoted(out, text_); return;
    case JsonKind::Array: {
      if (items_.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      const std::string inner(static_cast<size_t>((level + 1) * indent), ' ');
      for (size_t i = 0; i < items_.size(); ++i) {
        if (i > 0) out += ",\n";
        out += inner;
        items_[i].DumpAt(out, indent, level + 1);
      }
      out += '\n';
      out.append(static_cast<size_t>(level * indent), ' ');
      out += ']';
      return;
    }
    case JsonKind::Object: {
      if (entries_.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      const std::string inner(static_cast<size_t>((level + 1) * indent), ' ');
      bool first = true;
      for (const auto& [key, value] : entries_) {
        if (!first) out += ",\n";
        first = false;
        out += inner;
        AppendQuoted(out, key);
        out += " : ";
        value.DumpAt(out, indent, level + 1);
      }
      out += '\n';
      out.append(static_cast<size_t>(level * indent), ' ');
      out += '}';
      return;
    }
  }
}

}  // namespace orvane
