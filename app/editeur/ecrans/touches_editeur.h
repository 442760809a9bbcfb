#pragma once

#include <optional>

class QKeyEvent;

// What the editor's keyboard shortcuts act on: the open project's controller, the playback and the
// screen. The screen gives its own; tests give a fake.
class CommandesClavier {
 public:
  virtual ~CommandesClavier() = default;
  virtual bool saisieActive() const = 0;  // the focus is inside a text input
  virtual double tete() const = 0;
  virtual double duree() const = 0;
  virtual double pasImage() const = 0;
  virtual void basculerLecture() = 0;
  virtual void pause() = 0;
  virtual void deplacerTete(double secondes) = 0;
  virtual void diviser() = 0;
  virtual void supprimer() = 0;
  virtual void annuler() = 0;
  virtual void retablir() = 0;
  virtual void dupliquer() = 0;
  virtual void enregistrer() = 0;
  virtual bool pleinEcran() const = 0;
  virtual void basculerPleinEcran(std::optional<bool> valeur) = 0;
  virtual void deselectionner() = 0;
};

// Runs the shortcut of a key press or repeat; answers whether it was one. Repeats of Space and of
// Ctrl+S do nothing, so that a held key neither flickers playback nor piles saves up.
bool traiterTouche(const QKeyEvent& touche, CommandesClavier& commandes);
