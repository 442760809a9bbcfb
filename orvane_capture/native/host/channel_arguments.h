#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <engine/encodable_value.h>
#include <orvane_capture/native/export/export_settings.h>
#include <orvane_capture/native/recording/recording_types.h>

namespace orvane {

// Reads a method's argument map leniently: a missing key and a value of another kind both give
// the default. Numbers that are not finite, or that do not fit where they go, count as missing.
class ArgumentReader {
 public:
  // Arguments that are not a map read as an empty map.
  explicit ArgumentReader(const engine::EncodableValue& arguments);

  const engine::EncodableValue* FindArgument(std::string_view key) const;
  bool BoolArgument(std::string_view key, bool fallback) const;
  double NumberArgument(std::string_view key, double fallback) const;
  std::string TextArgument(std::string_view key, const std::string& fallback = {}) const;
  std::optional<int32_t> OptionalIntArgument(std::string_view key) const;
  // NumberArgument cut toward zero; the default when the number does not fit 32 bits.
  int32_t WholeNumberArgument(std::string_view key, int32_t fallback) const;

 private:
  const engine::EncodableMap* map_;
};

StartOptions ParseStartOptions(const engine::EncodableValue& arguments);

// The export choices of "exportTake" and "estimateExport"; `video_path` names the default output.
ExportSettings ParseExportSettings(const engine::EncodableValue& arguments, const std::string& video_path);

}  // namespace orvane
