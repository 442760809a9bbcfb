#include "export_settings.h"

#include <orvane_capture/native/foundation/paths.h>

namespace orvane {

std::string MakeExportFileName(const std::string& take_path, ExportFormat format) {
  const std::string stem =
      ReplaceExtension(take_path, "") + (format == ExportFormat::vertical ? " vertical" : " export");
  if (!FileExists(stem + ".mp4")) return stem + ".mp4";
  for (int n = 2; n <= 999; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ").mp4";
    if (!FileExists(candidate)) return candidate;
  }
  return {};
}

}  // namespace orvane
