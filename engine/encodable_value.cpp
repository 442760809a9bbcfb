/*
 * Keeps map entries in a plain vector, searched from the front, and converts between int64_t and
 * the protocol's two integer kinds.
 */
#include "encodable_value.h"

#include <limits>

namespace orvane::engine {

void EncodableMap::Set(EncodableValue key, EncodableValue value) {
  for (auto& entry : entries_) {
    // Equality includes the kind, so int32 5 and int64 5 are two separate keys.
    if (entry.key == key) {
      entry.value = std::move(value);
      return;
    }
  }
  entries_.push_back({std::move(key), std::move(value)});
}

// Keys that are not strings are passed over. The pointer leads into the entries, so a Set that
// appends may invalidate it.
const EncodableValue* EncodableMap::Find(std::string_view key) const {
  for (const auto& entry : entries_) {
    const auto* text = entry.key.GetIf<std::string>();
    if (text != nullptr && *text == key) return &entry.value;
  }
  return nullptr;
}

const EncodableValue* EncodableMap::Find(const EncodableValue& key) const {
  for (const auto& entry : entries_) {
    if (entry.key == key) return &entry.value;
  }
  return nullptr;
}

EncodableValue EncodableValue::FromInteger(int64_t value) {
  // 2147483647 still becomes an int32, 2147483648 an int64.
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
    return EncodableValue(static_cast<int32_t>(value));
  }
  return EncodableValue(value);
}

std::optional<int64_t> EncodableValue::AsInteger() const {
  if (const auto* narrow = GetIf<int32_t>()) return *narrow;
  if (const auto* wide = GetIf<int64_t>()) return *wide;
  return std::nullopt;
}

}  // namespace orvane::engine
