#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <app/editeur/modele/projet.h>

// A project whose main track holds one video clip of `duree` seconds.
Projet projetAvecVideo(const QString& nom, const QString& source, double duree, double cadence = 30);

// Lets the event loop run a few milliseconds.
QCoro::Task<> attendreUnPeu();

#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include <app/editeur/ecrans/environnement_montage.h>

// The editor's world in a temporary folder: its projects, and a tour already seen unless told.
struct MondeMontage {
  QTemporaryDir dossier;
  QString projets = dossier.filePath(QStringLiteral("projets"));
  QString preferences = dossier.filePath(QStringLiteral("prefs.ini"));
  QStringList choisis;  // what the file dialogs answer

  explicit MondeMontage(bool tourVu = true);
  EnvironnementMontage environnement() const;
  StockageProjets stockage() const { return StockageProjets(projets); }
};

#include <functional>

// Runs the event loop until the condition holds, for at most `ms` milliseconds of real time.
bool patienter(const std::function<bool()>& fait, int ms = 20000);
