/*
 * Renders small projects through rendreMontage and checks what comes out: the result, the output
 * file and the scratch folder left behind. Some tests put a shell script in FFmpeg's place and
 * look at the layers and arguments it was handed; the others render with the real FFmpeg and read
 * colours, lengths and tags back from the video. All renders go through the fixture's rendre,
 * which works on a copy of the project and blocks until the outcome is known. The fixture
 * redirects TMPDIR for the whole process, so the fixture must restore it after each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <app/editeur/modele/edition.h>
#include <app/editeur/rendu/formats_sources.h>
#include <app/editeur/rendu/longueurs_sources.h>
#include <app/editeur/ffmpeg/tests/media_test_support.h>
#include <app/editeur/rendu/peintre_calques.h>
#include <app/editeur/rendu/plan_rendu.h>
#include "projets_types.h"
#include "rendu_media_support.h"
#include <app/editeur/rendu/rendu_montage.h>

using namespace std::chrono;

namespace {

// Each test has a temporary folder of its own, so that what a render leaves there is seen.
class Rendu : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temporaire.isValid());
    // TMPDIR belongs to the whole process, so its value is kept here for TearDown. The two
    // QTemporaryDir members already exist at this point and are not moved by the change; only
    // folders created later land in the watched one.
    ancien = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporaire.path()));
  }
  void TearDown() override { qputenv("TMPDIR", ancien); }

  // An empty list means that the render removed its scratch folder. Hidden entries are listed too,
  // so that a leftover cannot escape by its name starting with a dot. Only names beginning with
  // orvane-montage- count, so that prefix must follow the one the renderer uses.
  QStringList resteDuTravail() const {
    return QDir(temporaire.path()).entryList({QStringLiteral("orvane-montage-*")}, QDir::AllEntries | QDir::Hidden);
  }
  QString sortie(const char* nom) const { return fichiers.filePath(QLatin1String(nom)); }

  // Renders a copy, so the caller can go on using its project. The frame rate choice is fixed at
  // 30, which acts as a ceiling: a project whose sources run at 10 fps comes out at 10. The task
  // is the caller's, which lets a test cancel it while this call is waiting.
  Issue<ResultatRendu> rendre(const Projet& projet, const QString& chemin, TacheFfmpeg& tache,
                              RappelRendu progression = {},
                              ResolutionExport resolution = ResolutionExport::originale) {
    OptionsExport options{chemin, resolution, 30, QualiteExport::compacte};
    // A bound against a render that hangs, not a speed: on a machine at full load the heaviest
    // render here takes eight times its quiet 40 s.
    return attendre(rendreMontage(projet.copie(), options, std::move(progression), tache), minutes(15));
  }

  QTemporaryDir temporaire;
  // Sources and outputs live here, apart from the folder that resteDuTravail lists, so that test
  // files are never mixed up with what a render leaves.
  QTemporaryDir fichiers;
  QByteArray ancien;
};

// A stand-in FFmpeg that names H.264 among its encoders, keeps a copy of the scratch folder and of
// its arguments in `releve`, and writes a small output.
QString faussesRendus(const QString& releve) {
  // The encoder query has "-encoders" as its second argument and exits before anything is
  // recorded, so the file "arguments" exists only if a render was started. The scratch folder is
  // found as the parent of the graph script, and is copied during the run because the render
  // deletes it afterwards. The loop leaves the last argument, the output path, in "last"; "echo
  // video" puts 6 bytes there.
  return QStringLiteral(
             "if [ \"$2\" = \"-encoders\" ]; then echo ' V....D libx264              H.264'; exit 0; fi\n"
             "prev=''; for a in \"$@\"; do\n"
             "  if [ \"$prev\" = '-filter_complex_script' ]; then cp -r \"$(dirname \"$a\")\" '%1/travail'; fi\n"
             "  prev=\"$a\"; last=\"$a\"; done\n"
             "printf '%s\\n' \"$@\" > '%1/arguments'\n"
             "echo video > \"$last\"\n")
      .arg(releve);
}

// Puts a new overlay track in front of the others, with one text starting at 0. The returned
// element is a copy: changing it does not change the project. Tests that adjust the text go
// through dernier instead.
Element texteSurSuperposition(Projet& projet, double duree) {
  Piste& haut = *projet.pistes.emplace(projet.pistes.begin(), std::make_unique<Piste>(QStringLiteral("h"), TypePiste::superposition))->get();
  Element t = clipCalque(QStringLiteral("t"), TypeElement::texte, 0, duree);
  t.texte = StyleTexte{};
  t.texte->texte = QStringLiteral("Bonjour");
  haut.elements.push_back(std::make_unique<Element>(t));
  return t;
}

// Reaches the stored element itself. It finds the text only because texteSurSuperposition inserts
// its track at the front, and it needs that track to hold at least one element.
Element* dernier(Projet& projet) { return projet.pistes.front()->elements.back().get(); }

TEST_F(Rendu, PaintsOneFrameOfEachAnimatedLayerPerOutputFrame) {
  QTemporaryDir releve;
  FauxFfmpeg ffmpeg(faussesRendus(releve.path()));
  struct Cas {
    double entree;
    int cadres;
  };
  // The frame count is the entrance's length times 30, rounded up: 0.5 s gives 15, 0.51 s gives
  // 15.3 and so 16. An entrance far shorter than a frame still gets one, and one of exactly 1/30 s
  // must not spill into a second.
  const Cas cas[] = {{0.5, 15}, {0.001, 1}, {1.0 / 30, 1}, {0.51, 16}};
  for (const Cas& c : cas) {
    QDir(releve.filePath(QStringLiteral("travail"))).removeRecursively();
    Projet projet(QStringLiteral("p"));
    texteSurSuperposition(projet, 2);
    dernier(projet)->animEntree = AnimationCalque::machine;
    dernier(projet)->fonduEntree = c.entree;
    TacheFfmpeg tache;
    const auto issue = rendre(projet, sortie("film.mp4"), tache);
    // An outcome with neither a value nor an error is a cancelled one, hence the fallback word in
    // the message.
    ASSERT_TRUE(issue.valeur.has_value()) << issue.erreur.value_or("annulé").toStdString();
    const QStringList cadres = QDir(releve.filePath(QStringLiteral("travail")))
                                   .entryList({QStringLiteral("calque_0_e_*.png")}, QDir::Files, QDir::Name);
    EXPECT_EQ(cadres.size(), c.cadres) << c.entree;
    // Numbering starts at zero and is padded to four digits, so that sorting by name is also
    // sorting by time. value(0) gives an empty string when no frame was painted, which fails the
    // check without a crash.
    EXPECT_EQ(cadres.value(0), QStringLiteral("calque_0_e_0000.png"));
    EXPECT_TRUE(resteDuTravail().isEmpty());
  }
}

// A main-track image is painted once, over the background colour, whatever its animations.
TEST_F(Rendu, MainTrackImagesGetOneStillLayerOverTheBackground) {
  QTemporaryDir releve;
  FauxFfmpeg ffmpeg(faussesRendus(releve.path()));
  QImage petite(40, 20, QImage::Format_ARGB32);
  petite.fill(Qt::yellow);
  const QString image = fichiers.filePath(QStringLiteral("photo.png"));
  ASSERT_TRUE(petite.save(image));
  Projet projet(QStringLiteral("p"));
  // The background has an alpha of 0x40 on purpose: the layer must still come out with an opaque
  // 0x123456, since it has nothing beneath it to blend with.
  projet.couleurFond = 0x40123456;
  Element e = clipCalque(QStringLiteral("i"), TypeElement::image, 0, 2);
  e.source = image;
  e.animEntree = AnimationCalque::zoomAvant;
  e.fonduEntree = 1;
  e.animSortie = AnimationCalque::machine;
  e.fonduSortie = 1;
  projet.principale().elements.push_back(std::make_unique<Element>(e));
  TacheFfmpeg tache;
  const QString chemin = fichiers.filePath(QStringLiteral("neuf/sous/film.mp4"));
  const auto issue = rendre(projet, chemin, tache);
  ASSERT_TRUE(issue.valeur.has_value()) << issue.erreur.value_or("annulé").toStdString();
  EXPECT_TRUE(QFileInfo(chemin).isFile());  // its folder was made
  const QDir travail(releve.filePath(QStringLiteral("travail")));
  EXPECT_EQ(travail.entryList({QStringLiteral("*.png")}, QDir::Files), QStringList{"calque_0.png"});
  const QImage calque(travail.filePath(QStringLiteral("calque_0.png")));
  EXPECT_EQ(calque.size(), QSize(1920, 1080));
  // The 2:1 image fitted into 1920x1080 becomes 1920x960, which leaves bands of 60 pixels above
  // and below. (5, 5) falls in the upper band and shows the background; the centre shows the
  // image.
  EXPECT_EQ(calque.pixel(5, 5), qRgb(0x12, 0x34, 0x56));
  EXPECT_EQ(calque.pixel(960, 540), qRgb(255, 255, 0));
  EXPECT_EQ(issue.valeur->largeur, 1920);
  EXPECT_EQ(issue.valeur->taille, 6);
  EXPECT_TRUE(resteDuTravail().isEmpty());
}

TEST_F(Rendu, CancelWhileLayersArePaintedStartsNoRenderAndLeavesNothing) {
  QTemporaryDir releve;
  FauxFfmpeg ffmpeg(faussesRendus(releve.path()));
  Projet projet(QStringLiteral("p"));
  texteSurSuperposition(projet, 30);
  dernier(projet)->animEntree = AnimationCalque::machine;
  dernier(projet)->fonduEntree = 30;  // 900 frames at 1080p
  TacheFfmpeg tache;
  // The timer fires from the event loop that runs while rendre waits. 300 ms must stay well below
  // the time needed to paint the 900 frames, or the cancel would come too late to test the
  // painting.
  QTimer::singleShot(300, [&tache] { tache.annuler(); });
  const QString chemin = sortie("film.mp4");
  const auto issue = rendre(projet, chemin, tache);
  EXPECT_TRUE(issue.annule);
  EXPECT_FALSE(QFile::exists(releve.filePath(QStringLiteral("arguments"))));
  EXPECT_FALSE(QFile::exists(chemin));
  EXPECT_FALSE(QFile::exists(sortiePartielle(chemin)));
  EXPECT_TRUE(resteDuTravail().isEmpty()) << resteDuTravail().join(' ').toStdString();
}

// The script gives this same list whatever it is asked, so libx264 is never found. The error must
// be the specific one rather than the general message of a failed render.
TEST_F(Rendu, AnFfmpegWithoutH264IsNamed) {
  FauxFfmpeg ffmpeg(QStringLiteral("echo ' V..... mpeg4'"));
  TacheFfmpeg tache;
  const auto issue = rendre(Projet(QStringLiteral("p")), sortie("film.mp4"), tache);
  EXPECT_EQ(issue.erreur, QStringLiteral("Ce ffmpeg ne sait pas encoder en H.264."));
  EXPECT_TRUE(resteDuTravail().isEmpty());
}

TEST_F(Rendu, AFailedRenderLeavesNoScratchFolder) {
  FauxFfmpeg ffmpeg(QStringLiteral(
      "if [ \"$2\" = \"-encoders\" ]; then echo ' V....D libx264 H.264'; exit 0; fi\necho 'Conversion failed!' >&2; exit 1"));
  Projet projet(QStringLiteral("p"));
  texteSurSuperposition(projet, 1);
  TacheFfmpeg tache;
  const auto issue = rendre(projet, sortie("film.mp4"), tache);
  EXPECT_EQ(issue.erreur, QStringLiteral("Le rendu a échoué. Conversion failed!"));
  EXPECT_TRUE(resteDuTravail().isEmpty());
}

// The real FFmpeg: clips, a cross-fade and an animated text layer painted by the editor's painter.
TEST_F(Rendu, RendersAProjectWithItsLayersAndReportsItsProgress) {
  Ffmpeg::oublier();
  const QString rouge = fichiers.filePath(QStringLiteral("rouge.mp4"));
  const QString bleu = fichiers.filePath(QStringLiteral("bleu.mp4"));
  ASSERT_TRUE(fabriquerClipUni(rouge, QStringLiteral("red")) && fabriquerClipUni(bleu, QStringLiteral("blue")));
  Projet projet(QStringLiteral("p"));
  Element b = clipVideo(QStringLiteral("b"), bleu, 0, 3);
  b.transition = TypeTransition::enchaine;
  b.dureeTransition = 1;
  projet.principale().elements.push_back(std::make_unique<Element>(clipVideo(QStringLiteral("a"), rouge, 0, 3)));
  projet.principale().elements.push_back(std::make_unique<Element>(b));
  // Both clips were created at 0. This lays them one after the other with the second pulled back
  // by its transition: a runs from 0 to 3, b from 2 to 5, so the film lasts 3 + 3 - 1 = 5 s.
  recalerPrincipale(projet);
  texteSurSuperposition(projet, 4);
  Element& t = *dernier(projet);
  // The text runs from 0.5 to 4.5 s. That leaves the samples at 0.2 and 4.8 s to the clips alone.
  t.debut = 0.5;
  t.texte->taille = 0.3;
  t.texte->texte = QStringLiteral("I");
  t.texte->fond = true;
  t.texte->couleurFond = 0xFF00FF00;
  t.animEntree = AnimationCalque::zoomAvant;
  t.fonduEntree = 0.5;
  t.animSortie = AnimationCalque::fondu;
  t.fonduSortie = 0.5;

  std::vector<std::pair<double, std::optional<milliseconds>>> rapports;
  TacheFfmpeg tache;
  const QString chemin = sortie("film.mp4");
  const auto issue = rendre(projet, chemin, tache, [&rapports](double f, std::optional<milliseconds> reste) {
    rapports.emplace_back(f, reste);
  });
  ASSERT_TRUE(issue.valeur.has_value()) << issue.erreur.value_or("annulé").toStdString();
  EXPECT_EQ(issue.valeur->chemin, chemin);
  EXPECT_DOUBLE_EQ(issue.valeur->duree, 5);
  EXPECT_EQ(issue.valeur->taille, QFileInfo(chemin).size());
  EXPECT_EQ(std::tie(issue.valeur->largeur, issue.valeur->hauteur, issue.valeur->cadence), std::make_tuple(320, 180, 30));
  // The start, the end and at least one report in between: a render that only announced its two
  // ends would fail here.
  ASSERT_GE(rapports.size(), 3u);
  // Nothing can be estimated at the start, so the first report has no remaining time, which
  // differs from the zero of the last one.
  EXPECT_EQ(rapports.front(), std::make_pair(0.0, std::optional<milliseconds>()));
  EXPECT_EQ(rapports.back(), std::make_pair(1.0, std::optional<milliseconds>(milliseconds(0))));
  for (std::size_t i = 1; i < rapports.size(); ++i) EXPECT_GE(rapports[i].first, rapports[i - 1].first);

  const FaitsVideo faits = lireFaits(chemin);
  EXPECT_EQ(faits.flux, (QStringList{"video", "audio"}));
  // The picture stream may be off by one frame at 30 fps, plus a millisecond for rounding in the
  // container.
  EXPECT_NEAR(faits.dureeImage, 5, 1.0 / 30 + 1e-3);
  // The index comes first, so that the video plays while it loads, and both readers agree on its length.
  const QStringList boites = boitesDeTete(chemin);
  ASSERT_TRUE(boites.contains(QStringLiteral("moov")));
  EXPECT_LT(boites.indexOf(QStringLiteral("moov")), boites.indexOf(QStringLiteral("mdat"))) << boites.join(' ').toStdString();
  EXPECT_NEAR(dureeSelonGStreamer(chemin), faits.duree, 1.0 / 30);
  // The text's green box stands above the letter while the clips cross-fade below it.
  const std::tuple<double, int, int, QColor> echantillons[] = {{0.2, 160, 90, QColor(255, 0, 0)},
                                                               {2, 160, 52, QColor(0, 255, 0)},
                                                               {2.5, 20, 20, QColor(128, 0, 128)},
                                                               {4.8, 160, 90, QColor(0, 0, 255)}};
  // At 2.5 s the cross-fade from 2 to 3 is half done, so red and blue mix to (128, 0, 128); the
  // point (20, 20) lies outside the green box. At 2 s the entrance zoom has ended and the box is
  // at its full size.
  for (const auto& [temps, x, y, attendue] : echantillons) {
    const auto couleur = couleurA(chemin, temps, x, y);
    ASSERT_TRUE(couleur.has_value());
    EXPECT_TRUE(prochesCouleurs(*couleur, attendue)) << temps << ": " << couleur->name().toStdString();
  }
  EXPECT_TRUE(resteDuTravail().isEmpty());
}

// Pure colours of still images and of the background come out as they are, read through the tags
// the file carries: a player reads an untagged HD file with BT.709, whatever it was converted with.
TEST_F(Rendu, StillImagesAndTheBackgroundKeepTheirColoursThroughTheTags) {
  Ffmpeg::oublier();
  const QColor couleurs[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 255)};
  Projet projet(QStringLiteral("p"));
  projet.couleurFond = 0xFFFFFF00;
  int i = 0;
  for (const QColor& couleur : couleurs) {
    // 320x180 has the same 16:9 shape as both canvases, so each image fills the picture and no
    // background shows around it.
    QImage pure(320, 180, QImage::Format_RGB32);
    pure.fill(couleur);
    const QString image = fichiers.filePath(QStringLiteral("pure%1.png").arg(i));
    ASSERT_TRUE(pure.save(image));
    Element e = clipCalque(QStringLiteral("i%1").arg(i), TypeElement::image, 0.5 * i, 0.5);
    e.source = image;
    projet.principale().elements.push_back(std::make_unique<Element>(e));
    ++i;
  }
  // A text beyond the images: the background fills the main track under it.
  texteSurSuperposition(projet, 2.5);
  // Moves the text near the top, away from the point at three quarters of the height where the
  // colours are read.
  dernier(projet)->cy = 0.1;
  for (const auto& [resolution, largeur, hauteur] : {std::tuple{ResolutionExport::p1080, 1920, 1080},
                                                    std::tuple{ResolutionExport::p720, 1280, 720}}) {
    const QString chemin = sortie(hauteur == 1080 ? "hd.mp4" : "720.mp4");
    TacheFfmpeg tache;
    const auto issue = rendre(projet, chemin, tache, {}, resolution);
    ASSERT_TRUE(issue.valeur.has_value()) << issue.erreur.value_or("annulé").toStdString();
    const FaitsVideo faits = lireFaits(chemin);
    EXPECT_EQ(std::tie(faits.largeur, faits.hauteur), std::tie(largeur, hauteur));
    EXPECT_EQ((QStringList{faits.matrice, faits.primaires, faits.transfert, faits.plage}),
              (QStringList{"bt709", "bt709", "bt709", "tv"}));
    EXPECT_EQ(colorimetrieGst(chemin), QStringLiteral("bt709"));
    // Each slot lasts 0.5 s and is read in its middle: k = 0 to 3 are the images at 0.25 to 1.75
    // s, and k = 4 at 2.25 s is the bare yellow background.
    for (int k = 0; k < 5; ++k) {
      const QColor attendue = k < 4 ? couleurs[k] : QColor(255, 255, 0);
      const auto couleur = couleurA(chemin, 0.5 * k + 0.25, largeur / 2, hauteur * 3 / 4);
      ASSERT_TRUE(couleur.has_value());
      // The tolerance is 4 per comparison instead of the usual 40. It leaves room for rounding and
      // compression, but not for a file converted with one matrix and tagged with another.
      EXPECT_TRUE(prochesCouleurs(*couleur, attendue, 4)) << hauteur << "p, " << attendue.name().toStdString()
                                                          << ": " << couleur->name().toStdString();
    }
  }
  EXPECT_TRUE(resteDuTravail().isEmpty());
}

// A photo turned by its camera's EXIF orientation renders upright, as image viewers show it.
TEST_F(Rendu, ARotatedPhotoRendersUpright) {
  Ffmpeg::oublier();
  const QString photo = fichiers.filePath(QStringLiteral("photo.jpg"));
  ASSERT_TRUE(fabriquerJpegTourne(photo));
  const QImage droite = attendre(chargerImage(photo, 2048)).valeur.value_or(QImage());
  EXPECT_EQ(droite.size(), QSize(160, 320));
  // The limit applies once the photo is upright: 80 becomes the width and the height follows at
  // 160. The call above shows that a limit larger than the photo does not enlarge it.
  EXPECT_EQ(attendre(chargerImage(photo, 80)).valeur.value_or(QImage()).size(), QSize(80, 160));
  Projet projet(QStringLiteral("p"));
  Element e = clipCalque(QStringLiteral("i"), TypeElement::image, 0, 1);
  e.source = photo;
  projet.principale().elements.push_back(std::make_unique<Element>(e));
  const QString chemin = sortie("photo.mp4");
  TacheFfmpeg tache;
  const auto issue = rendre(projet, chemin, tache);
  ASSERT_TRUE(issue.valeur.has_value()) << issue.erreur.value_or("annulé").toStdString();
  // Upright, 540x1080 in the middle of the canvas; sideways it would be red above and blue below.
  for (const auto& [x, y, attendue] : {std::tuple{800, 300, QColor(0, 0, 255)}, std::tuple{1120, 800, QColor(255, 0, 0)},
                                       std::tuple{400, 540, QColor(0, 0, 0)}}) {
    // The photo covers x from 690 to 1230, that is 960 plus or minus 270. So 800 lies in its left
    // half, 1120 in its right half and 400 in the black band beside it. The two points inside have
    // different heights, so a sideways picture would swap their colours.
    const auto couleur = couleurA(chemin, 0.5, x, y);
    ASSERT_TRUE(couleur.has_value());
    EXPECT_TRUE(prochesCouleurs(*couleur, attendue)) << x << "," << y << ": " << couleur->name().toStdString();
  }
}

// A source cut off after it was probed still renders; it is named, and its clip holds the last
// picture the file holds. Whole sources are not named.
TEST_F(Rendu, ASourceThatReadsShorterThanItsProbeIsNamed) {
  Ffmpeg::oublier();
  const QString entier = sortie("entier.mp4");
  // Red for 1.5 s, then blue for 3.5 s, so that the colour tells which part of the source is
  // shown. The faststart flag puts the index ahead of the media data; with the index at the end,
  // the cut below would remove it and leave a file that cannot be opened.
  ASSERT_TRUE(ffmpegReel({"-f", "lavfi", "-i", "color=c=red:s=320x180:r=30:d=1.5[r];color=c=blue:s=320x180:r=30:d=3.5[b];"
                          "[r][b]concat", "-f", "lavfi", "-i", "sine=d=5", "-c:v", "libx264", "-preset", "ultrafast",
                          "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart", entier}));
  const QString coupe = sortie("coupe.mp4");
  QFile fichier(entier);
  ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
  QFile courte(coupe);
  ASSERT_TRUE(courte.open(QIODevice::WriteOnly));
  // Keeps the first six tenths of the bytes. The index survives and still announces 5 s, while the
  // data for the end is gone.
  courte.write(fichier.read(fichier.size() * 6 / 10));
  courte.close();
  const auto lisible = attendre(dureeLisible(coupe, true)).valeur.value_or(std::nullopt);
  ASSERT_TRUE(lisible.has_value());
  // These bounds support the checks that follow: beyond 1.5 s the last readable picture is blue,
  // and below 4.5 s the file is clearly shorter than announced.
  EXPECT_GT(*lisible, 1.5);
  EXPECT_LT(*lisible, 4.5);
  EXPECT_NEAR(attendre(dureeLisible(entier, true)).valeur.value_or(std::nullopt).value_or(0), 5, 0.1);

  Projet projet(QStringLiteral("p"));
  // Green appears in neither source, so a clip that ended early and let the background through
  // would be told apart from one that holds its last picture.
  projet.couleurFond = 0xFF00FF00;
  projet.principale().elements.push_back(std::make_unique<Element>(clipVideo(QStringLiteral("a"), entier, 0, 5)));
  projet.principale().elements.push_back(std::make_unique<Element>(clipVideo(QStringLiteral("b"), coupe, 5, 5)));
  // Gives both clips the length a probe would have found before the cut. The render has to
  // discover by itself that the second file holds less.
  for (auto& e : projet.principale().elements) e->dureeSource = 5;
  const QString chemin = sortie("film.mp4");
  TacheFfmpeg tache;
  const auto issue = rendre(projet, chemin, tache);
  ASSERT_TRUE(issue.valeur.has_value()) << issue.erreur.value_or("annulé").toStdString();
  // The list must hold exactly one message, which also checks that the whole source raises none.
  EXPECT_EQ(issue.valeur->avertissements, QStringList{messageSourceCourte(coupe, *lisible)});
  EXPECT_TRUE(issue.valeur->avertissements.value(0).startsWith(coupe + " est plus courte que prévu : "));
  EXPECT_NEAR(lireFaits(chemin).dureeImage, 10, 0.1);
  // The second clip starts at 5 s and its readable part ends before 9.5 s, so 9.8 s falls in the
  // held picture.
  const auto fin = couleurA(chemin, 9.8, 160, 90);
  ASSERT_TRUE(fin.has_value());
  EXPECT_TRUE(prochesCouleurs(*fin, QColor(0, 0, 255))) << fin->name().toStdString();
}

// Three hundred cross-fades: the graph is longer than one argument of a command line may be.
// A clip that fills the canvas shows the background through its transparent pixels; an opaque
// one shows its own.
TEST_F(Rendu, OnlyAnOpaqueClipThatFillsTheCanvasGoesWithoutBackground) {
  const QString transparent = sortie("transparent.mov");
  const QString opaque = sortie("opaque.mp4");
  // The left half is opaque red and the right half, added by pad, is fully transparent. The frame
  // as a whole is as large as the canvas, so its size alone would wrongly suggest that it hides
  // the background. qtrle is used because it stores the alpha channel.
  ASSERT_TRUE(ffmpegReel({"-f", "lavfi", "-i", "color=c=red:s=160x180:r=30:d=1,format=argb,pad=320:180:0:0:color=black@0",
                          "-c:v", "qtrle", transparent}));
  ASSERT_TRUE(ffmpegReel({"-f", "lavfi", "-i", "color=c=blue:s=320x180:r=30:d=1", "-c:v", "libx264", "-preset",
                          "ultrafast", "-pix_fmt", "yuv420p", opaque}));
  Projet projet(QStringLiteral("p"));
  projet.couleurFond = 0xFF00FF00;
  for (Element e : {clipVideo(QStringLiteral("a"), transparent, 0, 1), clipVideo(QStringLiteral("b"), opaque, 0, 1)}) {
    // The files made above have no sound stream, so the clips must not ask for one.
    e.sourceAAudio = false;
    projet.principale().elements.push_back(std::make_unique<Element>(e));
  }
  recalerPrincipale(projet);
  const QString chemin = sortie("fond.mp4");
  TacheFfmpeg tache;
  const auto issue = rendre(projet, chemin, tache);
  ASSERT_TRUE(issue.valeur.has_value()) << issue.erreur.value_or(QString()).toStdString();
  struct Cas {
    double t;
    int x;
    QColor couleur;
  };
  // The first clip plays from 0 to 1 s and the second from 1 to 2 s. At x = 240 the same point
  // shows green through the first and blue from the second.
  for (const Cas& c : {Cas{0.5, 80, QColor(255, 0, 0)}, Cas{0.5, 240, QColor(0, 255, 0)}, Cas{1.5, 240, QColor(0, 0, 255)}}) {
    const auto couleur = couleurA(chemin, c.t, c.x, 90);
    ASSERT_TRUE(couleur.has_value());
    EXPECT_TRUE(prochesCouleurs(*couleur, c.couleur)) << c.t << " s, x " << c.x << ": " << couleur->name().toStdString();
  }
  EXPECT_TRUE(resteDuTravail().isEmpty());
}

// A file replaced by one with transparency is probed again rather than taken as it was.
TEST_F(Rendu, SourcesAreKnownOpaqueWhileTheyStayTheSame) {
  const QString video = sortie("source.mov");
  const QString autre = sortie("autre.mov");
  const auto fabriquer = [](const QString& chemin, const char* codec, const char* pixels) {
    return ffmpegReel({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=1", "-c:v", codec, "-pix_fmt", pixels, chemin});
  };
  ASSERT_TRUE(fabriquer(video, "libx264", "yuv420p"));
  ASSERT_TRUE(fabriquer(autre, "qtrle", "argb"));
  // A repeated path counts once in the resulting set, and a file that does not exist is left out
  // without making the whole query fail.
  const QStringList chemins{video, autre, video, sortie("absente.mov")};
  EXPECT_EQ(attendre(sourcesOpaques(chemins)).valeur, QSet<QString>{video});
  // QFile::copy refuses to write over an existing file, so the old one has to go first. The path
  // stays the same while the content changes.
  ASSERT_TRUE(QFile::remove(video));
  ASSERT_TRUE(QFile::copy(autre, video));
  const QStringList seule{video};
  // The answer must depend on the file as it is now, not on its path alone. An outcome without a
  // value would not equal an empty set, so a failed query does not pass for this result.
  EXPECT_EQ(attendre(sourcesOpaques(seule)).valeur, QSet<QString>{});
}

TEST_F(Rendu, ThreeHundredClipsWithTransitionsRender) {
  Ffmpeg::oublier();
  const QString rouge = fichiers.filePath(QStringLiteral("rouge.mp4"));
  ASSERT_TRUE(fabriquerClipUni(rouge, QStringLiteral("red"), 1));
  Projet projet(QStringLiteral("p"));
  for (int i = 0; i < 300; ++i) {
    Element e = clipVideo(QStringLiteral("c%1").arg(i), rouge, 0, 0.2);
    e.dureeSource = 1;
    e.cadenceSource = 10;  // fewer frames through the three hundred overlays
    // The first clip has nothing before it to blend with. The others alternate cross-fades and
    // slides, and their 0.1 s transitions use up the whole 0.2 s of a clip that has one at each
    // end.
    if (i > 0) {
      e.transition = i % 2 ? TypeTransition::enchaine : TypeTransition::glissement;
      e.dureeTransition = 0.1;
    }
    projet.principale().elements.push_back(std::make_unique<Element>(e));
  }
  recalerPrincipale(projet);
  ParametresRendu parametres = parametresTypes(sortie("film.mp4"), QStringLiteral("/g"));
  // 131072 bytes is what Linux accepts for a single argument with 4 KiB pages. Beyond that the
  // process would not even start, so this check keeps the test meaningful if graphs become
  // shorter: the graph must travel in a file.
  EXPECT_GT(planifierRendu(projet, {}, parametres).graphe.toUtf8().size(), 131072);
  TacheFfmpeg tache;
  const auto issue = rendre(projet, sortie("film.mp4"), tache);
  ASSERT_TRUE(issue.valeur.has_value()) << issue.erreur.value_or("annulé").toStdString();
  EXPECT_EQ(issue.valeur->cadence, 10);
  // 300 clips of 0.2 s overlap 299 times by 0.1 s: 60 - 29.9 = 30.1 s, within one frame at 10 fps.
  EXPECT_NEAR(lireFaits(sortie("film.mp4")).dureeImage, 300 * 0.2 - 299 * 0.1, 1.0 / 10 + 1e-3);
  EXPECT_TRUE(resteDuTravail().isEmpty());
}

}  // namespace
