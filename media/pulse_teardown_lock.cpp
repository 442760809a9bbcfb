// Takes a threaded loop's lock around the teardown of a context living on it, whoever calls it.
//
// Qt Multimedia 6.4 disconnects and releases its sound server context from the main thread, at
// exit among others, without that lock while the loop's thread still runs: both threads then
// change the loop's event lists at once, and libpulse aborts on the counts it finds broken
// ("io_events_please_scan == 0"). Linked into a program, these definitions come before libpulse's
// own, so every library's call passes here; they forward to libpulse's, under the lock when the
// caller is not the loop's thread (that lock is recursive, so callers already holding it are fine).
// libpulse's own calls pass here too: its callbacks take and drop references to their context on
// the loop's thread.
#include <dlfcn.h>
#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// Which threaded loop each loop interface and each context belong to.
class Owners {
 public:
  static Owners& Get() {
    // Never destroyed: libraries still tear down their contexts while the program's statics go.
    static Owners* const owners = new Owners;  // NOLINT(cppcoreguidelines-owning-memory)
    return *owners;
  }

  void AddLoop(const pa_mainloop_api* api, pa_threaded_mainloop* loop) {
    std::lock_guard lock(mutex_);
    loops_[api] = loop;
  }
  void AddContext(const pa_context* context, const pa_mainloop_api* api) {
    std::lock_guard lock(mutex_);
    const auto loop = loops_.find(api);
    // A context on any other kind of loop has no lock to take.
    if (loop == loops_.end()) {
      contexts_.erase(context);
    } else {
      contexts_[context] = loop->second;
    }
  }
  void SetStarted(const pa_threaded_mainloop* loop, bool started) {
    std::lock_guard lock(mutex_);
    if (started) {
      started_.insert(loop);
    } else {
      started_.erase(loop);
    }
  }
  void Forget(const pa_threaded_mainloop* loop) {
    std::lock_guard lock(mutex_);
    std::erase_if(loops_, [loop](const auto& entry) { return entry.second == loop; });
    std::erase_if(contexts_, [loop](const auto& entry) { return entry.second == loop; });
    started_.erase(loop);
  }
  // The loop of `context` once that loop's start has returned; none before. Until then libpulse
  // has not recorded the loop's thread, and that thread, already running callbacks, cannot tell
  // itself from any other: a lock it took there would be released once the thread is known, which
  // libpulse aborts on.
  pa_threaded_mainloop* StartedLoopOf(const pa_context* context) {
    std::lock_guard lock(mutex_);
    const auto found = contexts_.find(context);
    if (found == contexts_.end() || !started_.contains(found->second)) return nullptr;
    return found->second;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<const pa_mainloop_api*, pa_threaded_mainloop*> loops_;
  std::unordered_map<const pa_context*, pa_threaded_mainloop*> contexts_;
  std::unordered_set<const pa_threaded_mainloop*> started_;
};

// libpulse's own definition of a function this file stands in for, found once.
#define ORVANE_LIBPULSE(name)                                                                 \
  ([] {                                                                                       \
    static auto* const real = reinterpret_cast<decltype(&name)>(dlsym(RTLD_NEXT, #name));    \
    return real;                                                                              \
  }())

// Holds the context's loop lock unless there is none, its thread is not known yet, or this is the
// loop's own thread.
class TeardownLock {
 public:
  explicit TeardownLock(const pa_context* context) {
    pa_threaded_mainloop* loop = Owners::Get().StartedLoopOf(context);
    if (loop && !pa_threaded_mainloop_in_thread(loop)) {
      loop_ = loop;
      pa_threaded_mainloop_lock(loop_);
    }
  }
  ~TeardownLock() {
    if (loop_) pa_threaded_mainloop_unlock(loop_);
  }
  TeardownLock(const TeardownLock&) = delete;
  TeardownLock& operator=(const TeardownLock&) = delete;

 private:
  pa_threaded_mainloop* loop_ = nullptr;
};

}  // namespace

extern "C" {

pa_mainloop_api* pa_threaded_mainloop_get_api(pa_threaded_mainloop* loop) {
  pa_mainloop_api* api = ORVANE_LIBPULSE(pa_threaded_mainloop_get_api)(loop);
  if (api) Owners::Get().AddLoop(api, loop);
  return api;
}

int pa_threaded_mainloop_start(pa_threaded_mainloop* loop) {
  // A loop started again has a new thread, unknown until the start returns.
  Owners::Get().SetStarted(loop, false);
  const int result = ORVANE_LIBPULSE(pa_threaded_mainloop_start)(loop);
  if (result == 0) Owners::Get().SetStarted(loop, true);
  return result;
}

void pa_threaded_mainloop_free(pa_threaded_mainloop* loop) {
  // A context that outlives its loop has no lock left to take.
  Owners::Get().Forget(loop);
  ORVANE_LIBPULSE(pa_threaded_mainloop_free)(loop);
}

pa_context* pa_context_new(pa_mainloop_api* api, const char* name) {
  pa_context* context = ORVANE_LIBPULSE(pa_context_new)(api, name);
  if (context) Owners::Get().AddContext(context, api);
  return context;
}

pa_context* pa_context_new_with_proplist(pa_mainloop_api* api, const char* name, const pa_proplist* properties) {
  pa_context* context = ORVANE_LIBPULSE(pa_context_new_with_proplist)(api, name, properties);
  if (context) Owners::Get().AddContext(context, api);
  return context;
}

void pa_context_disconnect(pa_context* context) {
  TeardownLock lock(context);
  ORVANE_LIBPULSE(pa_context_disconnect)(context);
}

void pa_context_unref(pa_context* context) {
  TeardownLock lock(context);
  ORVANE_LIBPULSE(pa_context_unref)(context);
}

}  // extern "C"
