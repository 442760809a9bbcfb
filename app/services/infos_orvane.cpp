/*
 * Holds the version and build as shared static texts and formats them for display. The label stays
 * empty until the load has run, whereas the contact texts are asked of the shared contacts object
 * at each call and so follow its refreshes.
 */
#include "infos_orvane.h"

#include <QCoreApplication>
#include <QVariant>

#include "contacts_orvane.h"

QCoro::Task<> InfosOrvane::charger() {
  // The empty version doubles as the "not loaded yet" mark.
  if (!version.isEmpty() || QCoreApplication::instance() == nullptr) co_return;
  const auto lue = decouper(QCoreApplication::applicationVersion(),
                            QCoreApplication::instance()->property("buildNumber").toString());
  version = lue.version;
  build = lue.build;
  co_return;
}

InfosOrvane::Version InfosOrvane::decouper(const QString& texteVersion, const QString& numeroBuild) {
  Version lue{texteVersion, numeroBuild};
  const auto plus = texteVersion.indexOf(u'+');
  if (plus < 0) return lue;
  lue.version = texteVersion.left(plus);
  // "1.1.2+5+abc" without a build number gives "1.1.2" and "5"; with "7" given, the build is "7"
  // and the suffix is dropped.
  if (lue.build.isEmpty()) lue.build = texteVersion.mid(plus + 1).section(u'+', 0, 0);
  return lue;
}

QString InfosOrvane::libelleVersion() {
  if (version.isEmpty()) return {};
  QString libelle = QStringLiteral("Version ") + version;
  if (!build.isEmpty()) libelle += QStringLiteral(" (build ") + build + u')';
  return libelle;
}

QString InfosOrvane::copyright() {
  if (QCoreApplication::instance() == nullptr) return {};
  return QCoreApplication::instance()->property("legalCopyright").toString();
}

QString InfosOrvane::whatsappAffiche() { return ContactsOrvane::instance().whatsappLisible(); }

QString InfosOrvane::email() { return ContactsOrvane::instance().email(); }

// The link takes the plain number, not the readable form.
QString InfosOrvane::whatsapp() { return QStringLiteral("https://wa.me/") + ContactsOrvane::instance().whatsapp(); }
