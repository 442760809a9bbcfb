#pragma once

// The timeline's toolbar: undo, redo, split, delete, duplicate, detach sound, add track,
// snapping, the time (from 700 px) and the zoom buttons with their slider (from 860 px).

#include "bouton_outil.h"
#include "etat_timeline.h"

#include <QWidget>

class ThemedText;
class QSlider;
class QSpacerItem;

class BarreTimeline : public QWidget {
  Q_OBJECT

 public:
  explicit BarreTimeline(EtatTimeline& etat, QWidget* parent = nullptr);

  BoutonOutil* bouton(const QString& nom) const;
  ThemedText* temps() const { return _temps; }
  QSlider* curseur() const { return _curseur; }

  // The slider's scale: ln 2 .. ln 600 in thousandths.
  static int positionCurseur(double zoom);
  static double zoomCurseur(int position);

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void _majEtats();
  void _majTemps();
  void _majCurseur();
  void _menuAjout();

  EtatTimeline& _etat;
  ThemedText* _temps;
  QSpacerItem* _ecartTemps;
  QSlider* _curseur;
  bool _curseurEnCours = false;
};
