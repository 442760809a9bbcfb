/*
 * Conversions from the plugin's structs to the values sent over its channels, grouped into answers
 * to method calls and events for the state channel. All of them return a new value and keep no
 * reference to their input, so a result can outlive the struct it came from.
 */
#pragma once

#include <string>
#include <vector>

#include <engine/encodable_value.h>
#include <orvane_capture/native/input/displays.h>
#include <orvane_capture/native/export/export_settings.h>
#include <orvane_capture/native/input/media_probes.h>
#include <orvane_capture/native/recording/recording_types.h>
#include <orvane_capture/native/foundation/take_metadata.h>

namespace orvane {

// The maps the plugin answers and sends; every key as the application reads it.
engine::EncodableMap StateEventMap(const RecorderSnapshot& snapshot);
engine::EncodableMap TakeToMap(const RecordingTake& take);
engine::EncodableList TakesToList(const std::vector<RecordingTake>& takes);
engine::EncodableMap EstimateToMap(const ExportEstimate& estimate);
engine::EncodableMap ExportResultMap(const ExportedFile& file);
engine::EncodableList MarkersToList(const std::vector<TakeMarker>& markers);
engine::EncodableList DisplaysToList(const std::vector<DisplayInfo>& displays);
// The answer of "openVideoFile" for a probed file.
engine::EncodableMap OpenedVideoMap(const std::string& path, const VideoFacts& facts);

// Pass null for `kept` when no take was saved; the map then has no "result".
engine::EncodableMap InterruptedEventMap(const Interruption& interruption, const RecordingTake* kept);
engine::EncodableMap RetakeMarkedEventMap(double seconds);
// `percent` is a whole percentage, sent as a fraction of one.
engine::EncodableMap ExportProgressEventMap(int percent);
engine::EncodableMap BareEventMap(const char* event);

}  // namespace orvane
