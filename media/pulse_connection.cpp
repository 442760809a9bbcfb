/*
 * Drives a libpulse context on its own loop thread and turns its asynchronous requests into
 * blocking calls. Connect and Wait sleep on the loop's condition while callbacks on the loop
 * thread signal it. A signal does not say what changed, so each sleeper reads its own state again
 * on waking. Failures leave Connect as errno values.
 */
#include "pulse_connection.h"

#include <pulse/error.h>

#include <cerrno>

namespace orvane::pulse {
namespace {

void SignalLoop(pa_operation*, void* loop) {
  // With 0 the loop thread carries on at once; 1 would block it until the waiter accepted the
  // signal, which Connect and Wait never do.
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

}  // namespace

PulseConnection::~PulseConnection() {
  if (!loop_) return;
  if (context_) {
    Lock lock(*this);
    // Cleared first, since disconnecting changes the state and would otherwise report a deliberate
    // close through on_lost_.
    pa_context_set_state_callback(context_.get(), nullptr, nullptr);
    pa_context_disconnect(context_.get());
  }
  // Stopping joins the loop thread, which needs the lock to finish, so the lock scope has to end
  // before this.
  pa_threaded_mainloop_stop(loop_.get());
  context_.reset();
  loop_.reset();
}

bool PulseConnection::Connect(const char* client_name, int* error) {
  auto fail = [&](int code) {
    if (error) *error = code;
    return false;
  };
  // A failed attempt also leaves loop_ set, so trying again takes a new object.
  if (loop_) return fail(EALREADY);
  loop_.reset(pa_threaded_mainloop_new());
  if (!loop_) return fail(ENOMEM);
  pa_threaded_mainloop_set_name(loop_.get(), "orvane-pulse");
  context_.reset(pa_context_new(pa_threaded_mainloop_get_api(loop_.get()), client_name));
  if (!context_) return fail(ENOMEM);
  pa_context_set_state_callback(context_.get(), &PulseConnection::OnContextState, this);
  // Connected once the loop's thread is known, so that no callback of this context runs before.
  if (pa_threaded_mainloop_start(loop_.get()) < 0) return fail(EAGAIN);

  Lock lock(*this);
  if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return fail(LastError());
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context_.get());
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) return fail(LastError());
    // Waiting releases the lock while asleep, which lets the loop thread make progress.
    pa_threaded_mainloop_wait(loop_.get());
  }
  // Set only now, so a failure while connecting is reported by the return value and not by
  // on_lost_.
  ready_ = true;
  return true;
}

void PulseConnection::OnContextState(pa_context* context, void* self) {
  auto* connection = static_cast<PulseConnection*>(self);
  pa_threaded_mainloop_signal(connection->loop_.get(), 0);
  if (connection->ready_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
    // Lowered before the call, so on_lost_ runs at most once.
    connection->ready_ = false;
    if (connection->on_lost_) connection->on_lost_();
  }
}

bool PulseConnection::InLoopThread() const { return loop_ && pa_threaded_mainloop_in_thread(loop_.get()); }

int PulseConnection::LastError() const { return context_ ? ErrnoFromPulseError(pa_context_errno(context_.get())) : EIO; }

PulseConnection::Lock::Lock(const PulseConnection& connection) : loop_(connection.loop_.get()) {
  pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock() { pa_threaded_mainloop_unlock(loop_); }

// Takes over the caller's reference. A cancelled operation also leaves the running state, so a
// lost connection ends the wait.
bool PulseConnection::Wait(pa_operation* raw) const {
  OperationPtr operation(raw);
  if (!operation) return false;
  pa_operation_set_state_callback(operation.get(), &SignalLoop, loop_.get());
  while (pa_operation_get_state(operation.get()) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_.get());
  pa_operation_set_state_callback(operation.get(), nullptr, nullptr);
  return pa_operation_get_state(operation.get()) == PA_OPERATION_DONE;
}

// Expects the positive codes of pa_context_errno; the negative results that libpulse calls return
// would fall through to EIO.
int ErrnoFromPulseError(int pulse_error) {
  switch (pulse_error) {
    case PA_OK: return 0;
    case PA_ERR_ACCESS:
    case PA_ERR_AUTHKEY: return EACCES;
    case PA_ERR_INVALID:
    case PA_ERR_INVALIDSERVER: return EINVAL;
    case PA_ERR_EXIST: return EEXIST;
    case PA_ERR_NOENTITY: return ENOENT;
    case PA_ERR_CONNECTIONREFUSED: return ECONNREFUSED;
    case PA_ERR_PROTOCOL:
    case PA_ERR_COMMAND: return EPROTO;
    case PA_ERR_TIMEOUT: return ETIMEDOUT;
    case PA_ERR_CONNECTIONTERMINATED: return ECONNRESET;
    case PA_ERR_KILLED: return ECONNABORTED;
    case PA_ERR_BADSTATE: return EBADFD;
    case PA_ERR_NODATA: return ENODATA;
    case PA_ERR_VERSION: return EPROTONOSUPPORT;
    case PA_ERR_TOOLARGE: return E2BIG;
    case PA_ERR_NOTSUPPORTED: return ENOTSUP;
    case PA_ERR_NOEXTENSION:
    case PA_ERR_OBSOLETE:
    case PA_ERR_NOTIMPLEMENTED: return ENOSYS;
    case PA_ERR_BUSY: return EBUSY;
    default: return EIO;
  }
}

std::map<std::string, std::string> ReadProplist(const pa_proplist* list) {
  std::map<std::string, std::string> properties;
  if (!list) return properties;
  // A null cursor starts the iteration, and libpulse advances it until no key is left.
  void* state = nullptr;
  while (const char* key = pa_proplist_iterate(list, &state)) {
    // Binary values have no text form and are left out.
    if (const char* value = pa_proplist_gets(list, key)) properties.emplace(key, value);
  }
  return properties;
}

}  // namespace orvane::pulse
