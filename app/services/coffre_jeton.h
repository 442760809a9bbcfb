#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// Where the session token is kept between runs: storage the operating system protects.
class CoffreJeton {
 public:
  virtual ~CoffreJeton() = default;

  struct Lecture {
    std::optional<QString> jeton;  // none when nothing is stored
    bool utilisable = true;        // false when the storage itself could not be used
  };
  virtual QCoro::Task<Lecture> lire() = 0;
  virtual QCoro::Task<bool> ecrire(QString jeton) = 0;
  virtual QCoro::Task<bool> effacer() = 0;  // true when nothing is stored afterwards
};

// The user's keyring (Secret Service through qtkeychain), never its clear-text fallback.
class CoffreTrousseau final : public CoffreJeton {
 public:
  explicit CoffreTrousseau(QString service = QStringLiteral("Orvane"), QString cle = QStringLiteral("jeton"));

  QCoro::Task<Lecture> lire() override;
  QCoro::Task<bool> ecrire(QString jeton) override;
  QCoro::Task<bool> effacer() override;

 private:
  QString _service;
  QString _cle;
};
