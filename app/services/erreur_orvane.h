#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The one failure of the web service calls: a finished French sentence for the user and a short code
// for the program. Thrown and caught inside coroutines only.
class ErreurOrvane : public std::exception {
 public:
  ErreurOrvane(QString message, QString code)
      : message(std::move(message)), code(std::move(code)), _utf8(this->message.toUtf8()) {}

  QString message;
  QString code;

  // True exactly when the service could not be reached, or the connection broke or timed out.
  bool horsLigne() const { return code == QLatin1String("reseau"); }

  // The text form of the error is its message alone.
  QString texte() const { return message; }
  const char* what() const noexcept override { return _utf8.constData(); }

 private:
  QByteArray _utf8;
};
