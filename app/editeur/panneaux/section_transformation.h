#pragma once

#include <app/editeur/modele/element.h>

#include <QWidget>

#include <array>

class ControleurMontage;
class Curseur;
class Petit;

// The place, size, turn and opacity of a clip that is seen. Made for one clip; `actualiser` shows
// the clip's current values without replacing any control.
class SectionTransformation : public QWidget {
  Q_OBJECT

 public:
  enum Bouton { quartGauche, quartDroite, miroirH, miroirV, recentrer, ajuster };

  SectionTransformation(ControleurMontage& controleur, const Element& element, bool principale,
                        QWidget* parent = nullptr);

  void actualiser(const Element& element);

  Curseur* echelle() const { return _echelle; }
  Curseur* rotation() const { return _rotation; }
  Curseur* opacite() const { return _opacite; }
  // None when the clip's kind has no such button.
  Petit* bouton(Bouton b) const { return _boutons[std::size_t(b)]; }

 private:
  ControleurMontage& _c;
  QString _id;
  Curseur* _echelle;
  Curseur* _rotation = nullptr;
  Curseur* _opacite = nullptr;
  std::array<Petit*, 6> _boutons{};
};
