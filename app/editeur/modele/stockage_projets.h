#pragma once

#include "projet.h"
#include "resume_projet.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A project file that could not be written, renamed or deleted; the message is for the user.
class ErreurStockage : public std::runtime_error {
 public:
  explicit ErreurStockage(const QString& message) : std::runtime_error(message.toStdString()), _message(message) {}
  const QString& message() const { return _message; }

 private:
  QString _message;
};

// The stored projects as the editor's home lists them.
struct ProjetsRecents {
  QList<ResumeProjet> resumes;  // latest change first
  QStringList illisibles;       // the project files that could not be read, by file name
};

// The editor's projects on disk: one compact JSON file per project, named after its id, in one
// folder. The file steps of every store run one after another on one thread of their own, so the
// window never waits on the disk and two saves of one project never overlap.
//
// Ids name files: only letters, digits, "_" and "-" are taken, so no id reaches outside the
// folder. A file is the project its own name says: one whose inner id differs is not read.
class StockageProjets {
 public:
  // A project file above this size is refused unread: a project of a thousand clips takes well
  // under 1 MB, and the editor keeps a copy of the whole text for each undo step.
  static constexpr qint64 kTailleMax = 64LL * 1024 * 1024;

  explicit StockageProjets(QString dossier);

  // Stamps the project's `modifieLe` with now, then writes it; a text above kTailleMax is not
  // written, since it could not be read back. Throws ErreurStockage.
  QCoro::Task<void> enregistrer(Projet& projet) const;
  // None for an unknown, unreadable or invalid project; never throws.
  QCoro::Task<std::optional<Projet>> charger(QString id) const;
  // The readable projects and the names of the ".json" files that are not; never throws and
  // leaves every file as it is.
  QCoro::Task<ProjetsRecents> recents() const;
  // Gives the stored project a new name and saves it anew; nothing for an unknown id. Throws
  // ErreurStockage.
  QCoro::Task<void> renommer(QString id, QString nom) const;
  // Nothing for an unknown id. Throws ErreurStockage.
  QCoro::Task<void> supprimer(QString id) const;

  static bool identifiantValide(const QString& id);
  const QString& dossier() const { return _dossier; }

 private:
  QString _dossier;
};
