/*
 * Converts between the engine's encodable values and Qt, chrono and plain number types. The
 * readers share one scheme: an absent or null value gives an empty result, a value of the wrong
 * kind throws, and a number the target cannot hold counts as empty. required() then turns an empty
 * result into a "missing" error, so the caller decides whether absence matters. The map and list
 * readers return pointers into the value they were given, which must outlive them.
 */
#include "channel_values.h"

#include <cmath>
#include <limits>

#include "capture_error.h"

namespace channel_values {

namespace {

// Whether a whole number lies in the range of a 64-bit integer; 2^63 itself is a double.
bool fitsInt64(double whole) { return std::isfinite(whole) && whole < 0x1p63 && whole >= -0x1p63; }

bool absent(const EncodableValue* value) { return value == nullptr || value->IsNull(); }

// The noreturn mark lets a reader end on this call without returning a value.
[[noreturn]] void fail(const QString& what) {
  throw CaptureError::malformed(what + QStringLiteral(" has the wrong kind"));
}

}  // namespace

QString toQString(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::string toUtf8(const QString& text) { return text.toUtf8().toStdString(); }

EncodableValue text(const QString& value) { return EncodableValue(toUtf8(value)); }

EncodableValue text(const std::optional<QString>& value) { return value ? text(*value) : EncodableValue(); }

EncodableValue integer(qint64 value) { return EncodableValue::FromInteger(value); }

EncodableValue seconds(microseconds value) { return EncodableValue(secondsFrom(value)); }

// Goes to the nearest microsecond: 1.2345678 s become 1,234,568.
std::optional<microseconds> microsecondsFromSeconds(double seconds) {
  const double count = std::round(seconds * 1e6);  // std::round takes ties away from zero
  // NaN, infinities and counts beyond 64 bits must stop here, because casting them to an integer
  // is undefined.
  if (!fitsInt64(count)) return std::nullopt;
  return microseconds(static_cast<microseconds::rep>(count));
}

double secondsFrom(microseconds value) { return static_cast<double>(value.count()) / 1e6; }

std::optional<bool> readBool(const EncodableValue* value, const QString& what) {
  if (absent(value)) return std::nullopt;
  // The pointer tells the kind, so a stored false is returned and not taken for a mismatch.
  if (const auto* flag = value->GetIf<bool>()) return *flag;
  fail(what);
}

std::optional<QString> readText(const EncodableValue* value, const QString& what) {
  if (absent(value)) return std::nullopt;
  if (const auto* string = value->GetIf<std::string>()) return toQString(*string);
  fail(what);
}

std::optional<qint64> readInteger(const EncodableValue* value, const QString& what) {
  if (absent(value)) return std::nullopt;
  if (auto whole = value->AsInteger()) return *whole;
  fail(what);
}

std::optional<int> readInt(const EncodableValue* value, const QString& what) {
  const auto whole = readInteger(value, what);
  // Out of range gives an empty result instead of a throw: an optional key then takes its default,
  // and a required one is reported as missing.
  if (!whole || *whole < std::numeric_limits<int>::min() || *whole > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(*whole);
}

std::optional<double> readNumber(const EncodableValue* value, const QString& what) {
  if (absent(value)) return std::nullopt;
  // Whole numbers pass as well, so 2 reads as 2.0; above 2^53 the double may lose the last digits.
  if (auto whole = value->AsInteger()) return static_cast<double>(*whole);
  if (const auto* real = value->GetIf<double>()) {
    if (!std::isfinite(*real)) return std::nullopt;
    return *real;
  }
  fail(what);
}

std::optional<qint64> readWholeNumber(const EncodableValue* value, const QString& what) {
  if (!absent(value)) {
    // Integers are returned directly, since the way through a double would turn
    // 9,007,199,254,740,993 into 9,007,199,254,740,992.
    if (auto whole = value->AsInteger()) return *whole;
  }
  const auto number = readNumber(value, what);
  // trunc goes toward zero, so 1234.9 gives 1234 and -1.5 gives -1.
  if (!number || !fitsInt64(std::trunc(*number))) return std::nullopt;
  return static_cast<qint64>(std::trunc(*number));
}

std::optional<microseconds> readDuration(const EncodableValue* value, const QString& what) {
  const auto number = readNumber(value, what);
  // Whole seconds work too: an integer 3 gives 3,000,000 µs.
  return number ? microsecondsFromSeconds(*number) : std::nullopt;
}

const EncodableMap* readMap(const EncodableValue* value, const QString& what) {
  if (absent(value)) return nullptr;
  if (const auto* map = value->GetIf<EncodableMap>()) return map;
  fail(what);
}

const EncodableList* readList(const EncodableValue* value, const QString& what) {
  if (absent(value)) return nullptr;
  if (const auto* list = value->GetIf<EncodableList>()) return list;
  fail(what);
}

template <typename T>
T required(std::optional<T> value, const QString& what) {
  if (!value) throw CaptureError::malformed(what + QStringLiteral(" is missing"));
  return std::move(*value);
}

// The template's body is in this source file, so each type that other files use must be
// instantiated here, or their calls fail to link.
template bool required(std::optional<bool>, const QString&);
template QString required(std::optional<QString>, const QString&);
template qint64 required(std::optional<qint64>, const QString&);
template int required(std::optional<int>, const QString&);
template double required(std::optional<double>, const QString&);
template microseconds required(std::optional<microseconds>, const QString&);

// Returns the map itself, not a copy, so the reference lasts only as long as the value that holds
// it.
const EncodableMap& required(const EncodableMap* value, const QString& what) {
  if (value == nullptr) throw CaptureError::malformed(what + QStringLiteral(" is missing"));
  return *value;
}

QString MapReader::what(const char* key) const {
  // Names the record and key for the error texts, as in: RecordingResult "width" is missing.
  return QStringLiteral("%1 \"%2\"").arg(QLatin1String(_record), QLatin1String(key));
}

}  // namespace channel_values
