#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

enum class JsonKind { Null, Bool, Number, String, Array, Object };

// One JSON value of any kind. Members that do not belong to its kind stay empty, false or zero.
// Copying copies the whole tree; moving leaves the source a Null value.
class JsonValue {
 public:
  // Keys sorted by unsigned byte order (std::string's ordering).
  using Entries = std::map<std::string, JsonValue, std::less<>>;

  JsonValue() = default;
  explicit JsonValue(bool boolean);
  explicit JsonValue(int32_t number);
  explicit JsonValue(double number);
  explicit JsonValue(std::string text);
  explicit JsonValue(const char* text);
  static JsonValue Array();
  static JsonValue Object();

  JsonValue(const JsonValue&) = default;
  JsonValue& operator=(const JsonValue&) = default;
  JsonValue(JsonValue&& other) noexcept;
  JsonValue& operator=(JsonValue&& other) noexcept;

  JsonKind Kind() const { return kind_; }

  // The entry's value, or the shared Null value when there is none (or this is not an object).
  const JsonValue& Get(std::string_view key) const;
  bool Has(std::string_view key) const;
  // Makes this value an Object (whatever it was) and inserts or replaces the entry.
  void Set(std::string key, JsonValue value);
  // Makes this value an Array (whatever it was) and appends the item.
  void Push(JsonValue value);

  double AsNumber(double fallback) const;
  // Truncated toward zero; saturated outside the 32-bit range; not-a-number gives the fallback.
  int32_t AsInt(int32_t fallback) const;
  const std::string& Text() const { return text_; }
  const std::vector<JsonValue>& Items() const { return items_; }

  // Indented with `indent` blanks per level, keys in order, no final line feed. Numbers: "0" when
  // not finite, a decimal integer when whole and below 1e15 in magnitude, else "%.10g" with a point.
  std::string Dump(int indent) const;

 private:
  void BecomeEmpty(JsonKind kind);
  void DumpAt(std::string& out, int indent, int level) const;

  JsonKind kind_ = JsonKind::Null;
  bool boolean_ = false;
  double number_ = 0;
  std::string text_;
  std::vector<JsonValue> items_;
  Entries entries_;
};

// Lenient parse of a whole text: whatever follows the top value is ignored. Null when the text is
// not accepted, or nests deeper than kMaxJsonDepth arrays and objects.
inline constexpr int kMaxJsonDepth = 256;
JsonValue ParseJson(const std::string& text);

// The items of a JSON array that can be read: all of them for a whole array, those before the
// first damaged one for an array cut short (a file that lost its end). Null when the text does
// not begin an array.
JsonValue ParseJsonArrayItems(const std::string& text);

// ParseJson of the file's bytes; Null when the file cannot be read or is larger than 64 MiB.
JsonValue ReadJsonFile(const std::string& path);
// The file's text; none when it cannot be read or is larger than 64 MiB.
std::optional<std::string> ReadTextFile(const std::string& path);

// When a file written whole reaches the disk: before the write returns, or at a later
// SyncFileAndFolder. Either way it is in place at once for every reader, a crashed process's too.
enum class DiskSync { kBeforeReturn, kLater };
// Writes Dump(2) to `path` + ".tmp", flushes it to disk, renames it over `path` and flushes the
// folder (the flushes left to the caller with kLater). On failure
// returns false with errno set, removes the temporary file and leaves `path` as it was.
bool WriteJsonFileAtomic(const std::string& path, const JsonValue& value, DiskSync sync = DiskSync::kBeforeReturn);
// Flushes the file at `path`, then its folder, to the disk; false when either could not be.
bool SyncFileAndFolder(const std::string& path);

}  // namespace orvane
