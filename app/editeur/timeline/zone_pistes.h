#pragma once

// The track zone: one widget painting every row and clip box, with its own hit testing for
// clicks, drags, trims, menus, badges and media drops.

#include "etat_timeline.h"
#include "peintres_timeline.h"

#include <QWidget>

#include <optional>

class ZonePistes : public QWidget {
  Q_OBJECT

 public:
  ZonePistes(EtatTimeline& etat, const MediasTimeline& medias, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  bool event(QEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dragMoveEvent(QDragMoveEvent*) override;
  void dragLeaveEvent(QDragLeaveEvent*) override;
  void dropEvent(QDropEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  // What the left button went down on.
  struct Pression {
    Touche touche;
    QPointF origine;
    bool scrub = false;
  };

  void _curseurPour(QPointF position);
  void _terminerPression();

  EtatTimeline& _etat;
  const MediasTimeline& _medias;
  std::optional<Pression> _pression;
};

// The media file a drag carries: a local file, or an absolute path as text.
std::optional<QString> cheminDeposable(const class QMimeData* donnees);
