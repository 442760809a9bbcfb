/*
 * Keeps the support contacts in three layers: the build's constants, the copy saved in the
 * preferences, then a reply from the service. The last two go through the same apply step, which
 * replaces a value only when the new one is usable. A layer is skipped when the session offers no
 * preferences or no client.
 */
#include "contacts_orvane.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>

#include "api_orvane.h"
#include "app/reglages_services.h"
#include "session_orvane.h"

namespace {

const QString kCleContacts = QStringLiteral("orvane.contacts");

}  // namespace

ContactsOrvane::ContactsOrvane(SessionOrvane& session)
    : _session(session),
      _whatsapp(QStringLiteral(ORVANE_SUPPORT_WHATSAPP)),
      _whatsappLisible(QStringLiteral(ORVANE_SUPPORT_WHATSAPP_LISIBLE)),
      _email(QStringLiteral(ORVANE_SUPPORT_EMAIL)) {}

ContactsOrvane& ContactsOrvane::instance() {
  // Owned by the application object, like the session it reads through; made again for a new one.
  static QPointer<ContactsOrvane> unique;
  if (!unique) {
    unique = new ContactsOrvane(SessionOrvane::instance());
    unique->setParent(QCoreApplication::instance());
  }
  return *unique;
}

bool ContactsOrvane::adresseValable(const QString& adresse) {
  static const QRegularExpression regle(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]{2,}$"));
  return regle.match(adresse.trimmed()).hasMatch();
}

bool ContactsOrvane::_appliquer(const QJsonObject& objet) {
  QString chiffres;
  for (const QChar c : texteJson(objet.value(QLatin1String("whatsapp")))) {
    // Only ASCII digits are kept, so "+33 6 12" becomes "33612".
    if (c >= u'0' && c <= u'9') chiffres.append(c);
  }
  if (!chiffres.isEmpty()) {
    _whatsapp = chiffres;
    const QString lisible = texteJson(objet.value(QLatin1String("whatsapp_lisible")));
    // Without a readable form the number is shown as "+33612", so that an earlier readable text
    // does not stay beside a new number.
    _whatsappLisible = lisible.isEmpty() ? u'+' + chiffres : lisible;
  }

  const QJsonValue emails = objet.value(QLatin1String("emails"));
  // A reply without e-mails is accepted and leaves the present address in place.
  if (emails.isUndefined() || emails.isNull()) return true;
  if (!emails.isArray()) return false;
  for (const QJsonValue& element : emails.toArray()) {
    // Only an address that passes the e-mail rule: the about sheet builds a mail link from it.
    const QString adresse = texteJson(element).trimmed();
    if (adresseValable(adresse)) {
      _email = adresse;
      break;
    }
  }
  return true;
}

QCoro::Task<> ContactsOrvane::charger() {
  if (QSettings* prefs = _session.preferences()) {
    // A missing key gives an empty text, which does not parse to an object, so a first run keeps
    // the build's values.
    const QJsonDocument copie = QJsonDocument::fromJson(prefs->value(kCleContacts).toString().toUtf8());
    if (copie.isObject()) _appliquer(copie.object());
  }
  QCoro::connect(rafraichir(), this, [] {});
  co_return;
}

QCoro::Task<> ContactsOrvane::rafraichir() {
  // The object may be destroyed while the request is pending; the guard is tested before members
  // are touched again.
  QPointer<ContactsOrvane> garde(this);
  ApiOrvane* api = _session.api();
  if (api == nullptr) co_return;
  QJsonObject reponse;
  try {
    const QString chemin = QStringLiteral("contacts.php");
    reponse = co_await api->lire(chemin);
  } catch (...) {
    co_return;
  }
  // A refused reply is not stored, so it cannot come back at the next start.
  if (!garde || !_appliquer(reponse)) co_return;
  if (QSettings* prefs = _session.preferences()) {
    prefs->setValue(kCleContacts, QString::fromUtf8(QJsonDocument(reponse).toJson(QJsonDocument::Compact)));
    prefs->sync();
  }
  emit aChange();
}
