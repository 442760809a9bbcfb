#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

class SessionOrvane;

// The support contacts shown by the about sheet: the build's values, then the copy the web service
// sent last time, then a fresh copy asked for at every start. Notifies `aChange` after a fresh copy.
class ContactsOrvane : public QObject {
  Q_OBJECT

 public:
  explicit ContactsOrvane(SessionOrvane& session);

  // The application's contacts, made at first use, reading through SessionOrvane::instance().
  static ContactsOrvane& instance();

  const QString& whatsapp() const { return _whatsapp; }                // digits only, country code first
  const QString& whatsappLisible() const { return _whatsappLisible; }  // as shown to users
  const QString& email() const { return _email; }                      // a valid address

  // Applies the stored copy ("orvane.contacts"), then starts a refresh without waiting for it.
  // Never fails.
  QCoro::Task<> charger();
  // Fetches "contacts.php", applies it, stores it and notifies; any failure changes nothing.
  QCoro::Task<> rafraichir();

  // Applies a contacts object; false when its "emails" is not a list (the number, taken first,
  // then stays). Never notifies.
  bool _appliquer(const QJsonObject& objet);

  // The e-mail rule of the account forms: trimmed, one "@", a dot followed by two or more characters.
  static bool adresseValable(const QString& adresse);

 signals:
  void aChange();

 private:
  SessionOrvane& _session;
  QString _whatsapp;
  QString _whatsappLisible;
  QString _email;
};
