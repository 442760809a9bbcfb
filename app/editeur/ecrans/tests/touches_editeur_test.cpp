/*
 * Checks the editor's keyboard shortcuts by feeding built QKeyEvents to traiterTouche and reading
 * back what it asked of FauxCommandes. The fake holds the state that the shortcuts consult, such
 * as the playhead or full screen, and logs the commands in order. The tests compare the returned
 * boolean, the log or the playhead. No window or event loop takes part, since the events are
 * passed straight to the function.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QStringList>

#include <app/editeur/ecrans/touches_editeur.h>

namespace {

// Records what the shortcuts asked for.
class FauxCommandes : public CommandesClavier {
 public:
  // Starting state of the fake: the playhead is at 1 s in a project of 10 s, with no text input
  // and no full screen. Expected positions in the table are worked out from these values.
  bool saisie = false;
  double t = 1.0;
  double d = 10.0;
  bool plein = false;
  QStringList appels;

  bool saisieActive() const override { return saisie; }
  double tete() const override { return t; }
  double duree() const override { return d; }
  // One frame is 1/30 s, about 0.0333, so a step from 1.0 gives 0.9667 or 1.0333.
  double pasImage() const override { return 1.0 / 30; }
  void basculerLecture() override { appels << "basculer"; }
  void pause() override { appels << "pause"; }
  void deplacerTete(double s) override {
    // The bounds are kept here, not in traiterTouche, which may ask for a position outside 0 to d.
    // The log shows the position after clamping.
    t = std::clamp(s, 0.0, d);
    appels << QStringLiteral("tete %1").arg(t, 0, 'f', 4);
  }
  void diviser() override { appels << "diviser"; }
  void supprimer() override { appels << "supprimer"; }
  void annuler() override { appels << "annuler"; }
  void retablir() override { appels << "retablir"; }
  void dupliquer() override { appels << "dupliquer"; }
  void enregistrer() override { appels << "enregistrer"; }
  bool pleinEcran() const override { return plein; }
  void basculerPleinEcran(std::optional<bool> v) override {
    plein = v.value_or(!plein);
    // Logs the request and not the resulting state: no value is a toggle, while true or false asks
    // for a given state.
    appels << (v ? (*v ? "plein oui" : "plein non") : "plein bascule");
  }
  void deselectionner() override { appels << "deselectionner"; }
};

QKeyEvent touche(int code, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repetition = false,
                 QEvent::Type type = QEvent::KeyPress) {
  // The text is left empty because the shortcuts go by key code and modifiers.
  return QKeyEvent(type, code, mods, QString(), repetition);
}

TEST(TraiterTouche, TableDesRaccourcis) {
  const struct {
    const char* cas;
    int code;
    Qt::KeyboardModifiers mods;
    bool repetition;
    // A key can be handled and yet log nothing: a repeated Space or Ctrl+S answers true with an
    // empty list. A key that is no shortcut answers false.
    bool traitee;
    QStringList appels;
  } cas[] = {
      {"espace", Qt::Key_Space, Qt::NoModifier, false, true, {"basculer"}},
      {"espace répétée", Qt::Key_Space, Qt::NoModifier, true, true, {}},
      {"gauche : une image", Qt::Key_Left, Qt::NoModifier, false, true, {"pause", "tete 0.9667"}},
      {"droite : une image", Qt::Key_Right, Qt::NoModifier, false, true, {"pause", "tete 1.0333"}},
      {"droite répétée avance encore", Qt::Key_Right, Qt::NoModifier, true, true, {"pause", "tete 1.0333"}},
      {"maj+droite : une seconde", Qt::Key_Right, Qt::ShiftModifier, false, true, {"pause", "tete 2.0000"}},
      {"maj+gauche borné à 0", Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier, false, true, {"pause", "tete 0.0000"}},
      {"début", Qt::Key_Home, Qt::NoModifier, false, true, {"pause", "tete 0.0000"}},
      {"fin", Qt::Key_End, Qt::NoModifier, false, true, {"pause", "tete 10.0000"}},
      {"s divise", Qt::Key_S, Qt::NoModifier, false, true, {"diviser"}},
      {"maj+s divise", Qt::Key_S, Qt::ShiftModifier, false, true, {"diviser"}},
      {"ctrl+b divise", Qt::Key_B, Qt::ControlModifier, false, true, {"diviser"}},
      {"b seul : rien", Qt::Key_B, Qt::NoModifier, false, false, {}},
      {"suppr", Qt::Key_Delete, Qt::NoModifier, false, true, {"supprimer"}},
      {"retour arrière", Qt::Key_Backspace, Qt::NoModifier, false, true, {"supprimer"}},
      {"ctrl+z", Qt::Key_Z, Qt::ControlModifier, false, true, {"annuler"}},
      {"méta+z", Qt::Key_Z, Qt::MetaModifier, false, true, {"annuler"}},
      {"ctrl+maj+z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, false, true, {"retablir"}},
      {"ctrl+y", Qt::Key_Y, Qt::ControlModifier, false, true, {"retablir"}},
      {"ctrl+d", Qt::Key_D, Qt::ControlModifier, false, true, {"dupliquer"}},
      {"ctrl+s", Qt::Key_S, Qt::ControlModifier, false, true, {"enregistrer"}},
      {"ctrl+s répété : une seule sauvegarde", Qt::Key_S, Qt::ControlModifier, true, true, {}},
      {"f", Qt::Key_F, Qt::NoModifier, false, true, {"plein bascule"}},
      {"ctrl+f : rien", Qt::Key_F, Qt::ControlModifier, false, false, {}},
      {"échap sans plein écran", Qt::Key_Escape, Qt::NoModifier, false, true, {"deselectionner"}},
      {"autre touche", Qt::Key_Q, Qt::NoModifier, false, false, {}},
  };
  for (const auto& c : cas) {
    // A new fake for each row keeps the playhead at 1.0 and the log empty at the start.
    FauxCommandes f;
    const QKeyEvent e = touche(c.code, c.mods, c.repetition);
    EXPECT_EQ(traiterTouche(e, f), c.traitee) << c.cas;
    EXPECT_EQ(f.appels, c.appels) << c.cas;
  }
}

TEST(TraiterTouche, RienPendantUneSaisieNiAuRelachement) {
  FauxCommandes f;
  // With a text input active even Delete and Escape must be left to the field.
  f.saisie = true;
  for (int code : {Qt::Key_Space, Qt::Key_S, Qt::Key_Delete, Qt::Key_Left, Qt::Key_Escape}) {
    EXPECT_FALSE(traiterTouche(touche(code), f)) << code;
  }
  // Typing is switched off again, so that the refusal below can come only from the event being a
  // release.
  f.saisie = false;
  EXPECT_FALSE(traiterTouche(touche(Qt::Key_Space, Qt::NoModifier, false, QEvent::KeyRelease), f));
  // The same fake served both parts, so one look at the log covers them.
  EXPECT_TRUE(f.appels.isEmpty());
}

TEST(TraiterTouche, EspaceTenueBasculeUneFois) {
  FauxCommandes f;
  traiterTouche(touche(Qt::Key_Space), f);
  // Five auto-repeats after the first press stand for a held key; only the press may toggle
  // playback.
  for (int i = 0; i < 5; ++i) traiterTouche(touche(Qt::Key_Space, Qt::NoModifier, true), f);
  EXPECT_EQ(f.appels, QStringList{"basculer"});
}

TEST(TraiterTouche, EchapDeuxFois) {
  FauxCommandes f;
  // The first Escape leaves full screen, which the fake records in plein, so the second one
  // reaches the deselection.
  f.plein = true;
  traiterTouche(touche(Qt::Key_Escape), f);
  EXPECT_EQ(f.appels, QStringList{"plein non"});
  traiterTouche(touche(Qt::Key_Escape), f);
  EXPECT_EQ(f.appels, (QStringList{"plein non", "deselectionner"}));
}

TEST(TraiterTouche, DroiteBorneeALaFin) {
  FauxCommandes f;
  // One frame further would be 10.0233, past the end, so the playhead stops at 10.0. The
  // one-second step then starts from the end and must not move it.
  f.t = 9.99;
  traiterTouche(touche(Qt::Key_Right), f);
  EXPECT_DOUBLE_EQ(f.t, 10.0);
  traiterTouche(touche(Qt::Key_Right, Qt::ShiftModifier), f);
  EXPECT_DOUBLE_EQ(f.t, 10.0);
}

}  // namespace
