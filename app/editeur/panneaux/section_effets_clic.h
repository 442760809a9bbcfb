#pragma once

#include <app/editeur/modele/element.h>

#include <QWidget>

#include <optional>

class BarreProgression;
class ControleurMontage;
class Groupe;
class Hint;
class Interrupteur;
class Ligne;

// The click rings and mouse following of a recorded video clip. They are applied by preparing a
// copy of the recording, whose progress is shown here; while it runs the switches change nothing.
// Made for one clip; `actualiser` shows the clip's current values without replacing any control,
// and the progress is followed on its own.
class SectionEffetsClic : public QWidget {
  Q_OBJECT

 public:
  SectionEffetsClic(ControleurMontage& controleur, const Element& element, QWidget* parent = nullptr);

  void actualiser(const Element& element);

  Groupe* groupe() const { return _groupe; }
  Hint* indisponible() const { return _indisponible; }
  Ligne* ligneAnneaux() const { return _ligneAnneaux; }
  Interrupteur* anneaux() const { return _anneaux; }
  Ligne* ligneSuivre() const { return _ligneSuivre; }
  Interrupteur* suivre() const { return _suivre; }
  Hint* copie() const { return _copie; }
  QWidget* progression() const { return _progression; }
  BarreProgression* barre() const { return _barre; }
  Hint* preparation() const { return _preparation; }

 private:
  void _basculer(std::optional<bool> anneaux, std::optional<bool> suivre);
  void _montrerProgression();

  ControleurMontage& _c;
  QString _id;
  bool _enregistrement = false;
  Groupe* _groupe;
  Hint* _indisponible;
  Ligne* _ligneAnneaux;
  Interrupteur* _anneaux;
  Ligne* _ligneSuivre;
  Interrupteur* _suivre;
  Interrupteur* _demande = nullptr;  // the switch whose change is being prepared
  bool _voulu = false;               // and the value asked of it
  Hint* _copie;
  QWidget* _progression;
  BarreProgression* _barre;
  Hint* _preparation;
};
