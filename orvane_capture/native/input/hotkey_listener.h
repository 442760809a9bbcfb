#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <future>
#include <optional>
#include <thread>

namespace orvane {

// Owns one system-wide shortcut, Ctrl+Alt+<key>, on a thread of its own, and calls back on that
// thread each time the user presses it, whatever window has the focus; holding the keys down
// counts as one press.
class HotkeyListener {
 public:
  using Callback = std::function<void()>;

  // `virtualKey`: the key's letter or digit in upper case ('S' is 0x53); `identifier` names the
  // shortcut (0x4300 + the key).
  HotkeyListener(Callback callback, int32_t virtualKey, int32_t identifier);
  ~HotkeyListener();
  HotkeyListener(const HotkeyListener&) = delete;
  HotkeyListener& operator=(const HotkeyListener&) = delete;

  // True once the shortcut is held for this process; false (one log line) when another client
  // holds it or no display can be reached. Returns when the attempt is over.
  bool Start();
  // The same without waiting for the attempt, whose failure goes to the log alone: for a caller
  // that must not wait for the X server.
  void StartInBackground();
  // Returns once the thread has ended; harmless when idle.
  void Stop();

  int32_t identifier() const { return identifier_; }
  bool registered() const { return registered_; }

 private:
  // Starts the thread; its attempt's outcome, or none when no thread could start.
  std::optional<std::future<bool>> Launch();
  void Run(std::promise<bool> attempt);
  std::string ShortcutLabel() const;  // "hotkey Ctrl+Alt+S"
  void LogFailure(const std::string& reason) const;
  void LogTaken(uint8_t errorCode) const;

  const Callback callback_;
  const int32_t virtualKey_;
  const int32_t identifier_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> registered_{false};
  int wake_ = -1;  // eventfd that ends the thread's wait
};

}  // namespace orvane
