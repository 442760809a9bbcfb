#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The editor's one failure: a finished French sentence that the screen which started the operation
// shows unchanged. Thrown and caught inside coroutines only.
class ErreurMontage : public std::exception {
 public:
  explicit ErreurMontage(QString message) : message(std::move(message)), _utf8(this->message.toUtf8()) {}

  const QString message;

  const char* what() const noexcept override { return _utf8.constData(); }

 private:
  QByteArray _utf8;
};

// A render stopped by its user: a quiet stop, nothing to show.
class RenduAnnule : public std::exception {
 public:
  const char* what() const noexcept override { return "rendu annulé"; }
};
