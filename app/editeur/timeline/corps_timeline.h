#pragma once

// The timeline's body under its toolbar: the ruler, the track headers, the track zone, the
// scroll bars, the floating label and the playhead layer, laid out by hand so that only the
// painters repaint while the view scrolls or plays.

#include "etat_timeline.h"
#include "peintres_timeline.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class ZonePistes;
class EntetePiste;

class RegleTimeline : public QWidget {
  Q_OBJECT

 public:
  explicit RegleTimeline(EtatTimeline& etat, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  EtatTimeline& _etat;
  std::optional<double> _origine;
  bool _scrub = false;
};

// The playhead and the snapping guide, over the body, ignoring the pointer. Only the strips of
// the old and the new playhead are repainted when it moves.
class CoucheTete : public QWidget {
  Q_OBJECT

 public:
  explicit CoucheTete(EtatTimeline& etat, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _teteBouge();
  QRect _bande(double tete) const;

  EtatTimeline& _etat;
  double _teteMontree = 0;
};

// A scroll bar of the timeline: the horizontal one scrolls the time, the vertical one the rows.
class BarreDefilement : public QWidget {
  Q_OBJECT

 public:
  BarreDefilement(EtatTimeline& etat, Qt::Orientation sens, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  double _longueur() const;
  double _le(const QMouseEvent* e) const;
  std::optional<Pouce> _pouce() const;

  EtatTimeline& _etat;
  Qt::Orientation _sens;
  std::optional<double> _dernier;
};

class CorpsTimeline : public QWidget {
  Q_OBJECT

 public:
  CorpsTimeline(EtatTimeline& etat, const MediasTimeline& medias, QWidget* parent = nullptr);

  ZonePistes* zone() const { return _zone; }
  RegleTimeline* regle() const { return _regle; }
  const std::vector<EntetePiste*>& entetes() const { return _entetes; }
  QLabel* bulle() const { return _bulle; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void _disposer();
  void _refaireEntetes();
  void _placerEntetes();
  void _majBulle();
  // A fingerprint of what the headers show, so that they are remade only when it changes.
  QString _empreinteEntetes() const;

  EtatTimeline& _etat;
  RegleTimeline* _regle;
  QWidget* _colonne;
  ZonePistes* _zone;
  BarreDefilement* _verticale;
  QLabel* _bulle;
  CoucheTete* _tete;
  std::vector<EntetePiste*> _entetes;
  QString _empreinte;
};
