#pragma once

// The live preview on real players, for the tests with clips made by the real ffmpeg.

#include <app/editeur/apercu/apercu_montage.h>
#include <app/editeur/lecture/tests/faux_lecteurs.h>

#include <memory>

// A 320 × 180 preview of the project, without thumbnails: what it shows comes from the players.
struct Apercu {
  std::unique_ptr<ControleurMontage> c;
  MoteurLecture moteur;
  ImagesApercu images;
  ApercuMontage vue;

  explicit Apercu(Projet projet)
      : c(controleurDe(std::move(projet))),
        moteur(*c),
        vue(*c, moteur, images, nullptr, [](const QString&, double, double) { return QImage(); }) {
    vue.resize(320, 180);
  }
};
