#include "export_settings.h"

#include <orvane_capture/native/foundation/paths.h>

namespace orvane {

std::string MakeExportFileName(const std::string& take_path, ExportFormat format) {
  std::string stem = ReplaceExtension(take_path, "");
  // The export is a visible file even beside a hidden take: the points and blanks its name begins
  // with are left out, and a name left empty is the suffix alone.
  const size_t nameAt = stem.find_last_of('/') + 1;
  const size_t kept = stem.find_first_not_of(". \t", nameAt);
  stem.erase(nameAt, (kept == std::string::npos ? stem.size() : kept) - nameAt);
  const char* suffix = format == ExportFormat::vertical ? " vertical" : " export";
  stem += stem.size() == nameAt ? suffix + 1 : suffix;
  if (!FileExists(stem + ".mp4")) return stem + ".mp4";
  for (int n = 2; n <= 999; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ").mp4";
    if (!FileExists(candidate)) return candidate;
  }
  return {};
}

}  // namespace orvane
