#pragma once

#include <app/editeur/modele/element.h>

#include <QWidget>

class BoutonAction;
class ControleurMontage;
class Curseur;
class Groupe;
class Hint;
class Ligne;
class Interrupteur;

// The sound of a video or audio clip: volume, mute, loop and the detaching of a video's sound.
// Made for one clip; `actualiser` shows the clip's current values, hiding what does not apply,
// without replacing any control.
class SectionSon : public QWidget {
  Q_OBJECT

 public:
  SectionSon(ControleurMontage& controleur, const Element& element, QWidget* parent = nullptr);

  void actualiser(const Element& element);

  Groupe* groupe() const { return _groupe; }
  Hint* sansSon() const { return _sansSon; }
  Hint* detache() const { return _detache; }
  Curseur* volume() const { return _volume; }
  Interrupteur* muet() const { return _muet; }
  Ligne* ligneBoucle() const { return _ligneBoucle; }
  Interrupteur* boucle() const { return _boucle; }
  Hint* amplification() const { return _amplification; }
  BoutonAction* detacher() const { return _detacher; }

 private:
  ControleurMontage& _c;
  QString _id;
  Groupe* _groupe;
  Hint* _sansSon;
  Hint* _detache;
  Curseur* _volume;
  Ligne* _ligneMuet;
  Interrupteur* _muet;
  Ligne* _ligneBoucle;
  Interrupteur* _boucle;
  Hint* _amplification;
  QWidget* _espace;
  BoutonAction* _detacher;
};
