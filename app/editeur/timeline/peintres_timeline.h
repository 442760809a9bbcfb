#pragma once

// The timeline's painters: the time ruler, the playhead with the snapping guide, and the inside
// of one clip box (thumbnails, waveform, fade ramps, volume line, label). They only read, and
// never wait for media: what the caches do not have yet is left out until their next revision.

#include <app/editeur/modele/element.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

class QObject;

#include <cstdint>
#include <functional>
#include <optional>

class QPainter;

// The colours of the timeline for the current theme.
struct CouleursTimeline {
  QColor fond;          // the track zone below the rows
  QColor fondRegle;
  QColor graduation;    // ticks and their labels
  QColor rangPrincipal;  // the main track's row
  QColor rang;           // the other rows
  QColor ligne;          // lines between rows and headers
  QColor texte;
  QColor texteDiscret;
  QColor accent;
  QColor guide;          // the snapping guide and the drop marker
  QColor contourTete;    // an edge around the white playhead, transparent when not needed

  static CouleursTimeline courantes();
};

// Where the painters take thumbnails and waveform peaks from: the editor's caches, or stand-ins.
struct MediasTimeline {
  std::function<QImage(const QString& source, double temps, double duree, bool estImage)> miniature;
  std::function<std::optional<QByteArray>(const QString& source)> onde;
  // Calls `rappel` whenever new thumbnails or peaks are ready, while `contexte` lives.
  std::function<void(QObject* contexte, std::function<void()> rappel)> abonner;

  // The editor's thumbnail and waveform caches.
  static MediasTimeline caches();
};

void peindreRegle(QPainter& p, QSizeF taille, double zoom, double defilement, const CouleursTimeline& couleurs);
void peindreTete(QPainter& p, QSizeF taille, double tete, double zoom, double defilement,
                 std::optional<double> guide, const CouleursTimeline& couleurs);
// The clip's box area is `taille`; `cache` pixels of the clip lie left of it.
void peindreClip(QPainter& p, QSizeF taille, const Element& element, double zoom, double cache,
                 const MediasTimeline& medias);

// The clip contributes sound to the timeline's look: an audio clip, or a video with its own sound.
bool aDuSon(const Element& element);
// "2×", "0,50×", "1,25×".
QString texteVitesse(double vitesse);
// The one-line label of a clip box.
QString libelleClip(const Element& element);
// The width of the thumbnail tiles of a band `hauteurBande` high.
double largeurTuile(const Element& element, double hauteurBande);
// The source time shown by tile `n` of width `largeur`, kept within the source.
double tempsTuile(const Element& element, std::int64_t n, double largeur, double zoom);
