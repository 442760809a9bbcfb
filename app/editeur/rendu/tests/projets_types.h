#pragma once

// Small projects that each show one rule of the render's command, shared by the tests that compare
// the command with its expected text and those that run it with the real FFmpeg.

#include <QString>

#include <functional>
#include <ostream>
#include <vector>

#include <app/editeur/rendu/plan_rendu.h>
#include <app/editeur/modele/projet.h>

// Where a case's media and layer pictures lie. The clips are 320x180 at 30 fps with a 440 Hz tone
// and last 3 s: "rouge.mp4", "bleu.mp4", "vert.mp4"; "son.m4a" is 3 s of tone alone.
struct Racines {
  QString clips;
  QString calques;
};

struct ProjetType {
  const char* nom;
  std::function<void(Projet&, CalquesRendu&, const Racines&)> construire;
  bool sourcesOpaques = false;  // its video files are known to show no transparency
};

inline void PrintTo(const ProjetType& type, std::ostream* os) { *os << type.nom; }

const std::vector<ProjetType>& projetsTypes();

// The case's project and layers, with the output geometry every case uses (320x180, 30 fps).
struct CasRendu {
  Projet projet{QStringLiteral("cas")};
  CalquesRendu calques;
  QSet<QString> sourcesOpaques;
};
CasRendu construireCas(const ProjetType& type, const Racines& racines);
ParametresRendu parametresTypes(const QString& sortie, const QString& scriptGraphe);
// The same, with what the case knows of its sources.
ParametresRendu parametresDuCas(const CasRendu& cas, const QString& sortie, const QString& scriptGraphe);

// A clip as the editor makes it from a 320x180 source of 3 s with sound.
Element clipVideo(const QString& id, const QString& source, double debut, double duree);
Element clipCalque(const QString& id, TypeElement type, double debut, double duree);
