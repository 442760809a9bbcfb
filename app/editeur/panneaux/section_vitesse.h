#pragma once

#include <app/editeur/modele/element.h>

#include <QWidget>

#include <array>
#include <optional>

class ChipChoice;
class ControleurMontage;
class Curseur;
class Hint;

// The playing speed of a video or audio clip: a chip for each usual factor and a fine slider.
// Made for one clip; `actualiser` shows the clip's current values without replacing any control.
class SectionVitesse : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::array<double, 9> kFacteurs = {0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4};
  // The chip shown selected for `vitesse`; -1 when no factor is that close.
  static int indiceDe(double vitesse);

  SectionVitesse(ControleurMontage& controleur, const Element& element, QWidget* parent = nullptr);

  void actualiser(const Element& element);

  ChipChoice* puces() const { return _puces; }
  Curseur* precis() const { return _precis; }
  Hint* indice() const { return _indice; }

 private:
  void _changer(double vitesse, std::optional<QString> fusion);

  ControleurMontage& _c;
  QString _id;
  ChipChoice* _puces;
  Curseur* _precis;
  Hint* _indice;
};
