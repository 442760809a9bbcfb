#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <variant>

#include "controleur_test_support.h"
#include <app/editeur/ffmpeg/erreur_montage.h>

using namespace std::chrono_literals;

namespace {

// What the stand-in probe answers for a path: facts, or a failure.
using Reponse = std::variant<InfosMedia, QString>;

// Shared between the fixture and the probe: the test reads in demandes which paths were asked for,
// in order, including those whose answer is a failure.
struct SondesFactices {
  QHash<QString, Reponse> reponses;
  QStringList demandes;
};

// Both parameters are taken by value so that they live in the coroutine itself and not in the
// caller's scope.
QCoro::Task<InfosMedia> sonderFactice(std::shared_ptr<SondesFactices> sondes, QString chemin) {
  sondes->demandes.append(chemin);
  const auto trouve = sondes->reponses.constFind(chemin);
  // Unknown paths read as files the probe can make nothing of.
  if (trouve == sondes->reponses.constEnd()) co_return InfosMedia{};
  // A text in the table becomes an exception, which is how a test plays a file that the probe
  // fails on, as opposed to one it finds nothing in.
  if (const auto* erreur = std::get_if<QString>(&*trouve)) throw ErreurMontage(*erreur);
  co_return std::get<InfosMedia>(*trouve);
}

QCoro::Task<std::optional<QString>> musiqueFactice(MusicPiece piece) {
  if (piece.id == QStringLiteral("absente")) co_return std::nullopt;
  co_return QStringLiteral("/musique/") + piece.id + QStringLiteral(".mp3");
}

const InfosMedia kVideo{8, true, true, 1280, 720, 30, false};
// One frame at 25 per second, hence 0.04 s. That length is not used for a still: the tests expect
// 3 s on the timeline and a source length of 0.
const InfosMedia kImage{0.04, false, false, 640, 480, 25, true};
const InfosMedia kSon{5, false, true, 0, 0, 0, false};

class Import : public testing::Test {
 protected:
  void SetUp() override { nouveauControleur(projetAvec({clipVideo(QStringLiteral("a"), 4)})); }

  // Replaces the controller and the probe's table together, which gives a loop case an empty undo
  // history and an empty list of requests. Tests that loop over cases call it again, directly or
  // through SetUp.
  void nouveauControleur(Projet projet) {
    controleur = controleurSur(disque, std::move(projet), 5s);
    sondes = std::make_shared<SondesFactices>();
    // Some answers contradict the file name on purpose: /m/.mp4 is a still image, and
    // /m/pochette.mp3 has a picture but no sound. /m/court.mp4 lasts a single frame, and
    // /m/disparu.mp4 makes the probe throw.
    sondes->reponses = {{QStringLiteral("/m/prise.mp4"), kVideo},
                        {QStringLiteral("/m/photo.png"), kImage},
                        {QStringLiteral("/m/voix.wav"), kSon},
                        {QStringLiteral("/m/.mp4"), kImage},
                        {QStringLiteral("/m/muet.mp4"), InfosMedia{3, true, false, 320, 240, 25, false}},
                        {QStringLiteral("/m/pochette.mp3"), InfosMedia{3, true, false, 300, 300, 0, false}},
                        {QStringLiteral("/m/court.mp4"), InfosMedia{0.04, true, false, 320, 240, 25, false}},
                        {QStringLiteral("/m/disparu.mp4"), QStringLiteral("Fichier introuvable : /m/disparu.mp4")}};
    // The lambda holds its own share of the table, so it stays valid for its controller even after
    // the member points to a new one.
    auto s = sondes;
    controleur->fixerSources({[s](QString c) { return sonderFactice(s, std::move(c)); }, &musiqueFactice, {}});
  }

  ControleurMontage& c() { return *controleur; }
  const Piste& principale() { return c().projet().principale(); }
  const Element& dernierPrincipal() { return *principale().elements.back(); }
  std::optional<QString> message() { return c().messageUtilisateur.valeur(); }

  DisqueFactice disque;
  std::unique_ptr<ControleurMontage> controleur;
  std::shared_ptr<SondesFactices> sondes;
};

TEST_F(Import, ElementPourFollowsTheKindAndTheProbe) {
  struct Cas {
    const char* chemin;
    bool superposition;
    std::optional<TypeElement> type;
    double duree;
    double dureeSource;
    double echelle;
  };
  // A clip laid over the main track is shrunk, to 0.4 for a video and 0.5 for an image, while a
  // sound keeps 1. The 0.04 s video is stretched to 0.1 s on the timeline, yet dureeSource keeps
  // the true 0.04.
  for (const Cas& cas : {
           Cas{"/m/prise.mp4", false, TypeElement::video, 8, 8, 1},
           Cas{"/m/prise.mp4", true, TypeElement::video, 8, 8, 0.4},
           Cas{"/m/photo.png", true, TypeElement::image, 3, 0, 0.5},
           Cas{"/m/.mp4", false, TypeElement::image, 3, 0, 1},  // a still image whatever its name
           Cas{"/m/court.mp4", false, TypeElement::video, 0.1, 0.04, 1},
           Cas{"/m/voix.wav", true, TypeElement::audio, 5, 5, 1},
           Cas{"/m/muet.mp4", false, TypeElement::video, 3, 3, 1},
           Cas{"/m/pochette.mp3", false, std::nullopt, 0, 0, 0},  // a sound file whose probe found no sound
           Cas{"/m/illisible.mp4", false, std::nullopt, 0, 0, 0},
           Cas{"/m/notes.txt", false, std::nullopt, 0, 0, 0},
       }) {
    SCOPED_TRACE(cas.chemin);
    // The dereference takes what the call returned, itself an optional that is empty for a file
    // nothing can be made of.
    const std::optional<Element> e = *attendre(c().elementPour(QString::fromUtf8(cas.chemin), cas.superposition)).valeur;
    ASSERT_EQ(e.has_value(), cas.type.has_value());
    if (!e) continue;
    EXPECT_EQ(e->type, *cas.type);
    EXPECT_DOUBLE_EQ(e->duree, cas.duree);
    EXPECT_DOUBLE_EQ(e->dureeSource, cas.dureeSource);
    EXPECT_DOUBLE_EQ(e->echelle, cas.echelle);
    EXPECT_EQ(e->source, QString::fromUtf8(cas.chemin));
  }
  // A file of unknown kind is not even probed.
  EXPECT_FALSE(sondes->demandes.contains(QStringLiteral("/m/notes.txt")));
  // elementPour builds a clip without touching the project, so there is nothing to undo.
  EXPECT_FALSE(c().historique().peutAnnuler());
}

TEST_F(Import, AVideoKeepsTheMetadataOfItsRecording) {
  // The entry is keyed by the video's path and must be there before elementPour runs, which copies
  // it into the clip. The image below has no entry and gets none.
  c().metadonneesConnues.insert(QStringLiteral("/m/prise.mp4"), QStringLiteral("/prises/prise.orvane.json"));
  const std::optional<Element> e = *attendre(c().elementPour(QStringLiteral("/m/prise.mp4"))).valeur;
  ASSERT_TRUE(e);
  EXPECT_EQ(e->metadonnees, QStringLiteral("/prises/prise.orvane.json"));
  const std::optional<Element> image = *attendre(c().elementPour(QStringLiteral("/m/photo.png"))).valeur;
  EXPECT_EQ(image->metadonnees, std::nullopt);
}

TEST_F(Import, ElementPourPassesProbeFailuresOn) {
  // Here the failure reaches the caller; turning it into a message is left to the calls that
  // import or add the file.
  EXPECT_EQ(attendre(c().elementPour(QStringLiteral("/m/disparu.mp4"))).erreur,
            QStringLiteral("Fichier introuvable : /m/disparu.mp4"));
}

TEST_F(Import, RefusedFilesAreNamedAndTheOthersListedOnce) {
  c().modifier([](Projet& p) { p.medias.append(QStringLiteral("/m/voix.wav")); });
  // The list returned keeps the order and the repeats of the accepted files, even those already
  // listed, whereas the project's media gain only prise.mp4, and once.
  const QStringList acceptes = *attendre(c().importerDansMediatheque(
      {QStringLiteral("/m/notes.txt"), QStringLiteral("C:\\m\\illisible.mp4"), QStringLiteral("/m/prise.mp4"),
       QStringLiteral("/m/voix.wav"), QStringLiteral("/m/prise.mp4")})).valeur;
  EXPECT_EQ(acceptes, (QStringList{QStringLiteral("/m/prise.mp4"), QStringLiteral("/m/voix.wav"),
                                   QStringLiteral("/m/prise.mp4")}));
  EXPECT_EQ(c().projet().medias, (QStringList{QStringLiteral("/m/voix.wav"), QStringLiteral("/m/prise.mp4")}));
  // One message gathers both kinds of refusal, the unknown extension and the file the probe found
  // nothing in. Names are cut after the last separator, with a backslash counting as one.
  EXPECT_EQ(message(), QStringLiteral("Format non pris en charge : notes.txt, illisible.mp4"));
  // The first step is the modifier call above; the whole import adds one more.
  EXPECT_EQ(etapesAnnulables(c()), 2);
}

TEST_F(Import, ImportingWhatIsListedAlreadyTakesNoStep) {
  c().modifier([](Projet& p) { p.medias.append(QStringLiteral("/m/prise.mp4")); });
  attendre(c().importerDansMediatheque({QStringLiteral("/m/prise.mp4")}));
  EXPECT_EQ(c().projet().medias.size(), 1);
  EXPECT_EQ(message(), std::nullopt);
  // The single step is the modifier call: an import that adds nothing must not leave an empty step
  // for the user to undo.
  EXPECT_EQ(etapesAnnulables(c()), 1);
}

TEST_F(Import, AProbeFailureShowsItsMessageAndTheRestGoesOn) {
  const QStringList acceptes =
      *attendre(c().importerDansMediatheque({QStringLiteral("/m/disparu.mp4"), QStringLiteral("/m/photo.png")})).valeur;
  // A probe that throws drops its own file only; the photo after it is still accepted.
  EXPECT_EQ(acceptes, QStringList{QStringLiteral("/m/photo.png")});
  EXPECT_EQ(message(), QStringLiteral("Fichier introuvable : /m/disparu.mp4"));
}

TEST_F(Import, ImportAndLayPutsPicturesAtTheEndAndSoundsAtThePlayhead) {
  c().deplacerTete(1.5);
  attendre(c().importerEtPoser({QStringLiteral("/m/notes.txt"), QStringLiteral("/m/illisible.mp4"),
                                      QStringLiteral("/m/prise.mp4"), QStringLiteral("/m/voix.wav"),
                                      QStringLiteral("/m/photo.png")}));
  EXPECT_EQ(message(), QStringLiteral("Format non pris en charge : notes.txt, illisible.mp4"));
  // The 4 s clip of the fixture, then the video and the photo in the order given. The sound goes
  // to an audio track.
  ASSERT_EQ(principale().elements.size(), 3u);
  EXPECT_EQ(principale().elements[1]->source, QStringLiteral("/m/prise.mp4"));
  EXPECT_EQ(principale().elements[2]->source, QStringLiteral("/m/photo.png"));
  const Element* son = nullptr;
  for (const Element* e : c().projet().tousLesElements())
    if (e->type == TypeElement::audio) son = e;
  ASSERT_NE(son, nullptr);
  EXPECT_DOUBLE_EQ(son->debut, 1.5);
  EXPECT_EQ(c().projet().pisteDe(son->id)->type, TypePiste::audio);
  // Unlike ajouterMedia, which selects the clip it adds, a mixed import leaves nothing selected.
  EXPECT_EQ(c().selection(), std::nullopt);
  // Three clips laid and three files listed still make two steps, so undoing does not go clip by
  // clip.
  EXPECT_EQ(etapesAnnulables(c()), 2);
}

TEST_F(Import, AjouterMediaPlacesByKind) {
  // Here a is the time asked for and index the place among the main track's clips; either may be
  // left out, and the expected track and start show which one counts for the kind of file.
  struct Cas {
    const char* nom;
    const char* chemin;
    std::optional<double> a;
    std::optional<int> index;
    bool superposer;
    TypePiste piste;
    double debut;
  };
  // With no place given, a video starts at 4, the end of the existing clip, and a sound at the
  // playhead, 2. The sound dropped at 3.0 also carries index 0, which has no effect on it. The
  // video laid over starts at its time, 1.
  for (const Cas& cas : {
           Cas{"video to the main track's end", "/m/prise.mp4", std::nullopt, std::nullopt, false,
               TypePiste::principale, 4},
           Cas{"video before the first clip", "/m/prise.mp4", std::nullopt, 0, false, TypePiste::principale, 0},
           Cas{"sound at the playhead", "/m/voix.wav", std::nullopt, std::nullopt, false, TypePiste::audio, 2},
           Cas{"sound where dropped", "/m/voix.wav", 3.0, 0, false, TypePiste::audio, 3},
           Cas{"video laid over", "/m/prise.mp4", 1.0, std::nullopt, true, TypePiste::superposition, 1},
       }) {
    SCOPED_TRACE(cas.nom);
    // A new controller for the case, so that the main track is back to one 4 s clip and the step
    // count below starts from zero.
    SetUp();
    c().deplacerTete(2);
    attendre(c().ajouterMedia(QString::fromUtf8(cas.chemin), cas.a, cas.index, cas.superposer));
    ASSERT_TRUE(c().selection());
    const Element* e = c().elementSelectionne();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->source, QString::fromUtf8(cas.chemin));
    EXPECT_EQ(c().projet().pisteDe(e->id)->type, cas.piste);
    EXPECT_DOUBLE_EQ(e->debut, cas.debut);
    EXPECT_DOUBLE_EQ(e->echelle, cas.superposer ? 0.4 : 1);
    // Listing the file and placing the clip count as a single step here.
    EXPECT_EQ(etapesAnnulables(c()), 1);
  }
}

TEST_F(Import, AjouterMediaSaysWhyNothingCame) {
  struct Cas {
    const char* chemin;
    const char* message;
  };
  // An unknown extension and a probe that finds nothing share one message; a probe that throws
  // shows its own text.
  for (const Cas& cas : {Cas{"/m/notes.txt", "Ce fichier ne contient rien d'utilisable."},
                         Cas{"/m/illisible.mp4", "Ce fichier ne contient rien d'utilisable."},
                         Cas{"/m/disparu.mp4", "Fichier introuvable : /m/disparu.mp4"}}) {
    SCOPED_TRACE(cas.chemin);
    c().messageUtilisateur.fixer(std::nullopt);
    attendre(c().ajouterMedia(QString::fromUtf8(cas.chemin)));
    EXPECT_EQ(message(), QString::fromUtf8(cas.message));
    EXPECT_FALSE(c().historique().peutAnnuler());
  }
}

TEST_F(Import, ANewTrackTakesTheFilesThatFitIt) {
  struct Cas {
    const char* nom;
    TypePiste type;
    QStringList chemins;
    int ajoutes;
    std::vector<double> debuts;  // of the clips on the new track, from the playhead at 1
    QStringList medias;
  };
  const QString prise = QStringLiteral("/m/prise.mp4");
  const QString voix = QStringLiteral("/m/voix.wav");
  const QString photo = QStringLiteral("/m/photo.png");
  const QString texte = QStringLiteral("/m/notes.txt");
  // Starts follow from the lengths: two 5 s sounds from the playhead give 1 and 6, and a 3 s photo
  // puts the next clip at 4. On the main track the clips come after the 4 s one, at 4 and 7. A
  // file that is readable but does not fit the track, such as the video for a sound track, is not
  // laid but still joins the media; notes.txt does neither.
  for (const Cas& cas : {
           Cas{"sound track", TypePiste::audio, {prise, voix, texte, voix}, 2, {1, 6}, {prise, voix}},
           Cas{"overlay track", TypePiste::superposition, {photo, voix, prise}, 2, {1, 4}, {photo, voix, prise}},
           Cas{"main track", TypePiste::principale, {photo, prise}, 2, {4, 7}, {photo, prise}},
       }) {
    SCOPED_TRACE(cas.nom);
    SetUp();
    c().deplacerTete(1);
    const std::size_t pistesAvant = c().projet().pistes.size();
    EXPECT_EQ(attendre(c().ajouterSurNouvellePiste(cas.type, cas.chemins)).valeur, cas.ajoutes);
    EXPECT_EQ(c().projet().medias, cas.medias);
    const Piste* piste = c().projet().pisteDe(*c().selection());
    ASSERT_NE(piste, nullptr);
    EXPECT_EQ(piste->type, cas.type);
    std::vector<double> debuts;
    // Leaves out the fixture's own clip, which shares the main track with the added ones.
    for (const auto& e : piste->elements)
      if (e->id != QStringLiteral("a")) debuts.push_back(e->debut);
    EXPECT_EQ(debuts, cas.debuts);
    // The main track already exists, so asking for that type adds to it instead of making a track.
    EXPECT_EQ(c().projet().pistes.size(), pistesAvant + (cas.type == TypePiste::principale ? 0 : 1));
    // The first clip added is the one selected: rank 1 on the main track, after the fixture's
    // clip, and rank 0 on a new track.
    EXPECT_EQ(*c().selection(), piste->elements[cas.type == TypePiste::principale ? 1 : 0]->id);
    EXPECT_EQ(etapesAnnulables(c()), 1);
  }
}

TEST_F(Import, ANewTrackWithoutAnyFittingFileIsNotMade) {
  c().messageUtilisateur.fixer(std::nullopt);
  EXPECT_EQ(attendre(c().ajouterSurNouvellePiste(TypePiste::audio, {QStringLiteral("/m/photo.png")})).valeur, 0);
  EXPECT_EQ(message(), QStringLiteral("Aucun fichier utilisable pour cette piste."));
  EXPECT_EQ(c().projet().pistes.size(), 1u);
  EXPECT_FALSE(c().historique().peutAnnuler());
  // An empty list is no failure: the count is 0 as before, but no message appears.
  c().messageUtilisateur.fixer(std::nullopt);
  EXPECT_EQ(attendre(c().ajouterSurNouvellePiste(TypePiste::audio, {})).valeur, 0);
  EXPECT_EQ(message(), std::nullopt);
}

TEST_F(Import, TextsComeAtThePlayhead) {
  c().deplacerTete(1);
  // The style is passed as a function that builds the text, which is why the check below calls it
  // to get the value to compare.
  c().ajouterTexte(kStylesTexte[1].style);
  const Element* titre = c().elementSelectionne();
  ASSERT_NE(titre, nullptr);
  EXPECT_EQ(titre->texte, kStylesTexte[1].style());
  EXPECT_DOUBLE_EQ(titre->debut, 1);
  EXPECT_EQ(c().demandeEdition.valeur(), std::nullopt);

  // Called without a style, it takes the first of the list. This text starts at the same time as
  // the title, so the title's track has no room for it.
  c().ajouterTexte();
  EXPECT_EQ(c().elementSelectionne()->texte, kStylesTexte[0].style());
  // The first overlay track with room, else a new one.
  EXPECT_NE(c().projet().pisteDe(titre->id), c().projet().pisteDe(*c().selection()));

  // Makes a track of its own at the head of the list, even if another has room, and asks for the
  // new text to be edited at once, which ajouterTexte does not do.
  c().ajouterPisteTexte();
  const Element* seul = c().elementSelectionne();
  ASSERT_NE(seul, nullptr);
  EXPECT_EQ(c().demandeEdition.valeur(), seul->id);
  const Piste& dessus = *c().projet().pistes.front();
  EXPECT_EQ(dessus.type, TypePiste::superposition);
  ASSERT_EQ(dessus.elements.size(), 1u);
  EXPECT_EQ(dessus.elements.front()->id, seul->id);
  EXPECT_EQ(seul->texte, kStylesTexte[0].style());
  EXPECT_EQ(etapesAnnulables(c()), 3);
}

TEST_F(Import, MusicRunsToTheProjectsEnd) {
  struct Cas {
    const char* nom;
    double tete;
    double duree;
    double fonduSortie;
  };
  // The project lasts 60 s and the piece 95 s. From 10 the music is cut to the remaining 50 s and
  // fades out over 1.5 s; with 3 s or 2 s left it is cut without a fade. With 1 s or nothing left,
  // cutting would leave next to no music, so the full 95 s are laid past the end.
  for (const Cas& cas : {Cas{"well before the end", 10, 50, 1.5}, Cas{"3 s before the end", 57, 3, 0},
                         Cas{"2 s before the end", 58, 2, 0}, Cas{"1 s before the end", 59, 95, 0},
                         Cas{"at the end", 60, 95, 0}}) {
    SCOPED_TRACE(cas.nom);
    nouveauControleur(projetAvec({clipVideo(QStringLiteral("a"), 60)}));
    c().deplacerTete(cas.tete);
    attendre(c().ajouterMusique(MusicPiece{QStringLiteral("aube"), QStringLiteral("Aube"), {}, 90, 95s}));
    const Element* m = c().elementSelectionne();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nom, QStringLiteral("Aube"));
    EXPECT_EQ(m->source, QStringLiteral("/musique/aube.mp3"));
    EXPECT_DOUBLE_EQ(m->debut, cas.tete);
    EXPECT_DOUBLE_EQ(m->duree, cas.duree);
    // The source length stays 95 however short the clip was cut.
    EXPECT_DOUBLE_EQ(m->dureeSource, 95);
    EXPECT_DOUBLE_EQ(m->fonduSortie, cas.fonduSortie);
    EXPECT_DOUBLE_EQ(m->volume, 0.5);
    EXPECT_TRUE(m->boucle);
    EXPECT_EQ(c().projet().pisteDe(m->id)->type, TypePiste::audio);
  }
}

TEST_F(Import, MusicThatCannotBeFoundAddsNothing) {
  // This id makes musiqueFactice return nothing, which must end in a message and no clip.
  attendre(c().ajouterMusique(MusicPiece{QStringLiteral("absente"), QStringLiteral("Absente"), {}, 0, 10s}));
  EXPECT_EQ(message(), QStringLiteral("Cette musique est introuvable."));
  EXPECT_FALSE(c().historique().peutAnnuler());
}

TEST(SourcesAbsentes, ListsEachMissingFileOnceInTrackOrder) {
  QTemporaryDir dossier;
  const QString present = dossier.filePath(QStringLiteral("present.mp4"));
  QFile fichier(present);
  ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
  fichier.close();
  const QString perdu = dossier.filePath(QStringLiteral("perdu.mp4"));
  const QString autre = dossier.filePath(QStringLiteral("autre.wav"));

  // The same lost file is used by two clips and must be listed once; the file that exists must not
  // appear.
  Element a = clipVideo(QStringLiteral("a"), 2);
  a.source = perdu;
  Element b = clipVideo(QStringLiteral("b"), 2);
  b.source = present;
  Element c = clipVideo(QStringLiteral("c"), 2);
  c.source = perdu;
  Element son = clipSon(QStringLiteral("s"), 0, 2);
  son.source = autre;
  Projet projet = projetAvec({a, b, c}, {son});
  // A text has no media file behind it, so it must not add an entry to the list.
  ajouterSecondaire(projet, elementTexte(kStylesTexte[0].style(), 0), 0);
  DisqueFactice disque;
  auto controleur = controleurSur(disque, std::move(projet), 5s);
  EXPECT_EQ(controleur->sourcesAbsentes(), (QStringList{perdu, autre}));
}

}  // namespace
