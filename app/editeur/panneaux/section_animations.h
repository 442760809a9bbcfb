#pragma once

#include <app/editeur/modele/element.h>

#include <QWidget>

#include <vector>

class ControleurMontage;
class Curseur;
class QComboBox;

// The entry and exit animations of a text clip or of a clip on an overlay track. Made for one
// clip; `actualiser` shows the clip's current values without replacing a control.
class SectionAnimations : public QWidget {
  Q_OBJECT

 public:
  // The longest animation: half the clip, at most 3 s and at least 0.1 s.
  static double borne(double duree);
  // The animations a kind of clip can play, in the order of the lists.
  static std::vector<AnimationCalque> permises(TypeElement type);

  SectionAnimations(ControleurMontage& controleur, const Element& element, QWidget* parent = nullptr);

  void actualiser(const Element& element);

  QComboBox* entree() const { return _entree; }
  QComboBox* sortie() const { return _sortie; }
  Curseur* dureeEntree() const { return _dureeEntree; }
  Curseur* dureeSortie() const { return _dureeSortie; }

 private:
  QComboBox* _liste(bool entree);
  Curseur* _curseur(bool entree);

  ControleurMontage& _c;
  QString _id;
  QComboBox* _entree;
  Curseur* _dureeEntree;
  QComboBox* _sortie;
  Curseur* _dureeSortie;
};
