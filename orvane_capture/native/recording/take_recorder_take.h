#pragma once

// What lives for one take and what is left of it once it ended, with the notices and helpers that
// more than one of the recorder's files needs. Only the recorder's own files include it.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <orvane_capture/native/audio/audio_capture.h>
#include <orvane_capture/native/foundation/diagnostics_log.h>
#include <orvane_capture/native/input/displays.h>
#include "encode_queue.h"
#include "fragment_keeper.h"
#include <orvane_capture/native/input/hotkey_listener.h>
#include <orvane_capture/native/input/input_tracker.h>
#include <orvane_capture/native/foundation/paths.h>
#include <orvane_capture/native/capture/screen_capture_session.h>
#include <orvane_capture/native/audio/sound_packet_queue.h>
#include "surface_damage.h"
#include "take_file.h"
#include "take_pacer.h"
#include "take_journal.h"
#include "take_recorder.h"
#include "take_writer.h"
#include <orvane_capture/native/capture/video_converter.h>

namespace orvane {
namespace {

constexpr const char* kFolderWrittenBackNotice =
    "Le dossier des prises a disparu pendant l'enregistrement : Orvane l'a recréé et y a réécrit la prise.";
constexpr const char* kFileWrittenBackNotice =
    "Le fichier de la prise a disparu pendant l'enregistrement : Orvane l'a réécrit à son emplacement.";
constexpr const char* kTakeLostMessage =
    "Le fichier de la prise a disparu pendant l'enregistrement et n'a pas pu être réécrit : la prise est perdue.";
// Marks the result of a take whose file could not be written back; the callers say it in French.
constexpr const char* kFileLostCode = "file_lost";

// The helpers are inline: not every file that includes them calls each.

// Told with a take whose file went to the temporary folder because no Videos folder could be made.
inline std::string TemporaryFolderNotice(const std::string& video_path) {
  if (!TakesInTemporaryFolder(video_path)) return {};
  const size_t separator = video_path.rfind('/');
  return "Le dossier Vidéos n'a pas pu être créé : la prise est enregistrée dans le dossier temporaire " +
         video_path.substr(0, separator) + ", qui peut être vidé au redémarrage.";
}

// One notice after another, in one text.
inline std::string Joined(std::string first, const std::string& second) {
  if (second.empty()) return first;
  return first.empty() ? second : first + " " + second;
}

}  // namespace

// Everything that lives for one take, from its start to the end of its finalisation.
struct TakeRecorder::Take {
  int fps = 60;
  int width = 0;
  int height = 0;
  double leadInSeconds = 0;
  std::string videoPath;
  std::string sidecarPath;
  bool reservedName = false;  // the default name was reserved by creating the empty file
  DisplayInfo display;
  std::string audioSourceId;
  bool captureCursor = true;

  std::unique_ptr<ScreenCaptureSession> session;
  std::unique_ptr<TakeWriter> writer;
  // The writer, for the sound thread, once it exists.
  std::atomic<TakeWriter*> sound_writer{nullptr};
  std::unique_ptr<VideoConverter> converter;
  std::vector<FramePtr> surfaces;
  std::unique_ptr<EncodeQueue> queue;
  std::unique_ptr<InputTracker> tracker;
  std::unique_ptr<HotkeyListener> retake_shortcut;
  std::unique_ptr<TakeFileLock> file_lock;
  // The screen at the take's start, frame 0, with what it changed since the capture began.
  FramePtr firstPicture;
  DamageRegion firstChanged;
  std::vector<TakeGap> gaps;
  // Sound packets, keyed by their capture time, from before the first picture; the sound thread's only.
  SoundPacketQueue early_sound;
  // After the writer and the sound kept early, which its thread writes to: it stops before them.
  std::unique_ptr<AudioCapture> audio;
  // Flushes each fragment to the disk and rewrites the sidecar beside it, so a take cut short by a
  // crash keeps its cursor path and marks up to its last fragment.
  std::unique_ptr<FragmentKeeper> keeper;
  // The file's name stopped leading to it during the take, and it was written back; the keeper's,
  // then the finalisation's.
  bool folderMadeAgain = false;
  bool fileWrittenBack = false;
  bool lostLogged = false;

  // Notes where the file stands; true when it has just been written back.
  bool Note(TakeFile::Place place) {
    folderMadeAgain = folderMadeAgain || place == TakeFile::Place::kFolderMadeAgain;
    fileWrittenBack = fileWrittenBack || place == TakeFile::Place::kWrittenBack;
    if (place == TakeFile::Place::kInPlace || (place == TakeFile::Place::kLost && std::exchange(lostLogged, true))) {
      return false;
    }
    const char* what = place == TakeFile::Place::kLost ? "take: the file disappeared and could not be written back — "
                                                       : "take: the file disappeared and was written back — ";
    DiagnosticsLog(what + videoPath);
    return place != TakeFile::Place::kLost;
  }
  std::string WrittenBackNotice() const {
    return folderMadeAgain ? kFolderWrittenBackNotice : fileWrittenBack ? kFileWrittenBackNotice : "";
  }
};

// What is left of a take once its captures and writer are gone: rewriting its file with the index
// first, then letting the journal go.
struct TakeRecorder::Ending {
  RecordingTake result;
  bool interrupted = false;
  bool rewrite = false;
  int64_t captured = 0;
  int64_t replaced = 0;
  int64_t late = 0;
  // The take's sound stream, still flowing, for the next take; a stop gives it to the readiness.
  std::unique_ptr<AudioCapture> sound;
  // Kept until the rewrite has ended, so that recovery in another copy of the program leaves it be.
  std::unique_ptr<TakeFileLock> file_lock;
};

}  // namespace orvane
