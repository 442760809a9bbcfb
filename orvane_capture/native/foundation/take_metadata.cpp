/*
 * Saves a take's metadata as a JSON sidecar, loads it again, and finds the cursor position at a
 * given time. Writing builds the whole tree in memory before handing it over to be stored, and
 * reading looks up the same keys, so a key renamed on one side must be renamed on the other.
 * Missing or mistyped fields are replaced by fallbacks rather than failing the load, except in the
 * checksum list. The cursor lookup expects samples in time order, and nothing here sorts them.
 */
#include "take_metadata.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "json_value.h"

namespace orvane {
namespace {

// Every item yields one entry, whatever its kind: Get on a non-object gives Null, hence fallbacks.
template <typename Entry, typename Read>
std::vector<Entry> ReadList(const JsonValue& list, Read read) {
  std::vector<Entry> entries;
  // Items is empty for anything but an array, so an absent or mistyped list simply reads as no
  // entries.
  entries.reserve(list.Items().size());
  for (const JsonValue& item : list.Items()) entries.push_back(read(item));
  return entries;
}

template <typename Entry, typename Write>
JsonValue WriteList(const std::vector<Entry>& entries, Write write) {
  // Starting from an explicit array makes an empty list come out as [] instead of null.
  JsonValue list = JsonValue::Array();
  for (const Entry& entry : entries) list.Push(write(entry));
  return list;
}

JsonValue ObjectOf(std::initializer_list<std::pair<const char*, JsonValue>> entries) {
  JsonValue object = JsonValue::Object();
  // The elements of an initializer list are const, so each value is copied into the object, not
  // moved. A repeated key keeps its last value.
  for (const auto& [key, value] : entries) object.Set(key, value);
  return object;
}

bool IsFinite(const CursorSample& sample) {
  return std::isfinite(sample.t) && std::isfinite(sample.x) && std::isfinite(sample.y);
}

}  // namespace

// Interpolates linearly between the two samples around t, and holds the first or last finite
// position outside their times. With x = 10 at t = 1 and x = 30 at t = 3, a t of 1.5 gives f =
// 0.25 and x = 15. There is no result only when no sample is finite.
std::optional<CursorPoint> TakeMetadata::CursorAt(double t) const {
  const auto begin = cursor.begin();
  const auto end = cursor.end();
  const auto first = std::find_if(begin, end, IsFinite);
  if (first == end) return std::nullopt;
  // base() of a reverse iterator points one past its element, hence the step back. The search
  // cannot fail, because a finite sample was found above.
  const auto last = std::find_if(cursor.rbegin(), cursor.rend(), IsFinite).base() - 1;
  // Written as a negation so that a not-a-number t also ends here instead of entering the search.
  if (!(t > first->t)) return CursorPoint{first->x, first->y};
  if (t >= last->t) return CursorPoint{last->x, last->y};

  size_t lo = static_cast<size_t>(first - begin);
  size_t hi = static_cast<size_t>(last - begin);
  // Bisects until lo and hi are neighbours, keeping t at or after lo and before hi. A sample whose
  // time is not a number compares false and becomes hi. The two checks above guarantee that lo and
  // hi start on different samples.
  while (lo + 1 < hi) {
    const size_t mid = (lo + hi) / 2;
    if (t >= cursor[mid].t) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // A damaged sample between them: its finite neighbours on either side stand in.
  while (!IsFinite(cursor[lo])) --lo;
  while (!IsFinite(cursor[hi])) ++hi;
  // Neither walk can leave the list, since the search started from finite samples at both ends and
  // stayed between them.
  const CursorSample& a = cursor[lo];
  const CursorSample& b = cursor[hi];
  const double span = b.t - a.t;
  // Samples with the same time would otherwise divide by zero.
  if (!(span > 0)) return CursorPoint{a.x, a.y};
  // The clamp keeps the point between the two samples even when times are out of order.
  const double f = std::clamp((t - a.t) / span, 0.0, 1.0);
  return CursorPoint{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

bool WriteTakeMetadata(const TakeMetadata& metadata, const std::string& sidecar_path) {
  JsonValue root = JsonValue::Object();
  // The number written is fixed; metadata.version is not consulted, so a take loaded with another
  // version is saved as 6.
  root.Set("version", JsonValue(6));
  root.Set("generator", JsonValue(metadata.generator));
  root.Set("durationSeconds", JsonValue(metadata.durationSeconds));
  root.Set("cursorSampleRateHz", JsonValue(metadata.cursorSampleRateHz));
  root.Set("leadInSeconds", JsonValue(metadata.leadInSeconds));
  const TakeMetadata::Display& display = metadata.display;
  root.Set("display", ObjectOf({{"id", JsonValue(display.id)},
                                {"pixelWidth", JsonValue(display.pixelWidth)},
                                {"pixelHeight", JsonValue(display.pixelHeight)},
                                {"scaleFactor", JsonValue(display.scaleFactor)}}));
  root.Set("cursor", WriteList(metadata.cursor, [](const CursorSample& sample) {
             return ObjectOf({{"t", JsonValue(sample.t)}, {"x", JsonValue(sample.x)}, {"y", JsonValue(sample.y)}});
           }));
  root.Set("clicks", WriteList(metadata.clicks, [](const ClickEvent& click) {
             return ObjectOf({{"t", JsonValue(click.t)},
                              {"x", JsonValue(click.x)},
                              {"y", JsonValue(click.y)},
                              {"button", JsonValue(click.button)},
                              {"kind", JsonValue(click.kind)}});
           }));
  root.Set("gaps", WriteList(metadata.gaps, [](const TakeGap& gap) {
             return ObjectOf({{"from", JsonValue(gap.from)}, {"to", JsonValue(gap.to)}});
           }));
  root.Set("markers", WriteList(metadata.markers, [](const TakeMarker& marker) {
             return ObjectOf({{"t", JsonValue(marker.t)}, {"kind", JsonValue(marker.kind)}});
           }));
  // The key is left out when there are no checksums, which reads back as the same empty list.
  if (!metadata.videoChecksums.empty()) {
    root.Set("videoChecksums", WriteList(metadata.videoChecksums, [](const PacketGroupChecksum& group) {
               // Both counts go through double because a checksum can exceed int32_t. Whole
               // doubles of this size are exact, and Dump prints them with all their digits.
               return ObjectOf({{"t", JsonValue(group.t)},
                                {"n", JsonValue(static_cast<double>(group.packets))},
                                {"crc", JsonValue(static_cast<double>(group.crc))}});
             }));
  }
  return WriteJsonFileAtomic(sidecar_path, root);
}

std::optional<TakeMetadata> ReadTakeMetadata(const std::string& sidecar_path) {
  const JsonValue root = ReadJsonFile(sidecar_path);
  // A file that could not be read arrives as Null and is refused here too. Only the presence of
  // the version is required: its value is not compared with anything, and one that is not a number
  // counts as 6.
  if (root.Kind() != JsonKind::Object || !root.Has("version")) return std::nullopt;

  TakeMetadata metadata;
  metadata.version = root.Get("version").AsInt(6);
  metadata.generator = root.Get("generator").Text();
  metadata.durationSeconds = root.Get("durationSeconds").AsNumber(0);
  metadata.cursorSampleRateHz = root.Get("cursorSampleRateHz").AsInt(60);
  metadata.leadInSeconds = root.Get("leadInSeconds").AsNumber(0);

  // Without a display entry this is the shared Null, and each lookup below gives its fallback.
  const JsonValue& display = root.Get("display");
  metadata.display.id = display.Get("id").AsInt(0);
  metadata.display.pixelWidth = display.Get("pixelWidth").AsInt(0);
  metadata.display.pixelHeight = display.Get("pixelHeight").AsInt(0);
  metadata.display.scaleFactor = display.Get("scaleFactor").AsNumber(2);

  metadata.cursor = ReadList<CursorSample>(root.Get("cursor"), [](const JsonValue& item) {
    return CursorSample{item.Get("t").AsNumber(0), item.Get("x").AsNumber(0), item.Get("y").AsNumber(0)};
  });
  metadata.clicks = ReadList<ClickEvent>(root.Get("clicks"), [](const JsonValue& item) {
    return ClickEvent{item.Get("t").AsNumber(0), item.Get("x").AsNumber(0), item.Get("y").AsNumber(0),
                      item.Get("button").Text(), item.Get("kind").Text()};
  });
  metadata.gaps = ReadList<TakeGap>(root.Get("gaps"), [](const JsonValue& item) {
    return TakeGap{item.Get("from").AsNumber(0), item.Get("to").AsNumber(0)};
  });
  metadata.markers = ReadList<TakeMarker>(root.Get("markers"), [](const JsonValue& item) {
    return TakeMarker{item.Get("t").AsNumber(0), item.Get("kind").Text()};
  });
  // A list that does not read whole is dropped: the take is then judged by decoding its pictures.
  for (const JsonValue& item : root.Get("videoChecksums").Items()) {
    // These fallbacks lie outside the accepted ranges, so a group lacking a field is rejected
    // rather than read as zero.
    const double t = item.Get("t").AsNumber(NAN);
    const double packets = item.Get("n").AsNumber(-1);
    const double crc = item.Get("crc").AsNumber(-1);
    // The negated ranges also catch not-a-number, and the limits make the integer casts below well
    // defined. A packet count of 0 or 2.5 fails.
    if (!std::isfinite(t) || !(packets >= 1 && packets < 1e12) || !(crc >= 0 && crc <= 4294967295.0) ||
        packets != std::floor(packets) || crc != std::floor(crc)) {
      // Groups already accepted go as well: if the third of five is bad, none remain.
      metadata.videoChecksums.clear();
      break;
    }
    metadata.videoChecksums.push_back({t, static_cast<int64_t>(packets), static_cast<uint32_t>(crc)});
  }
  return metadata;
}

}  // namespace orvane
