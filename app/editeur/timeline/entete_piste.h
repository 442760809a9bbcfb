#pragma once

// A track's header at the left of its row: its kind's icon, its label and its toggles
// (visibility, sound, lock, more), and the track menu on a right click.

#include "etat_timeline.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

// A small icon toggle: orange while on, grey while off.
class Bascule : public QAbstractButton {
  Q_OBJECT

 public:
  Bascule(bool allume, const QString& icone, const QString& infobulle, QWidget* parent = nullptr);
  bool allume() const { return _allume; }
  QString icone() const { return _icone; }
  QSize sizeHint() const override { return {20, 20}; }

 signals:
  // A press, with the pointer's global position.
  void appuye(QPoint global);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  bool _allume;
  QString _icone;
};

class EntetePiste : public QWidget {
  Q_OBJECT

 public:
  EntetePiste(EtatTimeline& etat, const Piste& piste, QWidget* parent = nullptr);

  const QString& idPiste() const { return _idPiste; }
  const QString& libelle() const { return _libelle; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  EtatTimeline& _etat;
  QString _idPiste;
  TypePiste _type;
  QString _libelle;
};
