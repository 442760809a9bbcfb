#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <orvane_capture/native/capture/gpu_device.h>
#include "recording_types.h"
#include <orvane_capture/native/foundation/take_metadata.h>
#include "take_times.h"
#include "take_frame_counts.h"
#include "take_readiness.h"
#include "take_rewrites.h"

namespace orvane {

class AudioCapture;
struct CapturedSoundFormat;
class EncodeQueue;
class HotkeyListener;
class InputTracker;
class ScreenCaptureSession;
class SurfaceDamage;
class TakeFileLock;
class TakeWriter;
class VideoConverter;

// Records one take at a time: checks a start in its fixed order, runs the screen and sound
// captures, the input tracker and the retake shortcut, paces the picture onto a steady frame rate,
// writes the file, and finalises the take on a stop, an interruption or its own destruction.
class TakeRecorder {
 public:
  using InterruptionCallback = std::function<void(const RecordingTake* kept, const Interruption& interruption)>;
  using RetakeCallback = std::function<void(double seconds)>;
  using StopCallback = std::function<void(std::optional<RecordingTake> take, const Interruption& error)>;
  using RecoveryCallback = std::function<void(std::vector<RecordingTake> takes)>;

  using JournalSync = std::function<void()>;

  TakeRecorder();
  // `sync_journal` takes the journal to the disk once a take's first picture is out, in place of
  // SyncJournal: tests give a slow one.
  explicit TakeRecorder(JournalSync sync_journal);
  // A take that still runs is finalised as interrupted, without any callback.
  ~TakeRecorder();
  TakeRecorder(const TakeRecorder&) = delete;
  TakeRecorder& operator=(const TakeRecorder&) = delete;

  // Set by the plugin before the first take; called on the interruption worker and on the retake
  // shortcut's thread.
  void SetInterruptionCallback(InterruptionCallback callback) { on_interrupted_ = std::move(callback); }
  void SetRetakeCallback(RetakeCallback callback) { on_retake_ = std::move(callback); }

  // Platform thread. Opens the sound of the next take ahead of its start, so that a take with it
  // starts without waiting for the sound server; an empty id lets it go. A take of another source
  // opens its own.
  void PrepareSound(const std::string& source_id);
  // Platform thread. Opens and warms up the video encoder of the next take, on the display of that id
  // (the main one without) at that rate, on a thread of the recorder's, and opens that display's
  // capture, standing by, so that the take's first picture waits for neither; a rate of 0 lets them
  // go. A take of another size or rate opens its own encoder, of another display its own capture.
  void PrepareVideo(std::optional<int32_t> display_id, int fps);
  // Platform thread. On success `video_path` is the take's file; else `error` says why.
  bool StartTake(const StartOptions& options, std::string& video_path, Interruption& error);
  // Platform thread. The take ends before this returns, and `done` is told the outcome once its
  // file is finished, before this returns; the file is then rewritten with its index first on a
  // worker of the recorder's, which lets the journal entry go, so a long take never holds the caller.
  void StopTake(StopCallback done);
  // The same, waiting for the outcome: for callers without a thread of their own to answer on.
  std::optional<RecordingTake> StopTake(Interruption& error);
  // The new marker's time in the take; none when no take runs or its first frame has not come.
  std::optional<double> MarkRetake();
  // Any thread.
  RecorderSnapshot Snapshot() const;
  // First caller wins; a take that is not recording is left alone.
  void InterruptTake(const std::string& code, const std::string& message);
  // Any thread. The takes the journal lists are recovered on a worker of the recorder's, as a long
  // take's rewrite takes seconds, and `done` is told them there. Takes that this recorder records or
  // rewrites meanwhile are left to it.
  void RecoverPendingTakes(RecoveryCallback done);
  // Finalises a take that still runs, without any callback; waits for an interruption and for the
  // rewrites of stopped takes under way.
  void Shutdown();
  // The same for a program that closes, which must not wait for a long take's copy: the rewrites
  // of stopped takes stop where they are, and the journal keeps those takes for the next start,
  // which rewrites them without offering them again (their stops were answered).
  void Close();

 private:
  struct Take;
  struct Ending;
  class PacedTake;

  class StartedFile;

  std::optional<CapturedSoundFormat> OpenSound(Take& take);
  void KeepFragments(Take& take);
  void StartTracker(Take& take);
  void StartRetakeShortcut(Take& take);
  static void LogStarted(const Take& take);
  static void AwaitFirstSound(const AudioCapture& audio);
  RecordingTake FinalizeTake(bool interrupted);
  Ending EndTake(bool interrupted);
  void EndSoundWithFramesBefore(double seconds);
  RecordingTake SettleTake(Ending& ending, const std::atomic<bool>* give_up = nullptr);
  void PacerLoop();
  void EncoderLoop();
  void OnSoundSamples(Take& take, const float* samples, uint32_t frames, double seconds);
  void JoinInterruptionWorker();

  GpuDevice device_;
  InterruptionCallback on_interrupted_;
  RetakeCallback on_retake_;
  const JournalSync sync_journal_;

  std::atomic<bool> recording_{false};
  std::unique_ptr<Take> take_;  // the per-take objects, from a start to the end of finalisation
  TakeReadiness readiness_;  // the next take's sound, capture and encoder, opened ahead; platform thread

  TakeTimes times_;
  TakeFrameCounts counts_;

  std::thread pacer_thread_;
  std::thread encoder_thread_;
  mutable std::mutex worker_lock_;  // take_ for other threads, and the interruption worker
  std::thread interruption_worker_;

  TakeRewrites rewrites_;
};

}  // namespace orvane
