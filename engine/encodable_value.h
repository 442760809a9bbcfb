#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orvane::engine {

class EncodableValue;
struct EncodableMapEntry;

using EncodableList = std::vector<EncodableValue>;

// A map that keeps its entries in insertion order, as the peer wrote them.
class EncodableMap {
 public:
  using Entries = std::vector<EncodableMapEntry>;

  EncodableMap() = default;
  EncodableMap(std::initializer_list<EncodableMapEntry> entries);

  // Replaces the value of an existing key in place, or appends the entry.
  void Set(EncodableValue key, EncodableValue value);
  const EncodableValue* Find(std::string_view key) const;
  const EncodableValue* Find(const char* key) const { return Find(std::string_view(key)); }
  const EncodableValue* Find(const EncodableValue& key) const;
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  Entries::const_iterator begin() const;
  Entries::const_iterator end() const;

  bool operator==(const EncodableMap& other) const;

 private:
  Entries entries_;
};

using EncodableValueVariant =
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, std::vector<uint8_t>,
                 std::vector<int32_t>, std::vector<int64_t>, std::vector<float>, std::vector<double>,
                 EncodableList, EncodableMap>;

// One value of the channel protocol. int32, int64 and double are distinct kinds: a whole double
// stays a double, and an integer keeps the width it was given.
class EncodableValue : public EncodableValueVariant {
 public:
  using EncodableValueVariant::EncodableValueVariant;
  using EncodableValueVariant::operator=;

  EncodableValue() = default;
  // Without this a string literal would become a bool.
  EncodableValue(const char* text) : EncodableValueVariant(std::string(text)) {}

  // The integer as the toolkit sends it: int32 when it fits, else int64.
  static EncodableValue FromInteger(int64_t value);

  bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }

  template <typename T>
  const T* GetIf() const {
    return std::get_if<T>(static_cast<const EncodableValueVariant*>(this));
  }

  // An int32 or an int64, whichever was sent.
  std::optional<int64_t> AsInteger() const;
};

struct EncodableMapEntry {
  EncodableValue key;
  EncodableValue value;
  bool operator==(const EncodableMapEntry& other) const = default;
};

inline EncodableMap::EncodableMap(std::initializer_list<EncodableMapEntry> entries) {
  for (const auto& entry : entries) Set(entry.key, entry.value);
}
inline EncodableMap::Entries::const_iterator EncodableMap::begin() const { return entries_.begin(); }
inline EncodableMap::Entries::const_iterator EncodableMap::end() const { return entries_.end(); }
inline bool EncodableMap::operator==(const EncodableMap& other) const { return entries_ == other.entries_; }

}  // namespace orvane::engine
