/*
 * Builds the exception that stands for a refused, unhandled or dropped call, or for a malformed
 * value.
 */
#include "capture_error.h"

#include <engine/method_response.h>

CaptureError::CaptureError(Kind kind, QString code, QString message)
    : _kind(kind), _code(std::move(code)), _message(std::move(message)) {
  // what() hands out a pointer into this array, so the bytes must live as long as the error does.
  _what = (_message.isEmpty() ? _code : _message).toUtf8();
}

CaptureError CaptureError::fromResponse(const orvane::engine::MethodResponse& response, const QString& method) {
  using Kind = orvane::engine::MethodResponse::Kind;
  switch (response.kind()) {
    case Kind::error:
      return {CaptureError::Kind::plugin, QString::fromStdString(response.error().code),
              QString::fromStdString(response.error().message)};
    case Kind::notImplemented:
      return {CaptureError::Kind::notImplemented, {}, QStringLiteral("No handler answers \"%1\".").arg(method)};
    // Callers should have dealt with a success already; one that gets here is reported like a
    // dropped call.
    case Kind::dropped:
    case Kind::success:
      break;
  }
  return {CaptureError::Kind::noAnswer, {}, QStringLiteral("\"%1\" was never answered.").arg(method)};
}

CaptureError CaptureError::malformed(const QString& what) { return {Kind::malformedAnswer, {}, what}; }
