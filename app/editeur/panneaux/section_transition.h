#pragma once

#include <app/editeur/modele/element.h>

#include <QWidget>

class ControleurMontage;
class Curseur;
class Hint;
class QComboBox;

// The transition from the previous main-track clip into this one. Made for one clip; `actualiser`
// takes the clip and the one before it and shows their current values without replacing a control.
class SectionTransition : public QWidget {
  Q_OBJECT

 public:
  // The longest transition: half the shorter of the two clips, at least 0.1 s.
  static double borne(double dureePrecedent, double duree);

  SectionTransition(ControleurMontage& controleur, const Element& element, const Element& precedent,
                    QWidget* parent = nullptr);

  void actualiser(const Element& element, const Element& precedent);

  QComboBox* type() const { return _type; }
  Curseur* duree() const { return _duree; }
  Hint* chevauchement() const { return _chevauchement; }

 private:
  ControleurMontage& _c;
  QString _id;
  QComboBox* _type;
  Curseur* _duree;
  Hint* _chevauchement;
};
