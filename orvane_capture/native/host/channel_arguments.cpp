/*
 * Turns the loosely typed arguments of a channel call into the structs used for recording and
 * exporting. ArgumentReader wraps the argument map and looks up one key at a time, and the two
 * Parse functions use it to fill a struct field by field. A field's own initial value is mostly
 * passed as the fallback, so the defaults live in the struct definitions and a partial map is
 * enough. Bad input is never reported: it becomes a default, is clamped, or is left out.
 */
#include "channel_arguments.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// A static object, so that a reader can keep a pointer to it for any length of time.
const EncodableMap& EmptyMap() {
  static const EncodableMap empty;
  return empty;
}

// Accepts integers as well as doubles, since a sender may write 2 where 2.0 is meant. NaN and
// infinities give nothing, which keeps them out of the clamp and the integer casts further on.
std::optional<double> Number(const EncodableValue* value) {
  if (value == nullptr) return std::nullopt;
  if (auto whole = value->AsInteger()) return static_cast<double>(*whole);
  if (const auto* real = value->GetIf<double>(); real != nullptr && std::isfinite(*real)) return *real;
  return std::nullopt;
}

// Tells whether the number fits once its fraction is cut off, hence the bounds one beyond each
// limit: 2147483647.9 passes and becomes 2147483647, while 2147483648 is refused. Converting a
// double that does not fit is undefined behaviour, so this check must come before the cast.
bool FitsInt32(double number) {
  return number > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1 &&
         number < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1;
}

// Linear search with an exact, case-sensitive match. Missing text arrives as an empty string,
// matches no name and gives the fallback, as an unknown name does.
template <typename Enum, size_t N>
Enum EnumFromText(const std::string& text, const std::pair<const char*, Enum> (&names)[N], Enum fallback) {
  for (const auto& [name, value] : names) {
    if (text == name) return value;
  }
  return fallback;
}

}  // namespace

// Keeps a pointer into `arguments` and copies nothing, so the value must outlive the reader.
ArgumentReader::ArgumentReader(const EncodableValue& arguments) {
  const auto* map = arguments.GetIf<EncodableMap>();
  map_ = map != nullptr ? map : &EmptyMap();
}

const EncodableValue* ArgumentReader::FindArgument(std::string_view key) const { return map_->Find(key); }

bool ArgumentReader::BoolArgument(std::string_view key, bool fallback) const {
  const auto* value = FindArgument(key);
  const bool* flag = value != nullptr ? value->GetIf<bool>() : nullptr;
  return flag != nullptr ? *flag : fallback;
}

double ArgumentReader::NumberArgument(std::string_view key, double fallback) const {
  return Number(FindArgument(key)).value_or(fallback);
}

std::string ArgumentReader::TextArgument(std::string_view key, const std::string& fallback) const {
  const auto* value = FindArgument(key);
  const std::string* text = value != nullptr ? value->GetIf<std::string>() : nullptr;
  return text != nullptr ? *text : fallback;
}

// Unlike WholeNumberArgument, lets the caller tell a missing or unusable number from a real one,
// so no value has to be reserved to mean "none".
std::optional<int32_t> ArgumentReader::OptionalIntArgument(std::string_view key) const {
  auto number = Number(FindArgument(key));
  if (!number || !FitsInt32(*number)) return std::nullopt;
  return static_cast<int32_t>(std::trunc(*number));
}

int32_t ArgumentReader::WholeNumberArgument(std::string_view key, int32_t fallback) const {
  // The fallback passes through double and back unchanged, since a double holds every 32-bit
  // integer exactly.
  const double number = NumberArgument(key, fallback);
  return FitsInt32(number) ? static_cast<int32_t>(std::trunc(number)) : fallback;
}

StartOptions ParseStartOptions(const EncodableValue& arguments) {
  const ArgumentReader reader(arguments);
  StartOptions options;
  // Stays empty when no usable display id was sent, so that 0 remains an ordinary id.
  options.displayId = reader.OptionalIntArgument("displayId");
  options.fps = reader.WholeNumberArgument("fps", options.fps);
  options.captureCursor = reader.BoolArgument("captureCursor", options.captureCursor);
  options.audioSourceId = reader.TextArgument("audioSourceId");
  options.excludeSelf = reader.BoolArgument("excludeSelf", options.excludeSelf);
  options.leadInSeconds = reader.NumberArgument("leadInSeconds", options.leadInSeconds);
  options.outputPath = reader.TextArgument("outputPath");
  return options;
}

// `video_path` is used only when no output path was sent.
ExportSettings ParseExportSettings(const EncodableValue& arguments, const std::string& video_path) {
  // The tables leave out the fallback values: "source", "standard" and "none" are reached by
  // matching nothing, just like a misspelt name.
  static constexpr std::pair<const char*, ExportResolution> kResolutions[] = {
      {"reduced", ExportResolution::reduced}, {"hd720", ExportResolution::hd720},
      {"hd1080", ExportResolution::hd1080},   {"qhd1440", ExportResolution::qhd1440},
      {"uhd4k", ExportResolution::uhd4k},     {"uhd5k", ExportResolution::uhd5k}};
  static constexpr std::pair<const char*, ExportQuality> kQualities[] = {
      {"compact", ExportQuality::compact}, {"light", ExportQuality::light}, {"maximum", ExportQuality::maximum}};
  static constexpr std::pair<const char*, ExportAudioStyle> kStyles[] = {{"voice", ExportAudioStyle::voice},
                                                                         {"cinematic", ExportAudioStyle::cinematic}};

  const ArgumentReader reader(arguments);
  ExportSettings settings;
  settings.format = reader.TextArgument("format") == "vertical" ? ExportFormat::vertical : ExportFormat::native;
  // Clamped and not refused: 0.5 becomes 1.0 and 7 becomes 4.0. std::clamp needs an ordered
  // number, which the reader's finite check ensures.
  settings.zoom = std::clamp(reader.NumberArgument("zoom", settings.zoom), 1.0, 4.0);
  settings.followCursor = reader.BoolArgument("followCursor", settings.followCursor);
  settings.clickEffect = reader.BoolArgument("clickEffect", settings.clickEffect);
  settings.resolution = EnumFromText(reader.TextArgument("resolution"), kResolutions, ExportResolution::source);
  settings.quality = EnumFromText(reader.TextArgument("quality"), kQualities, ExportQuality::standard);
  settings.includeAudio = reader.BoolArgument("includeAudio", settings.includeAudio);
  settings.audioGainDb = reader.NumberArgument("audioGainDb", settings.audioGainDb);
  settings.denoise = reader.BoolArgument("denoise", settings.denoise);
  settings.audioStyle = EnumFromText(reader.TextArgument("audioStyle"), kStyles, ExportAudioStyle::none);

  if (const auto* segments = reader.FindArgument("segments"); segments != nullptr) {
    if (const auto* list = segments->GetIf<EncodableList>()) {
      for (const auto& item : *list) {
        // Without this check an item that is not a map would be read as an empty one; here it is
        // skipped outright.
        if (item.GetIf<EncodableMap>() == nullptr) continue;
        const ArgumentReader segment(item);
        const ExportSegment kept{segment.NumberArgument("startSeconds", 0), segment.NumberArgument("endSeconds", 0)};
        // Drops empty and reversed segments: 2 to 5 is kept, 5 to 5 and 5 to 2 are not. An item
        // lacking both keys reads as 0 to 0 and goes the same way. The kept ones stay in the order
        // sent.
        if (kept.end > kept.start) settings.segments.push_back(kept);
      }
    }
  }

  // The path decides whether there is music at all; without one the other music keys are not even
  // read.
  if (std::string music_path = reader.TextArgument("musicPath"); !music_path.empty()) {
    ExportMusic music;
    music.musicPath = std::move(music_path);
    music.musicVolume = reader.NumberArgument("musicVolume", music.musicVolume);
    music.musicTrimStart = reader.NumberArgument("musicTrimStart", music.musicTrimStart);
    music.musicTrimEnd = reader.NumberArgument("musicTrimEnd", music.musicTrimEnd);
    music.musicLoop = reader.BoolArgument("musicLoop", music.musicLoop);
    music.musicFadeIn = reader.NumberArgument("musicFadeIn", music.musicFadeIn);
    music.musicFadeOut = reader.NumberArgument("musicFadeOut", music.musicFadeOut);
    settings.music = std::move(music);
  }

  settings.outputPath = reader.TextArgument("outputPath");
  // Needs settings.format, so it must come after the format has been read.
  if (settings.outputPath.empty()) settings.outputPath = MakeExportFileName(video_path, settings.format);
  return settings;
}

}  // namespace orvane
