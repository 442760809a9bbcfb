/*
 * Gives libpulse's C objects owning pointers. A loop is freed outright, while the other types are
 * reference counted, so their deleters drop just the one reference held.
 */
#pragma once

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <memory>

namespace orvane::pulse {

// Freeing a threaded loop stops its thread first.
struct MainloopDeleter {
  void operator()(pa_threaded_mainloop* loop) const { pa_threaded_mainloop_free(loop); }
};
struct ContextDeleter {
  void operator()(pa_context* context) const { pa_context_unref(context); }
};
struct StreamDeleter {
  void operator()(pa_stream* stream) const { pa_stream_unref(stream); }
};
struct OperationDeleter {
  // Releasing a running operation does not cancel it; the request still completes.
  void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};

using MainloopPtr = std::unique_ptr<pa_threaded_mainloop, MainloopDeleter>;
using ContextPtr = std::unique_ptr<pa_context, ContextDeleter>;
using StreamPtr = std::unique_ptr<pa_stream, StreamDeleter>;
using OperationPtr = std::unique_ptr<pa_operation, OperationDeleter>;

}  // namespace orvane::pulse
