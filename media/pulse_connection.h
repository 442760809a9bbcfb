#pragma once

#include <pulse/proplist.h>

#include <functional>
#include <map>
#include <string>

#include "pulse_handles.h"

namespace orvane::pulse {

// One connection to the sound server with its own loop thread. Every libpulse call made outside
// that thread needs the loop lock (`Lock`); callbacks run on the loop thread with the lock held.
class PulseConnection {
 public:
  PulseConnection() = default;
  // Disconnects and joins the loop thread; must not run on the loop thread.
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  // Called on the loop thread when the established connection fails or the server ends it.
  // Set it before Connect.
  void SetOnLost(std::function<void()> on_lost) { on_lost_ = std::move(on_lost); }

  // Starts the loop thread and connects; false, with the errno value for the failure in `error`,
  // when the server cannot be reached.
  bool Connect(const char* client_name, int* error);

  pa_context* context() const { return context_.get(); }
  pa_threaded_mainloop* loop() const { return loop_.get(); }
  bool InLoopThread() const;
  // The errno value for the context's last error.
  int LastError() const;

  class Lock {
   public:
    explicit Lock(const PulseConnection& connection);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  // Lock held: waits until `operation` has finished; true when it completed, false when it was
  // null or cancelled (the connection failed).
  bool Wait(pa_operation* operation) const;

  // Runs `start` under the loop lock and waits for the operation it returns: `start` receives the
  // context and starts one operation whose callbacks fill the caller's record.
  template <typename Start>
  bool RunAndWait(Start&& start) const {
    Lock lock(*this);
    return Wait(start(context()));
  }

 private:
  static void OnContextState(pa_context* context, void* self);

  MainloopPtr loop_;
  ContextPtr context_;
  std::function<void()> on_lost_;
  bool ready_ = false;
};

// libpulse's error code as the errno value that names the same failure (EIO for the rest).
int ErrnoFromPulseError(int pulse_error);

// The text properties of a property list.
std::map<std::string, std::string> ReadProplist(const pa_proplist* list);

}  // namespace orvane::pulse
