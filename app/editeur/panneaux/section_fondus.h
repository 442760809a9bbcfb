#pragma once

#include <app/editeur/modele/element.h>

#include <QWidget>

class ControleurMontage;
class Curseur;

// The fade in and fade out of a main-track clip (to black) or of an audio clip (of its sound).
// Made for one clip; `actualiser` shows the clip's current lengths without replacing a slider.
class SectionFondus : public QWidget {
  Q_OBJECT

 public:
  // The longest fade: half the clip, at most 5 s and at least 0.1 s.
  static double borne(double duree);
  // The length a slider value gives: under 0.05 s a fade is none.
  static double longueur(double valeur);

  SectionFondus(ControleurMontage& controleur, const Element& element, const QString& titre,
                QWidget* parent = nullptr);

  void actualiser(const Element& element);

  Curseur* entree() const { return _entree; }
  Curseur* sortie() const { return _sortie; }

 private:
  ControleurMontage& _c;
  QString _id;
  Curseur* _entree;
  Curseur* _sortie;
};
