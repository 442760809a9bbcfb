#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "controleur_test_support.h"
#include <app/editeur/ffmpeg/erreur_montage.h>

using namespace std::chrono_literals;

namespace {

class EffetsClic : public testing::Test {
 protected:
  // The clip p is selected here because appliquerEffetsClic takes its clip from the selection; a
  // test that wants another target must select again.
  void SetUp() override {
    Element prise = clipVideo(QStringLiteral("p"), 5);
    prise.source = QStringLiteral("/prises/prise.mp4");
    prise.metadonnees = QStringLiteral("/prises/prise.orvane.json");
    controleur = controleurSur(disque, projetAvec({prise, clipVideo(QStringLiteral("autre"), 2)}), 5s);
    rendreAvec(*controleur, rendu);
    controleur->selectionner(QStringLiteral("p"));
  }

  ControleurMontage& c() { return *controleur; }
  // Looks the clip up again at each call and dereferences the result, so it must not be used once
  // p is deleted; the deletion test asks the project for the pointer instead.
  const Element& prise() { return *c().projet().element(QStringLiteral("p")); }

  DisqueFactice disque;
  std::unique_ptr<ControleurMontage> controleur;
  std::shared_ptr<RenduFactice> rendu = std::make_shared<RenduFactice>();
};

TEST_F(EffetsClic, TheRenderBecomesTheSourceAndTheRecordingIsKept) {
  std::vector<std::optional<double>> progressions;
  // Connected before the call so that the first value, 0, is caught too. An empty progress means
  // that no preparation is running, hence the closing nullopt.
  QObject::connect(&c().progressionEffets, &SignalObservable::change,
                   [&] { progressions.push_back(c().progressionEffets.valeur()); });
  attendre(c().appliquerEffetsClic(true, false));
  ASSERT_EQ(rendu->demandes.size(), 1u);
  EXPECT_TRUE(rendu->demandes[0].clics);
  EXPECT_FALSE(rendu->demandes[0].suivreSouris);
  EXPECT_EQ(rendu->demandes[0].video, QStringLiteral("/prises/prise.mp4"));
  EXPECT_EQ(rendu->demandes[0].metadonnees, QStringLiteral("/prises/prise.orvane.json"));
  EXPECT_EQ(prise().source, RenduFactice::kChemin);
  EXPECT_EQ(prise().sourceOriginale, QStringLiteral("/prises/prise.mp4"));
  EXPECT_TRUE(prise().effetsClic);
  EXPECT_FALSE(prise().suivreSouris);
  EXPECT_EQ(progressions, (std::vector<std::optional<double>>{0.0, 0.5, std::nullopt}));

  // A second render starts from the recording, not from the first render.
  attendre(c().appliquerEffetsClic(true, true));
  ASSERT_EQ(rendu->demandes.size(), 2u);
  EXPECT_EQ(rendu->demandes[1].video, QStringLiteral("/prises/prise.mp4"));
  EXPECT_TRUE(prise().suivreSouris);

  // Neither wanted: the recording is the source again.
  attendre(c().appliquerEffetsClic(false, false));
  // Still two requests: going back to the recording needs no render, since sourceOriginale kept
  // its path.
  EXPECT_EQ(rendu->demandes.size(), 2u);
  EXPECT_EQ(prise().source, QStringLiteral("/prises/prise.mp4"));
  EXPECT_EQ(prise().sourceOriginale, std::nullopt);
  EXPECT_FALSE(prise().effetsClic);
  EXPECT_FALSE(prise().suivreSouris);
  // One undo step per call: two renders and the return to the recording.
  EXPECT_EQ(etapesAnnulables(c()), 3);
}

TEST_F(EffetsClic, NothingHappensWhereThereIsNothingToDo) {
  struct Cas {
    const char* nom;
    std::optional<QString> selection;
    std::optional<double> progression;
  };
  // The third case sets a progress of 0.4 by hand to stand for a render under way. The calls must
  // leave that value alone, as clearing it would make the running preparation look finished.
  for (const Cas& cas : {Cas{"no selection", std::nullopt, std::nullopt},
                         Cas{"not a recording", QStringLiteral("autre"), std::nullopt},
                         Cas{"a preparation running", QStringLiteral("p"), 0.4}}) {
    SCOPED_TRACE(cas.nom);
    c().selectionner(cas.selection);
    c().progressionEffets.fixer(cas.progression);
    attendre(c().appliquerEffetsClic(true, true));
    attendre(c().appliquerEffetsClic(false, false));
    EXPECT_TRUE(rendu->demandes.empty());
    EXPECT_FALSE(c().historique().peutAnnuler());
    EXPECT_EQ(c().progressionEffets.valeur(), cas.progression);
  }
}

TEST_F(EffetsClic, AFailedRenderSaysWhyAndChangesNothing) {
  rendu->echec = QStringLiteral("Un export est déjà en cours. Réessayez quand il sera terminé.");
  attendre(c().appliquerEffetsClic(false, true));
  EXPECT_EQ(c().messageUtilisateur.valeur(), *rendu->echec);
  EXPECT_EQ(c().progressionEffets.valeur(), std::nullopt);
  EXPECT_EQ(prise().source, QStringLiteral("/prises/prise.mp4"));
  EXPECT_FALSE(c().historique().peutAnnuler());
}

TEST_F(EffetsClic, AClipDeletedDuringTheRenderIsLeftAlone) {
  // The deletion is the one undo step expected below: the render that ends afterwards finds no
  // clip p and must not add a step or bring the clip back.
  rendu->pendant = [this] { c().supprimerSelection(); };
  attendre(c().appliquerEffetsClic(true, false));
  EXPECT_EQ(c().projet().element(QStringLiteral("p")), nullptr);
  EXPECT_EQ(c().progressionEffets.valeur(), std::nullopt);
  EXPECT_EQ(etapesAnnulables(c()), 1);
}

TEST_F(EffetsClic, AClipBroughtBackByUndoDuringTheRenderGetsIt) {
  // The rename gives annuler something to undo during the render. The result must land on the
  // project as it stands when the render ends: the old name is back and the clip has the new
  // source.
  c().modifier([](Projet& p) { p.nom = QStringLiteral("avant"); });
  rendu->pendant = [this] { c().annuler(); };
  attendre(c().appliquerEffetsClic(true, false));
  EXPECT_EQ(c().projet().nom, QStringLiteral("Sans titre"));
  EXPECT_EQ(prise().source, RenduFactice::kChemin);
}

TEST(MetadonneesDesPrises, AVideoFindsTheSidecarBesideIt) {
  QTemporaryDir dossier;
  const QString video = dossier.filePath(QStringLiteral("prise.mp4"));
  const QString sidecar = dossier.filePath(QStringLiteral("prise.orvane.json"));
  const QString seule = dossier.filePath(QStringLiteral("seule.mp4"));
  // The files stay empty: the probe below answers the same facts for whatever path it gets, so
  // only their presence on disk counts.
  for (const QString& chemin : {video, sidecar, seule}) {
    QFile fichier(chemin);
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
  }
  DisqueFactice disque;
  auto c = controleurSur(disque, projetAvec({}), 5s);
  const InfosMedia infos{4, true, true, 320, 240, 30, false};
  c->fixerSources({[infos](QString) -> QCoro::Task<InfosMedia> { co_return infos; }, {}, {}});
  EXPECT_EQ((*attendre(c->elementPour(video)).valeur)->metadonnees, sidecar);
  EXPECT_EQ((*attendre(c->elementPour(seule)).valeur)->metadonnees, std::nullopt);
  // What the editor was opened with wins over what lies beside.
  c->metadonneesConnues.insert(video, QStringLiteral("/ailleurs/prise.orvane.json"));
  EXPECT_EQ((*attendre(c->elementPour(video)).valeur)->metadonnees, QStringLiteral("/ailleurs/prise.orvane.json"));
}

}  // namespace
