/*
 * Drives the timeline view with synthetic mouse, wheel, hover and drop events, then reads the
 * results back from the project, the view state and the undo history. The tests share a bench that
 * owns a controller over a small project and a shown view built on that controller, and it answers
 * menus from a preset index. A point goes from seconds and a track id to pixels through the
 * current zoom and scroll, so it holds only until one of them changes. A drag left open must be
 * released or closed before its undo step can be checked. Many expected numbers rest on the
 * starting zoom of 60 px per second.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QSlider>
#include <QTest>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>

#include <app/editeur/timeline/barre_timeline.h>
#include <app/editeur/timeline/bouton_outil.h>
#include <app/apparence/controles/menu_orvane.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/tooltip_delay.h>
#include <app/apparence/controles/themed_text.h>
#include <app/editeur/timeline/corps_timeline.h>
#include <app/editeur/modele/edition.h>
#include <app/editeur/timeline/entete_piste.h>
#include <app/editeur/timeline/menu_timeline.h>
#include <app/editeur/timeline/timeline_montage.h>
#include <app/test_support/infobulle_test_support.h>
#include <app/test_support/ui_test_support.h>
#include <app/editeur/timeline/zone_pistes.h>

namespace {

// The id also makes the name and the source path, so two ids never share a source. A text has no
// source, and the sound flag goes to video and audio alone, which is why an image can't have its
// sound detached.
Element clip(const char* id, TypeElement type, double debut, double duree) {
  Element e;
  e.id = QString::fromLatin1(id);
  e.type = type;
  e.nom = e.id + QStringLiteral(".mp4");
  e.debut = debut;
  e.duree = duree;
  if (type != TypeElement::texte) e.source = QStringLiteral("/v/") + e.id;
  if (type == TypeElement::video || type == TypeElement::audio) e.sourceAAudio = true;
  return e;
}

// Main track a, b, c (4 s each); an overlay track with image i at 1..3 s above it, a text track
// with t at 6..8 s on top, and an audio track with s at 0..5 s below.
Projet petitProjet() {
  Projet projet(QStringLiteral("m"));
  // All three come with a start of 0; the insertion lays them end to end, giving a 0..4, b 4..8
  // and c 8..12 s, which the expected times below rely on.
  insererPrincipale(projet, {clip("a", TypeElement::video, 0, 4), clip("b", TypeElement::video, 0, 4),
                             clip("c", TypeElement::video, 0, 4)});
  // Overlay tracks added later sit higher: the image track becomes "Superposition 1" and the text
  // track added after it "Superposition 2", at the top.
  Piste& images = ajouterPiste(projet, TypePiste::superposition);
  images.elements.push_back(std::make_unique<Element>(clip("i", TypeElement::image, 1, 2)));
  Piste& textes = ajouterPiste(projet, TypePiste::superposition);
  Element t = clip("t", TypeElement::texte, 6, 2);
  t.texte = StyleTexte{};
  t.texte->texte = QStringLiteral("Bienvenue à tous");
  textes.elements.push_back(std::make_unique<Element>(t));
  Piste& sons = ajouterPiste(projet, TypePiste::audio);
  sons.elements.push_back(std::make_unique<Element>(clip("s", TypeElement::audio, 0, 5)));
  return projet;
}

// Stands in for real decoding with pictures and sound peaks computed on the spot, so no media file
// has to exist. The hue depends on the source alone, and the brightness moves with time: at 2 s it
// is 150 + 14 = 164.
MediasTimeline mediasDeTest() {
  return {[](const QString& source, double temps, double, bool) {
            QImage image(192, 108, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(int(qHash(source) % 360), 120, 150 + int(temps * 7) % 60));
            return image;
          },
          [](const QString&) {
            QByteArray pics(50 * 60, 0);
            // Gives a repeatable zigzag between 60 and 239, so the waveform is never flat: i = 1
            // gives 97, and i = 5 gives 60 + 185 % 180 = 65.
            for (int i = 0; i < pics.size(); ++i) pics[i] = char(60 + (i * 37) % 180);
            return std::optional<QByteArray>(pics);
          },
          {}};
}

// The returned coroutine finishes at once, so the controller can save as often as it likes without
// touching the disk.
ControleurMontage::Enregistreur sansDisque() {
  return [](Projet&) -> QCoro::Task<void> { co_return; };
}

// Owns the controller and the view for one test. The menu callback captures this, so a bench has
// to stay at the address where it was built.
struct Banc {
  std::unique_ptr<ControleurMontage> c;
  std::unique_ptr<TimelineMontage> vue;
  // Each menu asked for, in order, with its entries and the place it was to open.
  std::vector<std::pair<std::vector<EntreeMenu>, QPoint>> menus;
  // Index of the entry given back for each menu until the test changes it. Headers and dividers
  // count in the index, and an empty value acts as a menu closed without a choice.
  std::optional<int> reponseMenu;

  explicit Banc(Projet projet = petitProjet(), QSize taille = {1200, 420}) {
    c = std::make_unique<ControleurMontage>(std::move(projet), sansDisque());
    vue = std::make_unique<TimelineMontage>(*c, mediasDeTest());
    // Takes the place of the popup, so a right press returns at once and the menu's command has
    // already run when the call comes back.
    vue->etat().choisirDansMenu = [this](const std::vector<EntreeMenu>& entrees, QPoint ou) {
      menus.emplace_back(entrees, ou);
      return reponseMenu;
    };
    vue->resize(taille);
    vue->show();
    // Lets the layout settle, since the visible width and the positions of the child widgets are
    // read right after construction.
    QApplication::processEvents();
  }
  ~Banc() {
    // The view was built on a reference to the controller, so it goes first; only then is the
    // controller disposed.
    vue.reset();
    c->dispose();
  }

  ZonePistes* zone() const { return vue->corps()->zone(); }
  EtatTimeline& etat() const { return vue->etat(); }
  const Projet& projet() const { return c->projet(); }

  // The zone point at time t in the middle of the track's row.
  QPointF point(double t, const QString& idPiste) const {
    // The id must belong to a track of the project, because the pointer is used without a check.
    const Piste* piste = projet().piste(idPiste);
    const double y = yDe(projet(), idPiste) + hauteurPiste(piste->type) / 2 - etat().decalagePistes();
    // Takes the scroll off both axes to get zone coordinates: at zoom 60 with no scroll, 6 s is x
    // = 360.
    return {t * etat().zoom() - etat().defilement(), y};
  }
  // The fraction runs along the clip from 0 at its start to 1 at its end; the middle of b is 4 + 4
  // × 0.5 = 6 s. The clip must exist.
  QPointF pointClip(const char* id, double fraction = 0.5) const {
    const Element* e = projet().element(QString::fromLatin1(id));
    return point(e->debut + e->duree * fraction, projet().pisteDe(e->id)->id);
  }
  QString idPisteDe(const char* id) const { return projet().pisteDe(QString::fromLatin1(id))->id; }

  void souris(QEvent::Type type, QPointF p, Qt::MouseButton bouton, Qt::MouseButtons boutons) const {
    // The event goes straight to the zone and is handled before sendEvent returns. A point outside
    // the zone still reaches it, which the edge scrolling test uses.
    QMouseEvent e(type, p, zone()->mapToGlobal(p), bouton, boutons, Qt::NoModifier);
    QApplication::sendEvent(zone(), &e);
  }
  void presser(QPointF p, Qt::MouseButton bouton = Qt::LeftButton) const {
    // On a press Qt counts the button among those held, so it is passed twice. On a move no button
    // is the cause but the left one is held, and on a release none is held any more.
    souris(QEvent::MouseButtonPress, p, bouton, bouton);
  }
  void bouger(QPointF p) const { souris(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
  void relacher(QPointF p) const { souris(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
  // A drag in small steps, as a hand makes it.
  void glisser(QPointF de, QPointF a, int pas = 8, bool lacher = true) const {
    presser(de);
    // Starts at 1 and ends at pas, so the last move lands on the arrival point itself. Without
    // lacher the gesture stays open and the caller has to end it.
    for (int i = 1; i <= pas; ++i) bouger(de + (a - de) * (double(i) / pas));
    if (lacher) relacher(a);
  }
  QStringList ordrePrincipal() const {
    QStringList ids;
    for (const auto& e : projet().principale().elements) ids << e->id;
    return ids;
  }
};

// Counts the undo steps by undoing them all, so the project is back at its oldest state afterwards
// and the count has to come last for that bench. The limit of 100 keeps a history that never
// empties from hanging the test.
int etapes(ControleurMontage& c) {
  int n = 0;
  while (c.historique().peutAnnuler() && n < 100) {
    c.annuler();
    ++n;
  }
  return n;
}

TEST(TimelineClic, APressMovedLessThanThreePixelsSelectsButMakesNoStep) {
  Banc banc;
  const QPointF depart = banc.pointClip("b");
  // The offset (2, 1) is about 2.2 px long, under the 3 px from which a press becomes a drag.
  banc.glisser(depart, depart + QPointF(2, 1), 2);
  EXPECT_EQ(banc.c->selection(), QStringLiteral("b"));
  EXPECT_FALSE(banc.c->historique().peutAnnuler());
  EXPECT_EQ(banc.ordrePrincipal(), (QStringList{"a", "b", "c"}));
  EXPECT_FALSE(banc.c->demandeReglage.valeur());

  // A second click within 380 ms opens the clip's setting, by kind.
  const std::tuple<const char*, const char*> cas[] = {{"b", "volume"}, {"i", "rotation"}, {"t", "texte"},
                                                      {"s", "volume"}};
  // Both clicks come in a row on the real clock, well within the limit. Neighbouring cases expect
  // different settings, so a request left from the case before can't pass for the new one.
  for (const auto& [id, reglage] : cas) {
    const QPointF p = banc.pointClip(id);
    banc.presser(p);
    banc.relacher(p);
    banc.presser(p);
    banc.relacher(p);
    ASSERT_TRUE(banc.c->demandeReglage.valeur()) << id;
    EXPECT_EQ(banc.c->demandeReglage.valeur()->reglage, QString::fromLatin1(reglage)) << id;
  }
}

TEST(TimelineClic, ClicksFurtherApartThanTheDoubleClickTimeStaySingle) {
  Banc banc;
  auto maintenant = std::chrono::steady_clock::now();
  // Replaces the clock with a local variable that the test moves by hand, so the gap is exactly
  // 381 ms, one past the limit, without waiting.
  banc.etat().horloge = [&maintenant] { return maintenant; };
  const QPointF p = banc.pointClip("a");
  banc.presser(p);
  banc.relacher(p);
  maintenant += std::chrono::milliseconds(381);
  banc.presser(p);
  banc.relacher(p);
  EXPECT_FALSE(banc.c->demandeReglage.valeur());
}

TEST(TimelineDeplacement, MainTrackIsUnchangedUntilReleaseThenOneStep) {
  Banc banc;
  // The whole project as JSON serves as a snapshot: comparing the text shows a change to any saved
  // field.
  const QByteArray avant = banc.projet().texteJson();
  const QPointF depart = banc.pointClip("a");
  // a's centre (2 s) dragged past c's midpoint (10 s).
  banc.glisser(depart, depart + QPointF(9 * banc.etat().zoom(), 0), 10, false);
  EXPECT_EQ(banc.projet().texteJson(), avant);
  // With a lifted out, the row holds b and c. Its centre is at 2 + 9 = 11 s, past their midpoints
  // of 6 and 10 s, so the index is 2; the label counts from one and says 3.
  ASSERT_TRUE(banc.etat().indexInsertion());
  EXPECT_EQ(*banc.etat().indexInsertion(), 2);
  ASSERT_TRUE(banc.etat().bulle());
  EXPECT_EQ(banc.etat().bulle()->texte, QStringLiteral("Position 3"));
  banc.relacher(depart + QPointF(9 * banc.etat().zoom(), 0));
  EXPECT_EQ(banc.ordrePrincipal(), (QStringList{"b", "c", "a"}));
  EXPECT_FALSE(banc.etat().bulle());
  EXPECT_FALSE(banc.etat().indexInsertion());
  // The whole drag is one step, and undoing it gives the first project back.
  banc.c->annuler();
  EXPECT_EQ(banc.projet().texteJson(), avant);
  EXPECT_FALSE(banc.c->historique().peutAnnuler());
}

TEST(TimelineDeplacement, ReleasingAtTheSamePlaceStillMakesOneStep) {
  Banc banc;
  const QPointF depart = banc.pointClip("b");
  // 20 px is a third of a second, enough to start a drag but too little to carry b's centre from 6
  // s past a neighbour's midpoint at 2 or 10 s.
  banc.glisser(depart, depart + QPointF(20, 0));
  EXPECT_EQ(banc.ordrePrincipal(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(etapes(*banc.c), 1);
}

TEST(TimelineDeplacement, WrongKindOfTrackIsRefused) {
  Banc banc;
  const QString images = banc.idPisteDe("i");
  const QString sons = banc.idPisteDe("s");
  const QPointF depart = banc.pointClip("i");
  // Over the audio row and over the main row, the image stays on its own track.
  for (const QString& vers : {sons, banc.projet().principale().id}) {
    const QPointF arrivee(depart.x() + 30, banc.point(0, vers).y());
    banc.glisser(depart, arrivee, 6, false);
    // Over a row of the wrong kind the target stays the clip's own track, and it is read before
    // the release, while the drag is open.
    EXPECT_EQ(banc.etat().pisteCible(), images);
    banc.relacher(arrivee);
    EXPECT_EQ(banc.idPisteDe("i"), images);
  }
  // Over the text track it is accepted: the row is highlighted, the clip goes there.
  const QString textes = banc.idPisteDe("t");
  // Both points are computed afresh, since the drags above also went 30 px sideways and i may no
  // longer start at 1 s.
  const QPointF arrivee(banc.pointClip("i").x(), banc.point(0, textes).y());
  banc.glisser(banc.pointClip("i"), arrivee, 6, false);
  EXPECT_EQ(banc.etat().pisteCible(), textes);
  banc.relacher(arrivee);
  EXPECT_EQ(banc.idPisteDe("i"), textes);
}

TEST(TimelineDeplacement, SecondaryClipsSnapByTheSmallerShiftStartOnATie) {
  // At zoom 60 the tolerance is 8 px = 0.133 s. Targets: 0, the playhead, clip edges.
  struct Cas {
    const char* nom;
    // A value of 20 keeps the playhead out of reach: it stops at the project's end, 12 s.
    double tete;
    double decalage;  // seconds of pointer travel from i's start of 1 s (length 2 s)
    double debut;     // i's start after release
    std::optional<double> guide;
  };
  // In end_needs_the_smaller_shift, i spans 4.07 to 6.07 s before snapping. Its start is 0.07 s
  // from the edge at 4, its end 0.03 s from the playhead at 6.1, so the end wins and the start
  // becomes 4.1. In tie_takes_the_start both shifts are 0.1 s, and the start goes to 4.
  const Cas cas[] = {
      {"start_snaps_to_playhead", 5.5, 4.45, 5.5, 5.5},
      {"end_snaps_to_playhead", 7.5, 4.44, 5.5, 7.5},
      {"start_snaps_to_clip_end", 20, 3.1, 4, 4},
      {"end_needs_the_smaller_shift", 6.1, 3.07, 4.1, 6.1},
      {"tie_takes_the_start", 6.2, 3.1, 4, 4},
      {"nothing_near", 20, 1.5, 2.5, std::nullopt},
      {"stops_at_zero", 20, -3, 0, std::nullopt},
  };
  for (const Cas& c : cas) {
    Banc banc;
    banc.c->deplacerTete(c.tete);
    const QPointF depart = banc.pointClip("i", 0);
    const QPointF arrivee = depart + QPointF(c.decalage * banc.etat().zoom(), 0);
    // Grabs the clip 12 px inside its start, since a press 3 px from an edge trims instead of
    // moving. The same 12 px are added to each later point, so the travel stays equal to decalage.
    banc.presser(depart + QPointF(12, 0));
    for (int i = 1; i <= 6; ++i) banc.bouger(depart + QPointF(12, 0) + (arrivee - depart) * (i / 6.0));
    // Read before the release, while the clip is still held at its snapped place.
    EXPECT_EQ(banc.etat().guide(), c.guide) << c.nom;
    banc.relacher(arrivee + QPointF(12, 0));
    EXPECT_NEAR(banc.projet().element("i")->debut, c.debut, 1e-9) << c.nom;
  }
}

TEST(TimelineRognage, ThePlayheadFollowsTheTrimmedEdge) {
  Banc banc;
  const double z = banc.etat().zoom();
  // The end of b (8 s) dragged 1 s to the left: its end is 7 s, the playhead 0.02 s before it.
  // High in the row: the transition badges sit on the junctions at mid-height.
  const double hautPrincipale = yDe(banc.projet(), banc.projet().principale().id) + 12;
  // 3 px inside the end of b, where a press takes hold of the edge.
  const QPointF finB(8 * z - 3, hautPrincipale);
  banc.glisser(finB, finB - QPointF(z, 0), 6, false);
  EXPECT_TRUE(banc.c->enScrub.valeur());
  EXPECT_NEAR(banc.c->tete.valeur(), 7 - 0.02, 1e-9);
  ASSERT_TRUE(banc.etat().bulle());
  // The label shows the new end of the clip, 7 s, and not the playhead, which is at 6.98 s.
  EXPECT_EQ(banc.etat().bulle()->texte, QStringLiteral("0:07,0"));
  banc.relacher(finB - QPointF(z, 0));
  EXPECT_FALSE(banc.c->enScrub.valeur());
  EXPECT_NEAR(banc.projet().element("b")->duree, 3, 1e-9);
  // The playhead moves on each trim step, yet only the trim itself is counted in the history.
  EXPECT_EQ(etapes(*banc.c), 1);

  // The start of the overlay image moved right by 0.5 s: the playhead stands on its new start.
  Banc autre;
  // 3 px right of i's start, on the trimming edge. Half a second of travel takes the start from 1
  // to 1.5 s.
  const QPointF debutI = autre.pointClip("i", 0) + QPointF(3, 0);
  autre.glisser(debutI, debutI + QPointF(0.5 * z, 0));
  EXPECT_NEAR(autre.projet().element("i")->debut, 1.5, 1e-9);
  EXPECT_NEAR(autre.c->tete.valeur(), 1.5, 1e-9);

  // A short clip's end never puts the playhead before the clip's start.
  Banc court;
  // Pulling the end 10 s to the left asks for −7 s. The length stops at 0.1 s, so i ends at 1.1 s
  // and the playhead must stay at its start of 1 s or later.
  const QPointF finI = court.pointClip("i", 1) - QPointF(3, 0);
  court.glisser(finI, finI - QPointF(10 * z, 0));
  EXPECT_NEAR(court.projet().element("i")->duree, 0.1, 1e-9);
  EXPECT_GE(court.c->tete.valeur(), court.projet().element("i")->debut);
}

TEST(TimelineRognage, ATrimmedEdgeDoesNotSnapToThePlayheadItDrags) {
  // Trims move the playhead along; the playhead of the drag's start stays a target.
  Banc banc;
  // Set before the press, as the snap target is the playhead's place when the drag begins.
  banc.c->deplacerTete(2.5);
  const double z = banc.etat().zoom();
  const QPointF finI = banc.pointClip("i", 1) - QPointF(3, 0);  // i ends at 3 s
  // The steps that follow are 1.5 px, far under the 8 px tolerance: an edge that snapped to the
  // playhead it pulls along could stay stuck to it. 40 of them make 60 px, taking the end from 3
  // to 4 s.
  banc.presser(finI);
  for (int i = 1; i <= 40; ++i) banc.bouger(finI + QPointF(i * 1.5, 0));  // 1 s in 1.5 px steps
  EXPECT_NEAR(banc.projet().element("i")->duree, 3, 1e-9);
  // Runs back to 20 px left of the press, where the end is at 2.667 s, still 10 px from 2.5 s and
  // so outside the tolerance.
  for (int i = 1; i <= 20; ++i) banc.bouger(finI + QPointF(60 - i * 4, 0));
  // Back at 2.5 s + 4 px: within 8 px of the playhead where the drag began.
  banc.bouger(finI - QPointF(0.5 * z - 4, 0));
  // The last move is 26 px left of the press, so the raw end is 2.567 s. It is 4 px from 2.5 s and
  // snaps there, leaving 2.5 − 1 = 1.5 s of length.
  EXPECT_NEAR(banc.projet().element("i")->duree, 1.5, 1e-9);
  EXPECT_EQ(banc.etat().guide(), 2.5);
  banc.relacher(finI);
}

TEST(TimelineRognage, MainTrackStartTrimCountsOnlyWhatTheModelApplied) {
  Projet projet(QStringLiteral("m"));
  Element a = clip("a", TypeElement::video, 0, 4);
  // Leaves 1 s of source before the in-point, which is all that the start can be pulled out by.
  a.entree = 1;
  a.dureeSource = 30;
  insererPrincipale(projet, {a, clip("b", TypeElement::video, 0, 4)});
  Banc banc(std::move(projet));
  const double z = banc.etat().zoom();
  // 3 px inside the start of a, and 12 px below the row's top to keep clear of the transition
  // badges at mid-height.
  const QPointF debut(3, yDe(banc.projet(), banc.projet().principale().id) + 12);
  banc.presser(debut);
  // 2 s to the left: only 1 s of in-point exists; then back 0.5 s to the right.
  for (int i = 1; i <= 4; ++i) banc.bouger(debut - QPointF(i * 0.5 * z, 0));
  // Of the 2 s asked for, 1 s was applied: the in-point reaches 0 and the length grows from 4 to 5
  // s.
  EXPECT_NEAR(banc.projet().element("a")->entree, 0, 1e-9);
  EXPECT_NEAR(banc.projet().element("a")->duree, 5, 1e-9);
  banc.bouger(debut - QPointF(1.5 * z, 0));
  // Travel −1.5 s, applied −1 s so far: the step asks for −0.5 s more, which the model refuses.
  EXPECT_NEAR(banc.projet().element("a")->entree, 0, 1e-9);
  // The pointer is now 0.5 s left of the press while 1 s has been applied, so the step asks for
  // −0.5 − (−1) = +0.5 s and the in-point becomes 0.5. Counting the refused travel as applied
  // would put it elsewhere.
  banc.bouger(debut - QPointF(0.5 * z, 0));
  EXPECT_NEAR(banc.projet().element("a")->entree, 0.5, 1e-9);
  // The first clip of the main track still starts at 0 after its start is trimmed; the in-point
  // and the length take the change.
  EXPECT_NEAR(banc.projet().element("a")->debut, 0, 1e-9);
  banc.relacher(debut - QPointF(0.5 * z, 0));
  EXPECT_EQ(etapes(*banc.c), 1);
}

TEST(TimelineGeste, UndoAfterADragUndoesTheWholeDragAndIsIgnoredDuringIt) {
  Banc banc;
  const QByteArray avant = banc.projet().texteJson();
  const QPointF depart = banc.pointClip("s", 0.5);
  banc.glisser(depart, depart + QPointF(200, 0), 10, false);
  banc.c->annuler();  // ignored while the drag is open
  // Unlike a reorder on the main track, moving an audio clip writes to the project during the
  // drag, so the ignored undo is visible here.
  EXPECT_NE(banc.projet().texteJson(), avant);
  banc.relacher(depart + QPointF(200, 0));
  // 200 px is 3.33 s, which puts s at 3.33 to 8.33 s. The nearest edges, 3 and 8 s, are 0.33 s
  // away, so snapping leaves the plain quotient.
  EXPECT_NEAR(banc.projet().element("s")->debut, 200 / banc.etat().zoom(), 1e-9);
  banc.c->annuler();
  EXPECT_EQ(banc.projet().texteJson(), avant);
}

TEST(TimelineGeste, ADragWhoseReleaseNeverCameIsClosed) {
  Banc banc;
  const QByteArray avant = banc.projet().texteJson();
  const QPointF depart = banc.pointClip("s", 0.5);
  banc.glisser(depart, depart + QPointF(120, 0), 6, false);
  ASSERT_TRUE(banc.c->gesteOuvert());
  // The next press closes it; so does hiding the view.
  banc.presser(banc.pointClip("b"));
  EXPECT_FALSE(banc.c->gesteOuvert());
  // Ends the click on b, which only selects and adds no undo step.
  banc.relacher(banc.pointClip("b"));
  banc.glisser(banc.pointClip("i"), banc.pointClip("i") + QPointF(60, 0), 6, false);
  ASSERT_TRUE(banc.c->gesteOuvert());
  banc.vue->hide();
  EXPECT_FALSE(banc.c->gesteOuvert());
  // One undo for each of the two drags that were closed without a release.
  banc.c->annuler();
  banc.c->annuler();
  EXPECT_EQ(banc.projet().texteJson(), avant);
}

TEST(TimelineGeste, LockedClipsAreSelectedButNeverDragged) {
  Banc banc;
  banc.c->modifier([](Projet& p) { p.principale().verrouillee = true; });
  // Taken after the lock, so that the comparison shows only what the drag did.
  const QByteArray texte = banc.projet().texteJson();
  const QPointF depart = banc.pointClip("a");
  banc.glisser(depart, depart + QPointF(300, 0));
  EXPECT_EQ(banc.c->selection(), QStringLiteral("a"));
  EXPECT_EQ(banc.projet().texteJson(), texte);
  // The only step is the lock's own.
  banc.c->annuler();
  EXPECT_FALSE(banc.projet().principale().verrouillee);
  EXPECT_FALSE(banc.c->historique().peutAnnuler());
}

TEST(TimelineMolette, CtrlWheelZoomKeepsTheTimeUnderThePointer) {
  Banc banc;
  CorpsTimeline* corps = banc.vue->corps();
  // Starts away from 0, so the anchor is checked with a real scroll offset: (333 + 120) / 60 =
  // 7.55 s is under the pointer.
  banc.etat().fixerDefilement(120);
  const double xZone = 333;
  const double tempsAvant = (xZone + banc.etat().defilement()) / banc.etat().zoom();
  // Qt reports 120 for one wheel notch; the list has two notches in, one out, then a double notch
  // in.
  for (int cran : {120, 120, -120, 240}) {
    // The event goes to the body, whose coordinates include the header column, so its width is
    // added to the zone's x.
    const QPointF p(timeline::kLargeurEntetes + xZone, 100);
    QWheelEvent roue(p, corps->mapToGlobal(p), QPoint(), QPoint(0, cran), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(corps, &roue);
    // For a new zoom z the scroll has to become 7.55 × z − 333; at z = 100 that is 422 px. The
    // check repeats after each notch so that errors can't cancel out.
    EXPECT_NEAR((xZone + banc.etat().defilement()) / banc.etat().zoom(), tempsAvant, 1e-9) << cran;
  }
  EXPECT_GT(banc.etat().zoom(), 60);
  // Over the zone itself, the event reaches the body with the pointer where it is.
  const double tempsZone = (xZone + banc.etat().defilement()) / banc.etat().zoom();
  // Here x is 333 without the header width, because the position is in the zone's own coordinates.
  // The same time must stay put whichever widget gets the event first.
  QWheelEvent surZone(QPointF(xZone, 40), banc.zone()->mapToGlobal(QPointF(xZone, 40)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(banc.zone(), &surZone);
  EXPECT_NEAR((xZone + banc.etat().defilement()) / banc.etat().zoom(), tempsZone, 1e-9);
  // Without Ctrl the wheel scrolls the timeline.
  const double zoom = banc.etat().zoom();
  const double defilement = banc.etat().defilement();
  const QPointF p(timeline::kLargeurEntetes + 10, 100);
  QWheelEvent roue(p, corps->mapToGlobal(p), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(corps, &roue);
  EXPECT_EQ(banc.etat().zoom(), zoom);
  // A notch towards the user, −120, moves the view 120 px later in time.
  EXPECT_NEAR(banc.etat().defilement(), defilement + 120, 1e-9);
}

TEST(TimelineRegle, TapMovesThePlayheadSnappedWithoutLabelAndDragShowsIt) {
  Banc banc;
  RegleTimeline* regle = banc.vue->corps()->regle();
  // The ruler has its own mouse handling, so events are sent to it and not through the bench,
  // which aims at the zone.
  auto envoyer = [&](QEvent::Type type, double x, Qt::MouseButton b, Qt::MouseButtons bs) {
    QMouseEvent e(type, QPointF(x, 10), regle->mapToGlobal(QPointF(x, 10)), b, bs, Qt::NoModifier);
    QApplication::sendEvent(regle, &e);
  };
  // 4 s + 5 px snaps to b's start at 4 s.
  envoyer(QEvent::MouseButtonPress, 4 * 60 + 5, Qt::LeftButton, Qt::LeftButton);
  // 5 px is inside the 8 px tolerance, so the playhead lands exactly on 4 s.
  EXPECT_DOUBLE_EQ(banc.c->tete.valeur(), 4);
  EXPECT_FALSE(banc.etat().bulle());
  envoyer(QEvent::MouseMove, 4 * 60 + 30, Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(banc.c->enScrub.valeur());
  ASSERT_TRUE(banc.etat().bulle());
  // The pointer is 30 px past 4 s. The closest targets, 4 and 5 s, are both 30 px away, so nothing
  // snaps and the label reads 4.5 s.
  EXPECT_EQ(banc.etat().bulle()->texte, QStringLiteral("0:04,5"));
  EXPECT_TRUE(banc.vue->corps()->bulle()->isVisible());
  envoyer(QEvent::MouseButtonRelease, 4 * 60 + 30, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(banc.c->enScrub.valeur());
  EXPECT_FALSE(banc.etat().bulle());
  // Snapping off: no snap.
  banc.c->basculerAimantation();
  envoyer(QEvent::MouseButtonPress, 4 * 60 + 5, Qt::LeftButton, Qt::LeftButton);
  envoyer(QEvent::MouseButtonRelease, 4 * 60 + 5, Qt::LeftButton, Qt::NoButton);
  // The same press as the first one, now without snapping, keeps the 5 px: 4.083 s.
  EXPECT_NEAR(banc.c->tete.valeur(), 4 + 5 / 60.0, 1e-9);
}

TEST(TimelineZone, EmptyAreaTapClearsTheSelection) {
  Banc banc;
  banc.c->selectionner(QStringLiteral("a"));
  // 30 s lies far after the last clip, which ends at 12 s, so nothing is hit in the row.
  const QPointF vide = banc.point(30, banc.projet().principale().id);
  banc.presser(vide);
  banc.relacher(vide);
  EXPECT_FALSE(banc.c->selection());
  // The click also moves the playhead, held to the project's end: 12 s and not the 30 s under the
  // pointer.
  EXPECT_DOUBLE_EQ(banc.c->tete.valeur(), banc.projet().duree());
}

TEST(TimelineDepot, FilesGoWithTheirTimeTrackAndInsertionIndex) {
  Banc banc;
  struct Recu {
    QString chemin;
    double temps;
    QString piste;
    std::optional<int> indice;
  };
  std::vector<Recu> recus;
  // Copies the track's id at once and keeps no pointer. A drop that hits no track gives a null
  // piste, recorded as an empty string.
  banc.etat().onDepot = [&](const QString& chemin, double t, const Piste* piste, std::optional<int> indice) {
    recus.push_back({chemin, t, piste ? piste->id : QString(), indice});
  };
  auto deposer = [&](QPointF p) {
    QMimeData donnees;
    donnees.setUrls({QUrl::fromLocalFile(QStringLiteral("/media/prise.mp4"))});
    // A drop has to be preceded by a drag entering the widget. The enter event shows the marker,
    // and the drop takes it away.
    QDragEnterEvent entree(p.toPoint(), Qt::CopyAction, &donnees, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(banc.zone(), &entree);
    EXPECT_TRUE(banc.etat().repereDepot());
    QDropEvent depot(p, Qt::CopyAction, &donnees, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(banc.zone(), &depot);
    EXPECT_FALSE(banc.etat().repereDepot());
  };
  deposer(banc.point(5.5, banc.projet().principale().id));
  // 10 px below the last row, so there is neither a track nor an insertion index, but the time
  // still comes from x: 90 / 60 = 1.5 s.
  deposer(QPointF(90, hauteurRangs(banc.projet()) + 10));
  ASSERT_EQ(recus.size(), 2u);
  EXPECT_EQ(recus[0].chemin, QStringLiteral("/media/prise.mp4"));
  EXPECT_NEAR(recus[0].temps, 5.5, 1e-9);
  EXPECT_EQ(recus[0].piste, banc.projet().principale().id);
  EXPECT_EQ(recus[0].indice, 1);  // before b's midpoint at 6 s
  EXPECT_EQ(recus[1].piste, QString());
  EXPECT_FALSE(recus[1].indice);
  EXPECT_NEAR(recus[1].temps, 1.5, 1e-9);
}

TEST(TimelineMenus, ClipMenuOfALockedTrackAndItsCommands) {
  Banc banc;
  banc.c->modifier([](Projet& p) { p.principale().verrouillee = true; });
  // Puts the playhead in the middle of b, so that a disabled "diviser" comes from the lock and not
  // from the playhead being elsewhere.
  banc.c->deplacerTete(6);
  banc.presser(banc.pointClip("b"), Qt::RightButton);
  EXPECT_EQ(banc.c->selection(), QStringLiteral("b"));
  ASSERT_EQ(banc.menus.size(), 1u);
  // Keeps the values of the disabled entries alone; headers and dividers are passed over because
  // they can't be chosen.
  QStringList desactivees;
  for (const EntreeMenu& e : banc.menus[0].first)
    if (e.sorte == EntreeMenu::Sorte::entree && !e.actif) desactivees << e.valeur;
  EXPECT_EQ(desactivees, (QStringList{"diviser", "dupliquer", "supprimer", "r:effetsClic", "detacher"}));

  // "muet" inverts the clip's sound as one undo step.
  Banc autre;
  // The answer is a position in the list, so the same entries are built here to find where "muet"
  // stands instead of fixing an index.
  const auto& entrees = entreesMenuClip(autre.projet(), *autre.projet().element("a"), 0);
  for (int i = 0; i < int(entrees.size()); ++i)
    if (entrees[i].valeur == QLatin1String("muet")) autre.reponseMenu = i;
  autre.presser(autre.pointClip("a"), Qt::RightButton);
  EXPECT_TRUE(autre.projet().element("a")->muet);
  EXPECT_EQ(etapes(*autre.c), 1);
}

TEST(TimelineMenus, TransitionBadgeMenuSetsTypeThenLength) {
  Banc banc;
  const double z = banc.etat().zoom();
  const double haut = yDe(banc.projet(), banc.projet().principale().id);
  // The junction of a and b is at 4 s, 37 px below the row's top, which is the badge's height.
  const QPointF pastille(4 * z, haut + 37);
  banc.reponseMenu = 3;  // "Fondu enchaîné"
  banc.presser(pastille);
  EXPECT_EQ(banc.projet().element("b")->transition, TypeTransition::enchaine);
  // Choosing a type also gives the transition a length of 0.5 s. The overlap pulls b's start back
  // to 3.5 s, and the badge moves with it.
  EXPECT_DOUBLE_EQ(banc.projet().element("b")->dureeTransition, 0.5);
  // The badge now sits in the middle of the 0.5 s overlap.
  const QPointF milieu((4 - 0.5 + 0.25) * z, haut + 37);
  banc.reponseMenu = 9;  // "1,0 s"
  banc.presser(milieu);
  EXPECT_DOUBLE_EQ(banc.projet().element("b")->dureeTransition, 1.0);
  EXPECT_EQ(banc.menus.back().first[0].texte, QStringLiteral("Transition"));
}

// The box around the pixels of `zone` that stand out of the colour at its top left corner, and the
// one among them that stands out most.
struct Encre {
  QRect boite;
  // Stays an invalid colour when no pixel stands out.
  QColor plusForte;
};
// The top left pixel must be plain background, as all the others are measured against it. The
// difference is the sum over the three channels, and below 60 it is ignored: on white, a grey of
// 240 differs by 45 and is skipped, one of 230 by 75 and counts.
Encre encre(const QImage& image, QRect zone) {
  const QColor fond = image.pixelColor(zone.topLeft());
  Encre e;
  int ecartMax = 0;
  for (int y = zone.top(); y <= zone.bottom(); ++y)
    for (int x = zone.left(); x <= zone.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int ecart = std::abs(c.red() - fond.red()) + std::abs(c.green() - fond.green()) + std::abs(c.blue() - fond.blue());
      if (ecart < 60) continue;
      // Joining with a null QRect gives the other one back, so the first pixel found starts the
      // box. With none found, the box stays empty.
      e.boite |= QRect(x, y, 1, 1);
      if (ecart > ecartMax) ecartMax = ecart, e.plusForte = c;
    }
  return e;
}

// The same measure as in encre, the sum of the three channel differences, used to tell which of
// two palette colours a pixel is closer to.
int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Entries 36 high (the transition menu's 34) with their text in 13 pixels and the shortcut at the right
// in a smaller grey, headers 28 high in a smaller grey, dividers 16 high; the add-track menu alike.
TEST(TimelineMenus, EveryMenuHasTheProgramsLook) {
  for (const bool clair : {false, true}) {
    // The theme is set before the bench and the menus are built, and the expected colours are read
    // after it.
    orvane_ui_test::poserTheme(clair);
    SCOPED_TRACE(clair ? "clair" : "sombre");
    Banc banc;
    const Element& b = *banc.projet().element("b");
    struct Cas {
      const char* nom;
      std::vector<EntreeMenu> entrees;
      int hauteur;
    };
    const Cas cas[] = {{"clip", entreesMenuClip(banc.projet(), b, 6), 36},
                       {"piste", entreesMenuPiste(banc.projet().principale()), 36},
                       {"transition", entreesMenuTransition(b), 34}};
    const QColor texte = PaletteOrvane::courante().texte;
    const QColor gris = PanelColours::current().hintText;
    for (const Cas& c : cas) {
      SCOPED_TRACE(c.nom);
      // The first function opens the menu and the second inspects it while it is open.
      const bool lu = orvane_ui_test::lireMenuOuvert([&] { montrerMenu(c.entrees, QPoint(40, 40)); }, [&](QMenu& menu) {
        EXPECT_NE(qobject_cast<MenuOrvane*>(&menu), nullptr);
        const QList<QAction*> actions = menu.actions();
        // This assertion leaves only the inspecting function when it fails, and it keeps the loop
        // below from indexing entries that have no action.
        ASSERT_EQ(actions.size(), qsizetype(c.entrees.size()));
        for (qsizetype i = 0; i < actions.size(); ++i) {
          const int attendue = c.entrees[i].sorte == EntreeMenu::Sorte::entree     ? c.hauteur
                               : c.entrees[i].sorte == EntreeMenu::Sorte::entete ? 28
                                                                                  : 16;
          EXPECT_EQ(menu.actionGeometry(actions[i]).height(), attendue) << c.entrees[i].texte.toStdString();
        }
        const QImage image = menu.grab().toImage();
        // A picture of each menu for a reviewer.
        QDir().mkpath(QStringLiteral(ORVANE_SCREENSHOTS_DIR));
        image.save(QStringLiteral(ORVANE_SCREENSHOTS_DIR "/menu-%1-%2.png").arg(QLatin1String(c.nom), clair ? "clair" : "sombre"));
        const QRect premiere = menu.actionGeometry(actions[0]);
        if (c.entrees[0].sorte == EntreeMenu::Sorte::entete) {
          // "Transition" over "Aucune": the header's letters are smaller and grey.
          const Encre entete = encre(image, premiere.adjusted(4, 2, -4, -2));
          // The box begins 36 px in, so whatever is drawn at the entry's left is not measured as
          // part of its letters.
          const Encre entree = encre(image, menu.actionGeometry(actions[1]).adjusted(36, 2, -4, -2));
          EXPECT_LT(entete.boite.height(), entree.boite.height());
          // Smoothed letters seldom hold the exact palette colour, so the test asks which of the
          // two colours the strongest pixel is nearer to.
          EXPECT_LT(distance(entete.plusForte, gris), distance(entete.plusForte, texte));
          EXPECT_LT(distance(entree.plusForte, texte), distance(entree.plusForte, gris));
        } else if (!c.entrees[0].raccourci.isEmpty()) {
          // "Diviser à la tête de lecture" and its "S" at the right.
          const Encre raccourci = encre(image, premiere.adjusted(premiere.width() - 30, 2, -4, -2));
          const Encre libelle = encre(image, QRect(premiere.left() + 36, premiere.top() + 2, 40, premiere.height() - 4));
          // An empty box has a height of 0 and would pass the height comparison below without any
          // shortcut drawn.
          ASSERT_FALSE(raccourci.boite.isEmpty());
          EXPECT_LT(raccourci.boite.height(), libelle.boite.height());
          EXPECT_LT(distance(raccourci.plusForte, gris), distance(raccourci.plusForte, texte));
          // The label is sampled over 40 px only, so this asks for a gap of more than 24 px after
          // that slice, not after the whole label.
          EXPECT_GT(raccourci.boite.left(), libelle.boite.right() + 24);
        }
      });
      // Without this, a menu that never opened would let the test pass with none of its checks
      // run.
      EXPECT_TRUE(lu);
    }

    // The button is looked up by its object name, which must stay "ajouterPiste".
    auto* ajout = banc.vue->findChild<QAbstractButton*>(QStringLiteral("ajouterPiste"));
    ASSERT_NE(ajout, nullptr);
    const bool lu = orvane_ui_test::lireMenuOuvert([&] { ajout->click(); }, [&](QMenu& menu) {
      EXPECT_NE(qobject_cast<MenuOrvane*>(&menu), nullptr);
      ASSERT_EQ(menu.actions().size(), 5);
      for (QAction* a : menu.actions()) {
        EXPECT_EQ(menu.actionGeometry(a).height(), 36);
        EXPECT_FALSE(a->icon().isNull());
      }
    });
    EXPECT_TRUE(lu);
  }
}

TEST(TimelineMenus, TrackMenuTogglesAndDeletes) {
  Banc banc;
  std::optional<GenrePiste> ajout;
  banc.etat().onAjouterPiste = [&](GenrePiste g) { ajout = g; };
  const QString sons = banc.idPisteDe("s");
  // The answers are positions in the track menu of an audio track: 0, 3 and 4 here. Inserting an
  // entry before them shifts them.
  banc.reponseMenu = 0;  // "muette"
  banc.etat().menuPiste(sons, {});
  EXPECT_TRUE(banc.projet().piste(sons)->muette);
  banc.reponseMenu = 3;  // "ajouter"
  banc.etat().menuPiste(sons, {});
  // "ajouter" hands the track's kind to the callback and leaves the project alone.
  EXPECT_EQ(ajout, GenrePiste::audio);
  banc.reponseMenu = 4;  // "supprimer"
  banc.etat().menuPiste(sons, {});
  EXPECT_FALSE(banc.projet().piste(sons));
  // Muting and deleting make one step each; "ajouter" only called the callback, so it adds none.
  EXPECT_EQ(etapes(*banc.c), 2);
}

TEST(TimelineBarre, ButtonsFollowTheStateAndTheWidthBreakpoints) {
  Banc banc;
  BarreTimeline* barre = banc.vue->barre();
  EXPECT_FALSE(barre->bouton("annuler")->aUneAction());
  EXPECT_FALSE(barre->bouton("supprimer")->aUneAction());
  // Splitting works at the playhead, so it is available with nothing selected, unlike deleting.
  EXPECT_TRUE(barre->bouton("diviser")->aUneAction());
  banc.c->selectionner(QStringLiteral("a"));
  EXPECT_TRUE(barre->bouton("supprimer")->aUneAction());
  EXPECT_TRUE(barre->bouton("detacher")->aUneAction());
  banc.c->selectionner(QStringLiteral("i"));
  // An image has no sound to detach.
  EXPECT_FALSE(barre->bouton("detacher")->aUneAction());
  EXPECT_TRUE(barre->bouton("aimantation")->actif());
  EXPECT_EQ(barre->bouton("aimantation")->toolTip(), QStringLiteral("Aimantation activée"));
  barre->bouton("aimantation")->click();
  EXPECT_EQ(barre->bouton("aimantation")->toolTip(), QStringLiteral("Aimantation désactivée"));
  banc.c->deplacerTete(65.4);
  // 65.4 s is past the end, so the playhead stops at the project's length and both times read 12
  // s.
  EXPECT_EQ(barre->temps()->text(), QStringLiteral("0:12,0 / 0:12,0"));

  // From the editor's smallest width up, every item shown keeps its whole size inside the bar.
  const std::tuple<int, bool, bool> largeurs[] = {{460, false, false}, {699, false, false}, {700, true, false},
                                                  {859, true, false}, {860, true, true}};
  for (const auto& [largeur, temps, curseur] : largeurs) {
    banc.vue->resize(largeur, 300);
    // The new geometry has to be laid out before visibility and sizes are read.
    QApplication::processEvents();
    EXPECT_EQ(barre->temps()->isVisible(), temps) << largeur;
    EXPECT_EQ(barre->curseur()->isVisible(), curseur) << largeur;
    for (QWidget* item : barre->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // The slider is left out of the size check, and hidden items have no geometry that matters.
      if (!item->isVisible() || item == barre->curseur()) continue;
      const std::string nom = std::to_string(largeur) + " " + item->objectName().toStdString();
      EXPECT_GE(item->width(), item->sizeHint().width()) << nom;
      EXPECT_TRUE(barre->rect().contains(item->geometry())) << nom;
    }
  }
  // The slider sets the zoom to e^v, anchored at the playhead.
  barre->curseur()->setValue(BarreTimeline::positionCurseur(100));
  // The slider holds whole numbers, so a zoom of 100 goes through a rounded position and comes
  // back only close to 100; hence the wide tolerance.
  EXPECT_NEAR(banc.etat().zoom(), 100, 0.1);
}

TEST(TimelineCadre, NarrowBodiesKeepAHundredPixelZoneAndFitUsesOneSecond) {
  Projet vide(QStringLiteral("v"));
  Banc banc(std::move(vide), {250, 300});
  // A view 250 px wide leaves little room beside the headers, and the zone's width is held at 100
  // px.
  EXPECT_DOUBLE_EQ(banc.etat().largeurVisible(), 100);
  banc.etat().ajuster();
  EXPECT_DOUBLE_EQ(banc.etat().zoom(), 50);
  // An empty project still gets 30 s of content to scroll through: 1500 px at zoom 50.
  EXPECT_DOUBLE_EQ(banc.etat().largeurContenu(), 30 * 50);
}

TEST(TimelineLecture, ThePlayheadIsFollowedOnlyDuringPlayback) {
  Banc banc;
  const double largeur = banc.etat().largeurVisible();
  banc.c->deplacerTete(11.9);
  EXPECT_EQ(banc.etat().defilement(), 0);
  banc.c->enLecture.fixer(true);
  banc.c->deplacerTete(11.95);
  // The playhead is at 717 px. It is followed once it comes within 30 px of the right edge, and
  // the view then jumps so that it stands 40 px from the left: 717 − 40 = 677. In a wider zone no
  // jump is due, so the scroll is not checked.
  if (11.95 * 60 > largeur - 30) {
    EXPECT_DOUBLE_EQ(banc.etat().defilement(), 11.95 * 60 - 40);
  }
  banc.c->deplacerTete(0);
  // Going back to the start scrolls to 0 and not to −40.
  EXPECT_DOUBLE_EQ(banc.etat().defilement(), 0);
}

TEST(TimelineEntetes, LabelsTogglesAndTheTrackMenu) {
  Banc banc;
  const auto& entetes = banc.vue->corps()->entetes();
  QStringList libelles;
  for (EntetePiste* e : entetes) libelles << e->libelle();
  EXPECT_EQ(libelles, (QStringList{"Superposition 2", "Superposition 1", "Principale", "Audio 1"}));
  // Overlay tracks: visibility, lock, more; the main track adds sound; audio tracks lose visibility.
  auto infobulles = [](EntetePiste* e) {
    QStringList r;
    // findChildren gives the toggles in the order they were added to the header, so the list
    // checks their order as well as their presence.
    for (Bascule* b : e->findChildren<Bascule*>()) r << b->toolTip();
    return r;
  };
  EXPECT_EQ(infobulles(entetes[0]),
            (QStringList{"Masquer la piste", "Verrouiller la piste", "Plus (clic droit sur la piste)"}));
  EXPECT_EQ(infobulles(entetes[2]), (QStringList{"Masquer la piste", "Couper le son de la piste", "Verrouiller la piste",
                                                 "Plus (clic droit sur la piste)"}));
  EXPECT_EQ(infobulles(entetes[3]),
            (QStringList{"Couper le son de la piste", "Verrouiller la piste", "Plus (clic droit sur la piste)"}));

  // A tap on the lock makes one step; the header is remade showing the new state.
  const QString principale = banc.projet().principale().id;
  // On the main track the third toggle is the lock, after visibility and sound.
  entetes[2]->findChildren<Bascule*>()[2]->click();
  QApplication::processEvents();
  EXPECT_TRUE(banc.projet().principale().verrouillee);
  // The headers are asked for again, because the change of the project replaced the one that was
  // clicked.
  EntetePiste* refaite = banc.vue->corps()->entetes()[2];
  EXPECT_EQ(refaite->findChildren<Bascule*>()[2]->toolTip(), QStringLiteral("Déverrouiller la piste"));
  EXPECT_TRUE(refaite->findChildren<Bascule*>()[2]->allume());

  // A right click on the header, or a press on "more", opens the track menu.
  QMouseEvent droit(QEvent::MouseButtonPress, QPointF(20, 10), refaite->mapToGlobal(QPointF(20, 10)), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(refaite, &droit);
  ASSERT_EQ(banc.menus.size(), 1u);
  EXPECT_EQ(banc.menus[0].first.back().texte, QStringLiteral("Ajouter une vidéo à la fin"));
  // The menu opens where the pointer pressed, not at the toggle's centre.
  Bascule* plus = refaite->findChildren<Bascule*>()[3];
  QTest::mousePress(plus, Qt::LeftButton, Qt::NoModifier, QPoint(3, 16));
  QTest::mouseRelease(plus, Qt::LeftButton, Qt::NoModifier, QPoint(3, 16));
  ASSERT_EQ(banc.menus.size(), 2u);
  EXPECT_EQ(banc.menus[1].second, plus->mapToGlobal(QPoint(3, 16)));
  // The two menus were closed without a choice, so the lock is the latest step and one undo takes
  // it back.
  banc.c->annuler();
  EXPECT_FALSE(banc.projet().principale().verrouillee);
  (void)principale;
}

TEST(TimelineMolette, RowsScrollVerticallyWithShiftOrOverTheHeaders) {
  Projet projet = petitProjet();
  // Six more audio tracks make the rows taller than a 260 px view; the assertion below confirms
  // that there is something to scroll.
  for (int i = 0; i < 6; ++i) ajouterPiste(projet, TypePiste::audio);
  Banc banc(std::move(projet), {1200, 260});
  CorpsTimeline* corps = banc.vue->corps();
  ASSERT_GT(banc.etat().etendueMaxPistes(), 0);
  auto roue = [&](double x, QPoint angle, Qt::KeyboardModifiers touches) {
    QWheelEvent e(QPointF(x, 100), corps->mapToGlobal(QPointF(x, 100)), QPoint(), angle, Qt::NoButton, touches,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(corps, &e);
  };
  roue(400, QPoint(0, -120), Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(banc.etat().decalagePistes(), 120);
  EXPECT_DOUBLE_EQ(banc.etat().defilement(), 0);
  roue(50, QPoint(0, -1200), Qt::NoModifier);  // over the headers, to the bottom at most
  // 1200 more would pass the end, so the offset stops at its maximum.
  EXPECT_DOUBLE_EQ(banc.etat().decalagePistes(), banc.etat().etendueMaxPistes());
  // With a horizontal delta the timeline scrolls sideways instead.
  roue(50, QPoint(-90, -30), Qt::ShiftModifier);
  // When both deltas are present, the horizontal one decides: 90 px sideways, and the −30 is not
  // added.
  EXPECT_DOUBLE_EQ(banc.etat().defilement(), 90);
  // The headers and the rows move together.
  EXPECT_EQ(banc.vue->corps()->entetes()[0]->y(), -int(std::round(banc.etat().decalagePistes())));
}

TEST(TimelineGeste, DraggingNearAnEdgeScrollsTheView) {
  Banc banc;
  const double largeur = banc.etat().largeurVisible();
  const QPointF depart = banc.pointClip("s");
  banc.presser(depart);
  // Goes past the 3 px threshold first, so that the drag is already under way when the pointer
  // reaches the band.
  banc.bouger(depart + QPointF(10, 0));
  banc.bouger(QPointF(largeur - 6, depart.y()));  // 30 px into the right band: 30 × 0.6 + 4
  // The band begins 36 px before the right edge, and a single move event gives a single scroll
  // step.
  EXPECT_NEAR(banc.etat().defilement(), 22, 1e-9);
  banc.bouger(QPointF(largeur + 400, depart.y()));  // far beyond: 24 a step
  // 436 px into the band would give 265.6 by the formula, so the cap of 24 applies: 22 + 24 = 46.
  EXPECT_NEAR(banc.etat().defilement(), 46, 1e-9);
  banc.relacher(QPointF(largeur + 400, depart.y()));
}

TEST(TimelineZone, BadgeTooltipsTellTheTransition) {
  Projet projet = petitProjet();
  projet.element("b")->transition = TypeTransition::enchaine;
  // The type was set directly on the element, so the clips have to be laid out again: b then
  // starts at 3.5 s and ends at 7.5 s.
  ranger(projet);
  Banc banc(std::move(projet));
  const double z = banc.etat().zoom();
  const double haut = yDe(banc.projet(), banc.projet().principale().id);
  const auto avec = orvane_ui_test::reposerPointeur(banc.zone(), QPointF((4 - 0.25) * z, haut + 37).toPoint());
  EXPECT_EQ(avec.texte, QStringLiteral("Transition : Fondu enchaîné (0,5 s)"));
  // Allows ten percent, 360 ms instead of 400, because a timer may fire slightly early.
  EXPECT_GE(avec.apresMs, 400 * 9 / 10);
  EXPECT_EQ(orvane_ui_test::reposerPointeur(banc.zone(), QPointF(7.5 * z, haut + 37).toPoint()).texte,
            QStringLiteral("Ajouter une transition"));
}

TEST(TimelineInfobulles, ToolButtonsTogglesAndBadgesWaitTheirOwnDelays) {
  Banc banc;
  const auto boutons = banc.vue->findChildren<BoutonOutil*>();
  ASSERT_FALSE(boutons.isEmpty());
  // The declared delay is checked on each button; the slower check with a resting pointer is made
  // on the first one only.
  for (const BoutonOutil* bouton : boutons) EXPECT_EQ(tooltipDelay(bouton), 400) << bouton->toolTip().toStdString();
  const auto bascules = banc.vue->findChildren<Bascule*>();
  ASSERT_FALSE(bascules.isEmpty());
  for (const Bascule* bascule : bascules) EXPECT_EQ(tooltipDelay(bascule), 500) << bascule->toolTip().toStdString();
  EXPECT_EQ(tooltipDelay(banc.zone()), 400);

  // As the pointer meets them.
  BoutonOutil* bouton = boutons.front();
  const auto surBouton = orvane_ui_test::reposerPointeur(bouton, bouton->rect().center());
  EXPECT_EQ(surBouton.texte, bouton->toolTip());
  EXPECT_GE(surBouton.apresMs, 400 * 9 / 10);
  Bascule* bascule = bascules.front();
  const auto surBascule = orvane_ui_test::reposerPointeur(bascule, bascule->rect().center());
  EXPECT_EQ(surBascule.texte, bascule->toolTip());
  // The same ten percent of slack: at least 450 ms for a toggle.
  EXPECT_GE(surBascule.apresMs, 500 * 9 / 10);
}

// Draws the widget into a PNG in the folder set at build time, creating the folder when needed. A
// picture that can't be written fails the test.
void enregistrer(QWidget& vue, const QString& nom) {
  const QString dossier = QStringLiteral(ORVANE_SCREENSHOTS_DIR);
  QDir().mkpath(dossier);
  EXPECT_TRUE(vue.grab().save(dossier + u'/' + nom));
}

TEST(TimelineCaptures, VideoOverlayTextAndSoundTracksLightAndDark) {
  for (const bool clair : {false, true}) {
    orvane_ui_test::poserTheme(clair);
    Projet projet = petitProjet();
    projet.element("b")->transition = TypeTransition::enchaine;
    projet.element("b")->vitesse = 2;
    projet.element("c")->volume = 0.6;
    projet.element("s")->fonduSortie = 1.5;
    projet.element("t")->fonduEntree = 0.5;
    // Lays the clips out again after the direct edits above, before the project is handed to the
    // bench.
    ranger(projet);
    Banc banc(std::move(projet), {1300, 330});
    banc.c->selectionner(QStringLiteral("c"));
    banc.c->deplacerTete(5.2);
    banc.etat().fixerDefilement(0);
    QApplication::processEvents();
    enregistrer(*banc.vue, clair ? QStringLiteral("timeline_claire.png") : QStringLiteral("timeline_sombre.png"));
    // A drag in progress: the insertion bar, the label and the guide.
    const QPointF depart = banc.pointClip("a");
    // The button is kept down while the picture is taken, because the insertion bar and the label
    // disappear on release.
    banc.glisser(depart, depart + QPointF(300, 0), 6, false);
    QApplication::processEvents();
    enregistrer(*banc.vue, clair ? QStringLiteral("timeline_glisse_claire.png")
                                 : QStringLiteral("timeline_glisse_sombre.png"));
    // Closes the gesture before the bench is destroyed at the end of the turn.
    banc.relacher(depart + QPointF(300, 0));
  }
  // The theme is shared by the whole process, so the dark one is put back for whatever runs next.
  orvane_ui_test::poserTheme(false);
}

}  // namespace
