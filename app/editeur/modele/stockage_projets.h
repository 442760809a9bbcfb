#pragma once

#include "heure_locale.h"
#include "projet.h"

#include <QCoroTask>
#include <QList>
#include <QString>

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

// What the editor's home shows of one saved project.
struct ResumeProjet {
  QString id;
  QString nom;
  HeureLocale modifieLe;
  double duree = 0;
  std::optional<QString> source;  // the first main-track clip's source, for the card's picture
};

// The editor's projects on disk: one compact JSON file per project, named after its id, in one
// folder. The file steps of every store run one after another on one thread of their own, so the
// window never waits on the disk and two saves of one project never overlap.
//
// Ids name files: only letters, digits, "_" and "-" are taken, so no id reaches outside the
// folder. A file is the project its own name says: one whose inner id differs is not read.
class StockageProjets {
 public:
  explicit StockageProjets(QString dossier);

  // Stamps the project's `modifieLe` with now, then writes it. Throws ErreurStockage.
  QCoro::Task<void> enregistrer(Projet& projet) const;
  // None for an unknown, unreadable or invalid project; never throws.
  QCoro::Task<std::optional<Projet>> charger(QString id) const;
  // The readable projects, latest change first; never throws.
  QCoro::Task<QList<ResumeProjet>> recents() const;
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
