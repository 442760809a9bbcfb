#pragma once

#include "controleur_montage.h"
#include "edition.h"
#include "media_test_support.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

// A stand-in for the project store: it keeps what it was given to write, can take its time and
// can fail.
struct DisqueFactice {
  QList<QByteArray> ecrits;
  bool echouer = false;
  std::chrono::milliseconds attente{0};

  ControleurMontage::Enregistreur enregistreur();
  int nombre() const { return int(ecrits.size()); }
};

Element clipVideo(const QString& id, double duree, bool avecSon = true);
Element clipImage(const QString& id, double duree);
Element clipSon(const QString& id, double debut, double duree);

// A project "m" whose main track holds the given clips end to end.
Projet projetAvec(std::vector<Element> principale, std::vector<Element> sons = {});

// A controller whose autosave waits `delai`, writing to `disque`.
std::unique_ptr<ControleurMontage> controleurSur(DisqueFactice& disque, Projet projet,
                                                 std::chrono::milliseconds delai = std::chrono::milliseconds(30));

// Runs the event loop for `duree`.
void laisserTourner(std::chrono::milliseconds duree);

// How many steps undo can take back, counted by undoing them all.
int etapesAnnulables(ControleurMontage& controleur);
