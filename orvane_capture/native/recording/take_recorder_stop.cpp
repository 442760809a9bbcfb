// The take's end: a stop and its answer, the end of the take's threads, captures and writer, and
// the settling of its file, rewritten with its index first before the journal lets it go.
#include "take_recorder.h"

#include <time.h>

#include <cstdio>
#include <future>
#include <utility>

#include <orvane_capture/native/audio/audio_source_list.h>
#include <orvane_capture/native/foundation/clock.h>
#include <orvane_capture/native/input/media_probes.h>
#include "take_recorder_take.h"
#include "take_rewrite.h"

namespace orvane {
namespace {

// How long a stop waits for the sound still on its way to reach the picture's end.
constexpr double kSoundTailSeconds = 0.3;

// A stop's answer from its finished take.
std::optional<RecordingTake> StopOutcome(RecordingTake take, Interruption& error) {
  if (take.frameCount == 0) {
    std::remove(take.videoPath.c_str());
    std::remove(take.metadataPath.c_str());
    error = {"nothing_captured", "L'écran n'a renvoyé aucune image."};
    return std::nullopt;
  }
  if (take.interruptionCode == kFileLostCode) {
    error = {"writer_failed", kTakeLostMessage};
    return std::nullopt;
  }
  if (!take.interruptionCode.empty()) {
    error = {"writer_failed", "La prise n'a pas pu être terminée : le fichier est illisible."};
    return std::nullopt;
  }
  take.interruptionMessage = Joined(take.interruptionMessage, TemporaryFolderNotice(take.videoPath));
  return take;
}

}  // namespace

void TakeRecorder::StopTake(StopCallback done) {
  // The take lasts up to now: its pacer writes the frames before this moment, however late it runs.
  const double stop = times_.StopNow(recording_);
  if (!recording_.exchange(false)) {
    done(std::nullopt, Interruption{"not_recording", "Aucun enregistrement en cours."});
    return;
  }
  EndSoundWithFramesBefore(stop);
  auto ending = std::make_shared<Ending>(EndTake(false));
  readiness_.KeepSound(std::move(ending->sound));
  if (!ending->rewrite) {
    Interruption error;
    std::optional<RecordingTake> take = StopOutcome(SettleTake(*ending), error);
    done(std::move(take), error);
    rewrites_.Release();
    return;
  }
  rewrites_.HandOver(ending->result.videoPath);
  // The take is answered as soon as its file is finished: it plays as it is, in fragments, and the
  // copy with its index first replaces it by a rename later, however long the take. Until then the
  // journal lists it, so that a crash meanwhile leaves it offered back at the next start.
  Interruption error;
  std::optional<RecordingTake> answer = StopOutcome(ending->result, error);
  done(std::move(answer), error);
  rewrites_.Rewrite(ending->result.videoPath, [this, ending] { SettleTake(*ending, &rewrites_.give_up()); });
}

std::optional<RecordingTake> TakeRecorder::StopTake(Interruption& error) {
  std::promise<std::optional<RecordingTake>> outcome;
  StopTake([&](std::optional<RecordingTake> take, const Interruption& told) {
    error = told;
    outcome.set_value(std::move(take));
  });
  return outcome.get_future().get();
}

// The take ends with the frames due before `seconds`, and so does its sound, whatever the encoder
// has yet to write: what is captured from then on stays out of the take.
void TakeRecorder::EndSoundWithFramesBefore(double seconds) {
  const double start = times_.start();
  take_->writer->EndAudioAt(static_cast<double>(FramesBefore(seconds - start, take_->fps)) / take_->fps);
}

// Shared by interruption and destruction. An unfinished file is told by a non-empty interruption
// code on the result ("writer_failed"), which the callers replace by their own.
RecordingTake TakeRecorder::FinalizeTake(bool interrupted) {
  Ending ending = EndTake(interrupted);
  RecordingTake take = SettleTake(ending);
  rewrites_.Release();
  return take;
}

// The take's threads, captures and writer end, and its sidecar is written; a stop's caller waits
// for this much only.
TakeRecorder::Ending TakeRecorder::EndTake(bool interrupted) {
  for (std::thread* thread : {&pacer_thread_, &encoder_thread_}) {
    if (!thread->joinable()) continue;
    if (thread->get_id() == std::this_thread::get_id()) {
      thread->detach();
    } else {
      thread->join();
    }
  }
  Take& take = *take_;
  const double duration = times_.placedSeconds();
  if (take.audio) {
    // The sound lags the picture by the capture's latency: its tail is awaited, what comes after
    // the last picture is left out.
    take.writer->EndAudioAt(duration);
    const double deadline = NowSeconds() + kSoundTailSeconds;
    while (take.audio->running() && take.writer->audioEnd() < duration - 0.001 && NowSeconds() < deadline) {
      timespec pause{0, 5'000'000};
      nanosleep(&pause, nullptr);
    }
    // A stopped take's speakers' sound flows on for the next take. A microphone closes with its
    // take, as it stays closed until a take starts; so does an interrupted take's sound.
    const bool hand_on = !interrupted && take.audioSourceId == kSystemAudioSourceId;
    if (!hand_on || !take.audio->Detach(take.audioSourceId)) take.audio->Stop();
  }
  std::unique_ptr<HotkeyListener> shortcut;
  {
    // Stopped outside the lock: its callback takes the lock, and Stop waits for the callback.
    std::lock_guard lock(worker_lock_);
    shortcut = std::move(take.retake_shortcut);
  }
  if (shortcut) shortcut->Stop();
  take.tracker->Stop();
  take.session->Stop();
  take.keeper->Stop();

  Ending ending;
  ending.interrupted = interrupted;
  RecordingTake& result = ending.result;
  result.videoPath = take.videoPath;
  result.metadataPath = take.sidecarPath;
  result.width = take.width;
  result.height = take.height;
  result.frameCount = counts_.written;
  result.droppedCount = counts_.dropped;
  result.durationSeconds = duration;
  const bool finished = take.writer->Finish(result.durationSeconds);
  if (!finished && result.frameCount > 0) {
    // A file that could not be finished (a full disk) still plays up to its last fragment: the
    // take is what it holds.
    const VideoFacts facts = ProbeVideoFile(take.videoPath);
    const WholeVideoSamples pictures = facts.ok ? CountWholeVideoSamples(take.videoPath) : WholeVideoSamples{};
    if (pictures.count > 0) {
      result.frameCount = pictures.count;
      result.durationSeconds = pictures.endSeconds;
    } else {
      result.interruptionCode = "writer_failed";
    }
  }
  // The file has a sound track whenever the writer made one: a silent source leaves it silence.
  result.hasAudio = take.writer->hasAudio();
  take.Note(take.writer->finishedPlace());
  const bool lost = take.writer->finishedPlace() == TakeFile::Place::kLost;
  if (lost) {
    result.interruptionCode = kFileLostCode;
    std::remove(take.sidecarPath.c_str());
  } else {
    take.tracker->WriteSidecar(take.sidecarPath, result.durationSeconds, take.gaps, take.leadInSeconds,
                               take.writer->videoChecksums());
    result.interruptionMessage = take.WrittenBackNotice();
    ending.rewrite = result.frameCount > 0;
  }

  ending.captured = take.session->Captured();
  ending.replaced = take.session->Replaced();
  ending.late = counts_.late;
  ending.file_lock = std::move(take.file_lock);
  result.audioLost = take.audio && take.audio->deviceLost();
  if (take.audio && take.audio->preparedFor()) ending.sound = std::move(take.audio);
  std::unique_ptr<Take> ended;
  {
    std::lock_guard lock(worker_lock_);
    ended = std::move(take_);
  }
  ended.reset();
  return ending;
}

// Before the journal lets the take go: a crash during the rewrite leaves it in fragments, and
// listed for recovery.
RecordingTake TakeRecorder::SettleTake(Ending& ending, const std::atomic<bool>* give_up) {
  RecordingTake& result = ending.result;
  const TakeRewrite rewrite = ending.rewrite ? RewriteWithIndexFirst(result.videoPath, give_up) : TakeRewrite::kRewritten;
  ending.file_lock.reset();
  if (rewrite == TakeRewrite::kNoRoom || rewrite == TakeRewrite::kLeft) {
    KeepListedForItsRewrite(result.videoPath);
    if (rewrite == TakeRewrite::kNoRoom) rewrites_.AwaitRoom(result.videoPath);
  } else {
    RemoveJournalEntry(result.videoPath);
  }

  char summary[256];
  std::snprintf(summary, sizeof summary,
                "take %s: %.2f s, %lld images ecrites, %lld capturees, %lld remplacees, %lld perdues, audio=%s%s",
                ending.interrupted ? "interrompue" : "terminée", result.durationSeconds,
                static_cast<long long>(result.frameCount), static_cast<long long>(ending.captured),
                static_cast<long long>(ending.replaced), static_cast<long long>(result.droppedCount),
                result.hasAudio ? "oui" : "non", result.audioLost ? ", son perdu en cours de prise" : "");
  std::string line = summary;
  if (ending.late > 0) line += ", dont " + std::to_string(ending.late) + " laissées par l'encodeur en retard";
  DiagnosticsLog(line);
  return result;
}

}  // namespace orvane
