#pragma once

// The one FFmpeg command that renders a project: its inputs, the filter graph that composes the
// main track, the transitions, the overlay tracks and all sound, and the encoder options. It
// computes the command only; it starts nothing and touches no file.

#include <QHash>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include <app/editeur/modele/element.h>
#include <app/editeur/modele/sortie_export.h>
#include <app/editeur/ffmpeg/ffmpeg.h>
#include <app/editeur/modele/projet.h>

// The layer pictures of one text or image clip. The patterns end in "%04d.png", frames numbered
// from 0. The pictures cover the whole canvas, but for a still picture cropped to what it covers,
// whose top-left corner on the canvas (even, for the chroma planes) is then given.
struct CalqueRendu {
  QString image;                 // the still picture
  std::optional<QString> entree;  // entry-animation frames
  std::optional<QString> sortie;  // exit-animation frames
  std::optional<QPoint> position;

  bool operator==(const CalqueRendu&) const = default;
};

using CalquesRendu = QHash<QString, CalqueRendu>;  // by clip id

struct ParametresRendu {
  int cadence = 30;
  int largeur = 1920;
  int hauteur = 1080;
  EncodeurH264 encodeur = EncodeurH264::libx264;
  int fils = 0;  // 0: FFmpeg's own choice
  QualiteExport qualite = QualiteExport::standard;
  QString sortie;
  // Where the caller writes `PlanRendu::graphe`: the graph grows with the clips and would soon pass
  // what one argument of a command line may hold.
  QString scriptGraphe;
  // Video files whose pictures are known to carry no transparency: a main-track clip of one that
  // covers the whole canvas needs no background under it.
  QSet<QString> sourcesOpaques;
};

struct PlanRendu {
  QStringList arguments;  // without the program
  double duree = 0;       // T, in seconds
  QString graphe;         // the filter graph, one statement a line
};

PlanRendu planifierRendu(const Projet& projet, const CalquesRendu& calques, const ParametresRendu& parametres);

// The clip's picture, laid on a canvas of this size, covers all of it exactly.
bool couvreCanevas(const Element& element, int largeur, int hauteur);

// Every text and image clip of every track that is neither hidden nor a sound track, in track
// order then clip order.
std::vector<const Element*> calquesRequis(const Projet& projet);

// The atempo filters that give this speed; each stays within the 0.5..2 the filter accepts.
QStringList chaineAtempo(double vitesse);

// Numbers of the graph and the command line: at most 4 decimals, trailing zeros dropped, never an
// exponent, never the locale's separator.
QString nombreGraphe(double valeur);
// "0x" and the six upper-case hexadecimal digits of the colour's low 24 bits.
QString couleurGraphe(qint64 argb);

// An entry, zoom, bounce or typewriter animation, which only painted frames can show.
bool animationPeinte(AnimationCalque animation);
