#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "decouverte.h"
#include <app/editeur/modele/stockage_projets.h>

class QWidget;

// A group of file types that the open-files dialog offers: its label and its extensions.
struct GroupeFichiers {
  QString libelle;
  QStringList extensions;
};
// The editor's groups: "Vidéos et images", "Vidéos", "Images" and "Sons".
const GroupeFichiers& groupeVideosEtImages();
const GroupeFichiers& groupeVideos();
const GroupeFichiers& groupeImages();
const GroupeFichiers& groupeSons();

// The native open-files dialog offering the groups in order, with one group of types, and with the
// editor's videos and images (both, videos alone, images alone). They answer the chosen files in
// order, none when cancelled.
QCoro::Task<QStringList> choisirFichiers(QWidget* parent, QList<GroupeFichiers> groupes);
QCoro::Task<QStringList> choisirFichiers(QWidget* parent, QString libelle, QStringList extensions);
QCoro::Task<QStringList> choisirVideosEtImages(QWidget* parent);

// The one-line dialogs of the editor's screens, shown without blocking the event loop: the name of
// a project ("Renommer le projet", none when cancelled), and the confirmation of a deletion.
QCoro::Task<std::optional<QString>> demanderNomProjet(QWidget* parent, QString nom);
QCoro::Task<bool> confirmerSuppression(QWidget* parent, QString nom);

// What the editor's screens use of the world, which tests replace.
struct EnvironnementMontage {
  std::optional<StockageProjets> stockage;  // the editor's project folder when none
  std::function<QCoro::Task<QStringList>(QWidget*)> choisirVideos;
  std::function<QCoro::Task<QStringList>(QWidget*, QString, QStringList)> choisir;
  MemoireDecouverte memoire{};

  StockageProjets projets() const;
  QCoro::Task<QStringList> videos(QWidget* parent) const;
  QCoro::Task<QStringList> fichiers(QWidget* parent, QString libelle, QStringList extensions) const;
};
