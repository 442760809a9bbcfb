/*
 * Builds the identity of this computer from the system's identifier files or, failing those, from
 * a random value kept in the preferences. Either source goes through the same hash, so the
 * identifier has one format and the raw value is not what gets sent. The result is made once per
 * run.
 */
#include "machine_orvane.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>

namespace {

const QString kCleSecours = QStringLiteral("orvane.machine_secours");

QString secours(QSettings& preferences) {
  QString stocke = preferences.value(kCleSecours).toString();
  if (!stocke.isEmpty()) return stocke;
  QByteArray octets(16, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(octets.data()), octets.size() / 4);
  stocke = QString::fromLatin1(octets.toHex());
  // Stored at once: a fresh random value at the next start would make this computer look like
  // another one.
  preferences.setValue(kCleSecours, stocke);
  preferences.sync();
  return stocke;
}

}  // namespace

QStringList MachineOrvane::fichiersSysteme() {
  return {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
}

std::optional<QString> MachineOrvane::identifiantBrut(const QStringList& fichiers) {
  static const QRegularExpression motif(QStringLiteral("([0-9a-fA-F-]{20,})"));
  for (const QString& chemin : fichiers) {
    QFile fichier(chemin);
    // A file that cannot be opened, or that holds no match, passes the turn to the next one.
    if (!fichier.open(QIODevice::ReadOnly)) continue;
    const auto trouve = motif.match(QString::fromLatin1(fichier.read(4096)));
    if (trouve.hasMatch()) return trouve.captured(1).toLower();
  }
  return std::nullopt;
}

QString MachineOrvane::deriver(const QString& brut) {
  const QByteArray empreinte =
      QCryptographicHash::hash(QByteArrayLiteral("orvane:") + brut.toUtf8(), QCryptographicHash::Sha256);
  return QString::fromLatin1(empreinte.toHex().left(40));
}

MachineOrvane MachineOrvane::construire(const QStringList& fichiers, QSettings& preferences) {
  MachineOrvane machine;
  const std::optional<QString> brut = identifiantBrut(fichiers);
  // The preferences are read or written only when no file gives an identifier.
  machine.identifiant = deriver(brut ? *brut : secours(preferences));
  machine.nomPoste = QSysInfo::machineHostName();
  if (machine.nomPoste.isEmpty()) machine.nomPoste = QStringLiteral("Poste");
  machine.plateforme = kPlateforme;
  return machine;
}

const MachineOrvane& MachineOrvane::lire(QSettings& preferences) {
  // Initialised at the first call only; the preferences passed by later calls are ignored.
  static const MachineOrvane machine = construire(fichiersSysteme(), preferences);
  return machine;
}
