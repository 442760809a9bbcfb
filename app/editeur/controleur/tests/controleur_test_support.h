#pragma once

#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/modele/edition.h>
#include <app/editeur/ffmpeg/tests/media_test_support.h>
#include <app/editeur/modele/tests/modele_test_support.h>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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

// A controller whose autosave waits `delai`, writing to `disque`.
std::unique_ptr<ControleurMontage> controleurSur(DisqueFactice& disque, Projet projet,
                                                 std::chrono::milliseconds delai = std::chrono::milliseconds(30));

// Runs the event loop for `duree`.
void laisserTourner(std::chrono::milliseconds duree);

// How many steps undo can take back, counted by undoing them all.
int etapesAnnulables(ControleurMontage& controleur);

// A stand-in for the capture plugin's click-effect render: it notes each request, reports
// half-way, takes a moment (and while `retenu` waits to be let go), runs `pendant`, then answers
// `kChemin` or fails with `echec`.
struct RenduFactice {
  struct Demande {
    bool clics;
    QString metadonnees;
    QString video;
    bool suivreSouris;
  };
  static inline const QString kChemin = QStringLiteral("/cache/effets/rendu.mp4");
  std::vector<Demande> demandes;
  std::optional<QString> echec;
  std::function<void()> pendant;
  bool retenu = false;
};

// Gives `controleur` the default sources but for the click-effect renders, which `rendu` makes.
void rendreAvec(ControleurMontage& controleur, std::shared_ptr<RenduFactice> rendu);
