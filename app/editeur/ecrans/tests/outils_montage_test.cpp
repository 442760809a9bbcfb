/*
 * Checks which editing tools are offered for a selection and what the others say instead. A sample
 * project goes into a ControleurMontage, a clip is selected, and calculerOutils derives the tool
 * list from that controller. The tests read this list directly, through a map by name, or through
 * the buttons and tooltips of OutilsContextuels. The list reflects the controller at the time of
 * the call, so the selection has to come first.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <map>

#include <app/apparence/controles/tooltip_delay.h>
#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/modele/identifiants.h>
#include <app/editeur/modele/tests/modele_test_support.h>
#include <app/test_support/infobulle_test_support.h>
#include <app/editeur/ecrans/outils_montage.h>

namespace {

// Two videos with sound on the main track, an image on an overlay track.
Projet projetType(bool verrouille = false) {
  // Clip a is placed at 0 and b at 3 on the main track, which makes b the one that follows another
  // clip and can take a transition. The image i sits on its own track.
  Projet p(QStringLiteral("mtest"), QStringLiteral("Essai"));
  const MesuresSource avecSon{.son = true};
  Element b = FabriqueClip(QStringLiteral("b")).de(QStringLiteral("/media/b"), avecSon).sur(3, 2);
  // Only b has a metadata path, and that is what separates it from a for the click effects.
  b.metadonnees = QStringLiteral("/media/b.json");
  poser(p.principale(), FabriqueClip(QStringLiteral("a")).de(QStringLiteral("/media/a"), avecSon).sur(0, 3));
  poser(p.principale(), b);
  // The lock covers the main track alone; the overlay track stays unlocked.
  p.principale().verrouillee = verrouille;
  auto piste = std::make_unique<Piste>(QStringLiteral("p2"), TypePiste::superposition);
  poser(*piste, FabriqueClip(QStringLiteral("i"), TypeElement::image).de(QStringLiteral("/media/i")).sur(1, 2));
  p.pistes.push_back(std::move(piste));
  return p;
}

// The enabled tools by name, and the reasons of the others.
std::map<QString, QString> etat(ControleurMontage& c) {
  std::map<QString, QString> vu;
  // The presence of an action is what marks a tool as enabled; the reason is read only when there
  // is none.
  for (const OutilMontage& o : calculerOutils(c)) vu[o.nom] = o.action ? QStringLiteral("actif") : o.raison;
  return vu;
}

TEST(CalculerOutils, DixOutilsDansLOrdre) {
  // The callback given to the controller finishes at once and leaves the project untouched.
  ControleurMontage c(projetType(), [](Projet&) -> QCoro::Task<void> { co_return; });
  QStringList noms;
  for (const OutilMontage& o : calculerOutils(c)) noms << o.nom;
  EXPECT_EQ(noms, (QStringList{"Diviser", "Supprimer", "Dupliquer", "Vitesse", "Volume", "Animation", "Transition",
                               "Effets de clic", "Rotation", "Détacher l'audio"}));
}

// Splitting needs a clip in the project but no selection, while deleting and duplicating need one.
// On a locked track those three give the lock as their reason, yet speed and volume stay enabled.
TEST(CalculerOutils, SelonLaSelection) {
  const QString actif = QStringLiteral("actif");
  const QString clipTimeline = QStringLiteral("Sélectionnez un clip sur la timeline.");
  const QString verrou = QStringLiteral("Cette piste est verrouillée.");
  const struct {
    const char* cas;
    bool vide;
    bool verrouille;
    std::optional<QString> selection;
    // A row lists just the tools that matter to its case; the others go unchecked.
    std::map<QString, QString> attendu;  // the tools checked
  } cas[] = {
      {"projet vide", true, false, std::nullopt,
       {{"Diviser", "Ajoutez d'abord une vidéo."}, {"Supprimer", clipTimeline}, {"Vitesse", "Sélectionnez un clip vidéo ou audio."}}},
      {"rien de sélectionné", false, false, std::nullopt,
       {{"Diviser", actif}, {"Supprimer", clipTimeline}, {"Dupliquer", clipTimeline},
        {"Animation", "Sélectionnez un texte, une image ou une vidéo."},
        {"Effets de clic", "Sélectionnez une vidéo enregistrée avec Orvane."}}},
      {"image superposée", false, false, QStringLiteral("i"),
       {{"Diviser", actif}, {"Supprimer", actif}, {"Dupliquer", actif}, {"Animation", actif}, {"Rotation", actif},
        {"Volume", "Sélectionnez un clip vidéo ou audio."}, {"Vitesse", "Sélectionnez un clip vidéo ou audio."},
        {"Transition", "Sélectionnez un clip de la piste principale qui en suit un autre."},
        {"Détacher l'audio", "Sélectionnez un clip vidéo qui a du son."}}},
      {"premier clip principal", false, false, QStringLiteral("a"),
       {{"Transition", "Sélectionnez un clip de la piste principale qui en suit un autre."}, {"Volume", actif},
        {"Effets de clic", "Disponible pour les vidéos enregistrées avec Orvane."}, {"Détacher l'audio", actif}}},
      {"deuxième clip principal", false, false, QStringLiteral("b"), {{"Transition", actif}, {"Effets de clic", actif}}},
      {"vidéo sur piste verrouillée", false, true, QStringLiteral("a"),
       {{"Supprimer", verrou}, {"Dupliquer", verrou}, {"Diviser", verrou},
        {"Détacher l'audio", "Sélectionnez un clip vidéo qui a du son."}, {"Vitesse", actif}, {"Volume", actif}}},
  };
  for (const auto& c : cas) {
    // An empty project ignores the lock flag of its row.
    Projet p = c.vide ? Projet(QStringLiteral("mvide"), QStringLiteral("Vide")) : projetType(c.verrouille);
    ControleurMontage ctl(std::move(p), [](Projet&) -> QCoro::Task<void> { co_return; });
    ctl.selectionner(c.selection);
    const auto vu = etat(ctl);
    // at() throws on a name the list lacks, so a renamed tool fails the test instead of passing
    // unseen.
    for (const auto& [nom, attendu] : c.attendu) EXPECT_EQ(vu.at(nom), attendu) << c.cas << " / " << nom.toStdString();
  }
}

TEST(CalculerOutils, SonDetacheEteintVolume) {
  Projet p = projetType();
  // The flag is set before the project moves into the controller. Clip a still has a source with
  // sound, but its detached audio must disable both volume and a second detaching.
  p.principale().elements[0]->audioDetache = true;
  ControleurMontage c(std::move(p), [](Projet&) -> QCoro::Task<void> { co_return; });
  c.selectionner(QStringLiteral("a"));
  const auto vu = etat(c);
  EXPECT_EQ(vu.at("Volume"), QStringLiteral("Ce clip n'a pas de son, ou son son a été détaché."));
  EXPECT_EQ(vu.at("Détacher l'audio"), QStringLiteral("Sélectionnez un clip vidéo qui a du son."));
}

TEST(CalculerOutils, UnOutilOuvreSonReglage) {
  ControleurMontage c(projetType(), [](Projet&) -> QCoro::Task<void> { co_return; });
  // Clip b is needed here: for a, the first main clip, Transition carries a reason and no action
  // to call.
  c.selectionner(QStringLiteral("b"));
  for (const OutilMontage& o : calculerOutils(c)) {
    if (o.nom == QStringLiteral("Transition")) o.action();
  }
  // Running the tool leaves a request in demandeReglage, naming the setting to open.
  ASSERT_TRUE(c.demandeReglage.valeur().has_value());
  EXPECT_EQ(c.demandeReglage.valeur()->reglage, QStringLiteral("transition"));
}

TEST(BarreOutilsInfobulles, ChaqueOutilAttend350msEtDitSonNomOuSaRaison) {
  ControleurMontage c(projetType(), [](Projet&) -> QCoro::Task<void> { co_return; });
  OutilsContextuels barre(c);
  barre.resize(1000, 54);
  barre.show();
  // The bar must really be on screen before the pointer is rested on its buttons.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&barre));
  for (const OutilMontage& outil : calculerOutils(c)) {
    ASSERT_NE(barre.bouton(outil.nom), nullptr) << outil.nom.toStdString();
    EXPECT_EQ(tooltipDelay(barre.bouton(outil.nom)), 350) << outil.nom.toStdString();
  }
  // Nothing selected: the tool is inert and its tooltip gives the reason.
  BoutonOutilNomme* supprimer = barre.bouton(QStringLiteral("Supprimer"));
  ASSERT_FALSE(supprimer->outil().action);
  const auto inerte = orvane_ui_test::reposerPointeur(supprimer, supprimer->rect().center());
  EXPECT_EQ(inerte.texte, supprimer->outil().raison);
  // Timers may fire slightly early, so a tenth is tolerated: 350 * 9 / 10 gives 315 ms at least.
  EXPECT_GE(inerte.apresMs, 350 * 9 / 10);
  c.selectionner(QStringLiteral("b"));
  // Lets the bar take in the new selection before its button is read.
  QCoreApplication::processEvents();
  // The button is asked for again, so the test does not depend on the old pointer surviving the
  // refresh.
  supprimer = barre.bouton(QStringLiteral("Supprimer"));
  EXPECT_EQ(orvane_ui_test::reposerPointeur(supprimer, supprimer->rect().center()).texte, QStringLiteral("Supprimer"));
}

}  // namespace
