/*
 * Builds the maps and lists that cross the channel from the plugin's own structs. The functions
 * are free and keep no state, and each copies what it needs into a new value. Those ending in
 * EventMap carry an "event" key by which the listener tells the events apart; the others are
 * answers or parts of them and have no such key. TakeToMap is the shared piece: the list of takes
 * and the interruption event both nest its map, so a key changed there changes in both.
 */
#include "channel_maps.h"

#include <orvane_capture/native/foundation/paths.h>

namespace orvane {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// Takes a finished snapshot and not the recorder, so it can run on the platform thread after the
// snapshot was made on the ticker's thread.
EncodableMap StateEventMap(const RecorderSnapshot& snapshot) {
  return {{"event", "state"},
          {"isRecording", snapshot.isRecording},
          {"elapsedSeconds", snapshot.elapsedSeconds},
          {"frameCount", snapshot.frameCount},
          {"droppedCount", snapshot.droppedCount},
          {"audioLevel", snapshot.audioLevel}};
}

// The first nine keys are there for every take; those added below appear only when they apply, so
// a reader must treat a missing key as "did not happen".
EncodableMap TakeToMap(const RecordingTake& take) {
  EncodableMap map{{"videoPath", take.videoPath},
                   {"metadataPath", take.metadataPath},
                   {"durationSeconds", take.durationSeconds},
                   {"frameCount", take.frameCount},
                   {"droppedCount", take.droppedCount},
                   {"width", take.width},
                   {"height", take.height},
                   {"hasAudio", take.hasAudio},
                   {"recovered", take.recovered}};
  // Set only when true; "audioLost" is never sent as false.
  if (take.audioLost) map.Set("audioLost", true);
  // The code is what marks a take as interrupted. With a code both keys are sent, even if the
  // message is empty; with a message alone only that is sent; with neither, no key.
  if (!take.interruptionCode.empty()) {
    map.Set("interruptionCode", take.interruptionCode);
    map.Set("interruptionMessage", take.interruptionMessage);
  } else if (!take.interruptionMessage.empty()) {
    map.Set("interruptionMessage", take.interruptionMessage);  // a notice about a take that ended well
  }
  return map;
}

EncodableList TakesToList(const std::vector<RecordingTake>& takes) {
  EncodableList list;
  for (const auto& take : takes) list.emplace_back(TakeToMap(take));
  return list;
}

EncodableMap EstimateToMap(const ExportEstimate& estimate) {
  return {{"width", estimate.width},
          {"height", estimate.height},
          {"fps", estimate.fps},
          {"durationSeconds", estimate.durationSeconds},
          {"masterDurationSeconds", estimate.masterDurationSeconds},
          {"videoBitrate", estimate.videoBitrate},
          {"audioBitrate", estimate.audioBitrate},
          {"bytes", estimate.bytes},
          {"isCopy", estimate.isCopy},
          {"upscales", estimate.upscales},
          {"masterWidth", estimate.masterWidth},
          {"masterHeight", estimate.masterHeight}};
}

EncodableMap ExportResultMap(const ExportedFile& file) {
  return {{"videoPath", file.videoPath},
          {"durationSeconds", file.durationSeconds},
          {"width", file.width},
          {"height", file.height}};
}

// An empty vector gives an empty list, not a null value; the other list builders here do the same.
EncodableList MarkersToList(const std::vector<TakeMarker>& markers) {
  EncodableList list;
  for (const auto& marker : markers) list.emplace_back(EncodableMap{{"t", marker.t}, {"kind", marker.kind}});
  return list;
}

EncodableList DisplaysToList(const std::vector<DisplayInfo>& displays) {
  EncodableList list;
  for (const auto& display : displays) {
    list.emplace_back(EncodableMap{{"id", display.id},
                                   {"width", display.width},
                                   {"height", display.height},
                                   {"scaleFactor", display.scaleFactor},
                                   {"isMain", display.isMain},
                                   {"name", display.name}});
  }
  return list;
}

// Uses the same key names as TakeToMap for what the two have in common, so an opened file can be
// read much like a take. It has no "recovered" key and adds "imported" instead.
EncodableMap OpenedVideoMap(const std::string& path, const VideoFacts& facts) {
  return {{"videoPath", path},
          {"metadataPath", ReplaceExtension(path, ".orvane.json")},
          {"durationSeconds", facts.durationSeconds},
          {"width", static_cast<int32_t>(facts.width)},
          {"height", static_cast<int32_t>(facts.height)},
          {"hasAudio", facts.hasAudio},
          {"frameCount", static_cast<int32_t>(VideoFrameCount(facts))},
          {"droppedCount", 0},
          {"imported", true}};
}

// `kept` may be null, when the interruption left no take; the "result" key is then absent. A take
// that is given is copied into the map, so the pointer is needed only during the call.
EncodableMap InterruptedEventMap(const Interruption& interruption, const RecordingTake* kept) {
  EncodableMap map{{"event", "interrupted"}, {"code", interruption.code}, {"message", interruption.message}};
  if (kept != nullptr) map.Set("result", TakeToMap(*kept));
  return map;
}

EncodableMap RetakeMarkedEventMap(double seconds) { return {{"event", "retakeMarked"}, {"seconds", seconds}}; }

EncodableMap ExportProgressEventMap(int percent) {
  // Sent as a fraction, 37 becoming 0.37. The divisor must stay a double, as a whole-number
  // division would give 0 for everything below 100.
  return {{"event", "exportProgress"}, {"fraction", percent / 100.0}};
}

// For events whose name says everything, such as "devicesChanged" and "toggleRequested".
EncodableMap BareEventMap(const char* event) { return {{"event", event}}; }

}  // namespace orvane
