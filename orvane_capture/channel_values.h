#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <optional>

#include <engine/encodable_value.h>

// The one place where channel values become Qt values and back. Integers that fit 32 bits travel
// as int32; a duration travels as seconds in a double, even when whole.
namespace channel_values {

using orvane::engine::EncodableList;
using orvane::engine::EncodableMap;
using orvane::engine::EncodableValue;
using std::chrono::microseconds;

QString toQString(const std::string& text);
std::string toUtf8(const QString& text);

EncodableValue text(const QString& value);
// None for an absent text.
EncodableValue text(const std::optional<QString>& value);
EncodableValue integer(qint64 value);
EncodableValue seconds(microseconds value);

// round(seconds × 1,000,000), ties away from zero; nothing for a number that is not finite or
// that no duration can hold.
std::optional<microseconds> microsecondsFromSeconds(double seconds);
double secondsFrom(microseconds value);

// Readers of one received value. A missing value (nullptr) and none are both absent and give
// nothing; a value of another kind fails as a malformed answer naming `what`. Numbers that are not
// finite, and integers that do not fit, count as absent.
std::optional<bool> readBool(const EncodableValue* value, const QString& what);
std::optional<QString> readText(const EncodableValue* value, const QString& what);
std::optional<qint64> readInteger(const EncodableValue* value, const QString& what);
std::optional<int> readInt(const EncodableValue* value, const QString& what);
// An int32, an int64 or a double, as a double.
std::optional<double> readNumber(const EncodableValue* value, const QString& what);
// An integer as it is, a double cut toward zero.
std::optional<qint64> readWholeNumber(const EncodableValue* value, const QString& what);
std::optional<microseconds> readDuration(const EncodableValue* value, const QString& what);
const EncodableMap* readMap(const EncodableValue* value, const QString& what);
const EncodableList* readList(const EncodableValue* value, const QString& what);

// Fails as a malformed answer naming `what` when the value is absent.
template <typename T>
T required(std::optional<T> value, const QString& what);
const EncodableMap& required(const EncodableMap* value, const QString& what);

// Reads the keys of one map of the plugin, naming the record in its failures.
class MapReader {
 public:
  MapReader(const EncodableMap& map, const char* record) : _map(map), _record(record) {}

  std::optional<bool> boolean(const char* key) const { return readBool(_map.Find(key), what(key)); }
  std::optional<QString> text(const char* key) const { return readText(_map.Find(key), what(key)); }
  std::optional<qint64> integer(const char* key) const { return readInteger(_map.Find(key), what(key)); }
  std::optional<int> int32(const char* key) const { return readInt(_map.Find(key), what(key)); }
  std::optional<double> number(const char* key) const { return readNumber(_map.Find(key), what(key)); }
  std::optional<qint64> wholeNumber(const char* key) const { return readWholeNumber(_map.Find(key), what(key)); }
  std::optional<microseconds> duration(const char* key) const { return readDuration(_map.Find(key), what(key)); }
  const EncodableMap* map(const char* key) const { return readMap(_map.Find(key), what(key)); }

  template <typename T>
  T require(std::optional<T> value, const char* key) const {
    return required(std::move(value), what(key));
  }

 private:
  QString what(const char* key) const;

  const EncodableMap& _map;
  const char* _record;
};

// The entries of a list answer, each a map read by `fromMap`; absent gives an empty list.
template <typename Record>
QList<Record> readRecords(const EncodableValue& answer, const QString& what) {
  QList<Record> records;
  const EncodableList* list = readList(&answer, what);
  if (list == nullptr) return records;
  for (const auto& entry : *list) records.append(Record::fromMap(required(readMap(&entry, what), what)));
  return records;
}

}  // namespace channel_values
