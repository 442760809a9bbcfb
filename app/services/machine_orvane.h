#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QSettings;

// The identity of this computer that every request to the web service carries.
class MachineOrvane {
 public:
  // This build's platform, as the service names it: it picks the installer an update brings.
  static inline const QString kPlateforme = QStringLiteral("linux");

  QString identifiant;  // 40 lower-case hexadecimal digits
  QString nomPoste;     // the host name, "Poste" when it cannot be read
  QString plateforme = kPlateforme;

  // Built at the first call from the system's machine identifier (else a stored random one);
  // the same object for the rest of the run.
  static const MachineOrvane& lire(QSettings& preferences);

  // One build from the given identifier files, the fallback coming from and going to `preferences`.
  static MachineOrvane construire(const QStringList& fichiers, QSettings& preferences);
  // The raw identifier: the first run of at least 20 hexadecimal digits or hyphens in the first file
  // that holds one, lower-cased.
  static std::optional<QString> identifiantBrut(const QStringList& fichiers);
  // The first 40 hexadecimal digits of SHA-256("orvane:" + raw identifier).
  static QString deriver(const QString& brut);

  static QStringList fichiersSysteme();  // /etc/machine-id, then /var/lib/dbus/machine-id
};
