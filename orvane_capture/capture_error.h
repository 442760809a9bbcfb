#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace orvane::engine {
class MethodResponse;
}

// Why a call to the capture plugin failed. The plugin's own coded errors reach the caller with
// their code and French message unchanged; the other kinds never carry one of those codes.
class CaptureError : public std::exception {
 public:
  enum class Kind {
    plugin,           // the plugin refused, with its snake-case code and message
    notImplemented,   // nobody answers the method on that channel
    malformedAnswer,  // a required value is missing or of the wrong kind
    noAnswer,         // the handler let the call go without answering
  };

  CaptureError(Kind kind, QString code, QString message);

  // The failure that a response other than a success stands for.
  static CaptureError fromResponse(const orvane::engine::MethodResponse& response, const QString& method);
  static CaptureError malformed(const QString& what);

  Kind kind() const { return _kind; }
  bool isPluginError() const { return _kind == Kind::plugin; }
  // The plugin's code for a plugin error, empty for the other kinds.
  const QString& code() const { return _code; }
  const QString& message() const { return _message; }
  const char* what() const noexcept override { return _what.constData(); }

 private:
  Kind _kind;
  QString _code;
  QString _message;
  QByteArray _what;
};
