#pragma once

// The editor's multi-track timeline, placed by the editor screen under the preview. It never owns
// the controller or the project: every change goes through the controller.

#include "etat_timeline.h"
#include "peintres_timeline.h"

#include <QWidget>

class BarreTimeline;
class CorpsTimeline;
class BarreDefilement;

class TimelineMontage : public QWidget {
  Q_OBJECT

 public:
  // The painters take thumbnails and waveforms from `medias` (the editor's caches by default).
  explicit TimelineMontage(ControleurMontage& controleur, MediasTimeline medias = MediasTimeline::caches(),
                           QWidget* parent = nullptr);
  ~TimelineMontage() override;

  EtatTimeline& etat() { return *_etat; }
  BarreTimeline* barre() const { return _barre; }
  CorpsTimeline* corps() const { return _corps; }
  // Where the editor screen places its contextual tools bar, above the toolbar.
  QWidget* emplacementOutils() const { return _outils; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  MediasTimeline _medias;
  std::unique_ptr<EtatTimeline> _etat;
  QWidget* _outils;
  BarreTimeline* _barre;
  CorpsTimeline* _corps;
  BarreDefilement* _defilement;
};
