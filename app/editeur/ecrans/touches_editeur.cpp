/*
 * Turns a key press into calls on CommandesClavier, choosing by key code, then by modifiers and
 * auto-repeat. It keeps no state of its own: playhead, full screen and typing are asked of the
 * interface at each press.
 */
#include "touches_editeur.h"

#include <QKeyEvent>

bool traiterTouche(const QKeyEvent& touche, CommandesClavier& c) {
  if (touche.type() != QEvent::KeyPress) return false;
  if (c.saisieActive()) return false;
  const bool repetition = touche.isAutoRepeat();
  const Qt::KeyboardModifiers mods = touche.modifiers();
  // Ctrl and Meta count alike.
  const bool commande = mods & (Qt::ControlModifier | Qt::MetaModifier);
  const bool maj = mods & Qt::ShiftModifier;
  switch (touche.key()) {
    case Qt::Key_Space:
      // A repeat is still answered as handled, though it does nothing.
      if (!repetition) c.basculerLecture();
      return true;
    case Qt::Key_Left:
      c.pause();
      // The target may fall below 0 or past the end; keeping it in range is left to deplacerTete.
      c.deplacerTete(c.tete() - (maj ? 1.0 : c.pasImage()));
      return true;
    case Qt::Key_Right:
      c.pause();
      c.deplacerTete(c.tete() + (maj ? 1.0 : c.pasImage()));
      return true;
    case Qt::Key_Home:
      c.pause();
      c.deplacerTete(0);
      return true;
    case Qt::Key_End:
      c.pause();
      c.deplacerTete(c.duree());
      return true;
    case Qt::Key_S:
      if (commande) {
        if (!repetition) c.enregistrer();
      } else {
        // Unlike saving, splitting also runs on repeats.
        c.diviser();
      }
      return true;
    case Qt::Key_B:
      if (!commande) return false;
      c.diviser();
      return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      c.supprimer();
      return true;
    case Qt::Key_Z:
      if (!commande) return false;
      if (maj) c.retablir();
      else c.annuler();
      return true;
    case Qt::Key_Y:
      if (!commande) return false;
      c.retablir();
      return true;
    case Qt::Key_D:
      if (!commande) return false;
      c.dupliquer();
      return true;
    case Qt::Key_F:
      if (commande) return false;
      c.basculerPleinEcran(std::nullopt);
      return true;
    case Qt::Key_Escape:
      // Full screen goes first, so the selection survives that Escape.
      if (c.pleinEcran()) c.basculerPleinEcran(false);
      else c.deselectionner();
      return true;
    default:
      return false;
  }
}
