#pragma once

#include <app/editeur/modele/element.h>

#include <QWidget>

class ControleurMontage;
class Curseur;

// The length of an image or text clip. Made for one clip; `actualiser` shows the clip's current
// length without replacing the slider.
class SectionDuree : public QWidget {
  Q_OBJECT

 public:
  // The slider's upper end: 30 s, or the clip's length when it is longer.
  static double borne(double duree);

  SectionDuree(ControleurMontage& controleur, const Element& element, QWidget* parent = nullptr);

  void actualiser(const Element& element);

  Curseur* curseur() const { return _curseur; }

 private:
  ControleurMontage& _c;
  QString _id;
  Curseur* _curseur;
};
