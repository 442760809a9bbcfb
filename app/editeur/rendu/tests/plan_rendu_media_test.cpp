#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

#include <app/editeur/ffmpeg/tests/media_test_support.h>
#include <app/editeur/rendu/plan_rendu.h>
#include "projets_types.h"
#include "rendu_media_support.h"
#include <app/editeur/modele/edition.h>
#include <app/editeur/ffmpeg/tache_ffmpeg.h>

namespace {

struct Echantillon {
  double t;
  int x, y;
  QColor couleur;
};
struct Attendu {
  std::vector<Echantillon> couleurs;
  std::vector<double> sonoreA;    // times where a tone is heard
  std::vector<double> silenceA;   // times where nothing is
};

const QColor kRouge(255, 0, 0), kBleu(0, 0, 255), kVert(0, 128, 0), kNoir(0, 0, 0), kBlanc(255, 255, 255);

// What each case must show; the test layers hold a white 100x40 box at the centre of the canvas.
Attendu attenduPour(const QString& nom) {
  if (nom == "vide") return {{{0.25, 160, 90, QColor(0x10, 0x20, 0x30)}}, {}, {0.1}};
  if (nom == "deux_clips_et_texte_plus_long") {
    return {{{0.5, 160, 20, kRouge}, {2.5, 160, 20, kBleu}, {3, 160, 90, kBlanc}, {4.5, 160, 20, kNoir},
             {4.5, 160, 90, kBlanc}, {0.5, 160, 90, kRouge}},
            {0.5, 2.5},
            {4.2}};
  }
  if (nom == "fondu_enchaine") {
    return {{{1, 160, 90, kRouge}, {2.5, 160, 90, QColor(128, 0, 128)}, {4, 160, 90, kBleu}}, {1, 2.5, 4}, {}};
  }
  if (nom == "glissement_et_noir") {
    // b slides in from the right over 1.5..2; c follows a fade to black at 3.5 and is muted.
    return {{{1, 160, 90, kRouge}, {1.6, 20, 90, kRouge}, {2.5, 160, 90, kBleu}, {3.5, 160, 90, kNoir},
             {5, 160, 90, kVert}},
            {1, 2.5},
            {5}};
  }
  if (nom == "vitesses") {
    // The last clip is turned a quarter: a 100x180 picture in the middle.
    return {{{0.25, 160, 90, kRouge}, {2, 160, 90, kBleu}, {4, 160, 90, kVert}, {4, 20, 90, kNoir}}, {0.25, 2, 4}, {}};
  }
  if (nom == "texte_machine_puis_fondu") {
    return {{{0.5, 160, 90, kRouge}, {1.5, 160, 90, kBlanc}, {3, 160, 90, kBlanc}, {5, 160, 20, kNoir},
             {5, 160, 90, kBlanc}},
            {1},
            {4}};
  }
  if (nom == "animations_plus_longues_que_le_texte") {
    return {{{0.2, 160, 90, kNoir}, {0.7, 160, 90, kBlanc}, {1.2, 160, 90, kBlanc}}, {}, {}};
  }
  if (nom == "opacites_et_glissements") {
    return {{{1, 40, 90, kBleu}, {1, 280, 90, kRouge}, {2.2, 160, 160, kVert}, {2.2, 160, 20, kRouge},
             {1, 160, 90, kBlanc}},
            {1},
            {}};
  }
  if (nom == "principale_masquee") return {{{1, 160, 90, QColor(0, 255, 0)}}, {}, {1}};
  if (nom == "segments_blancs") {
    return {{{0.5, 20, 20, kBlanc}, {1.5, 20, 20, kBlanc}, {2.25, 160, 90, kBlanc}}, {}, {1.5}};
  }
  if (nom == "duree_arrondie") return {{{6, 160, 90, kBlanc}, {0.5, 20, 20, kRouge}}, {0.5}, {6}};
  if (nom == "calque_recadre_qui_glisse") {
    return {{{1.5, 160, 90, kBlanc}, {1.5, 100, 90, kRouge}, {1.5, 160, 60, kRouge}}, {1.5}, {}};
  }
  if (nom == "clips_sans_fond") {
    // b fades from black over 2..2.5 and c, a quarter turned, stands on the black background.
    return {{{1, 160, 90, kRouge}, {3, 160, 90, kBleu}, {2.01, 160, 90, kNoir}, {4.3, 160, 90, kVert}, {4.3, 20, 90, kNoir}},
            {1, 3},
            {}};
  }
  if (nom == "sons_et_boucles") {
    // The main clip loops past its 3 s source, picture and sound.
    return {{{3.5, 20, 20, kRouge}, {2, 160, 90, kBleu}}, {3.5, 4.05}, {}};
  }
  return {};
}

// Each case's layer pictures: the still one, and the frames of its painted animations.
bool peindreCalques(const CalquesRendu& calques) {
  QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter(&image).fillRect(110, 70, 100, 40, Qt::white);
  for (const CalqueRendu& calque : calques) {
    const QImage still = calque.position ? image.copy(QRect(*calque.position, QSize(100, 40))) : image;
    if (!still.save(calque.image)) return false;
    for (const auto& motif : {calque.entree, calque.sortie}) {
      if (!motif) continue;
      for (int i = 0; i < 30; ++i) {
        const QString nom = QString(*motif).replace(QStringLiteral("%04d"), QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
        if (!image.save(nom)) return false;
      }
    }
  }
  return true;
}

// Writes the plan's graph where its command reads it and runs the command; the failure, if any.
std::optional<QString> executerPlan(const PlanRendu& plan, const QString& sortie, const QString& script) {
  QFile graphe(script);
  if (!graphe.open(QIODevice::WriteOnly) || graphe.write(plan.graphe.toUtf8()) < 0) return QStringLiteral("graphe");
  graphe.close();
  TacheFfmpeg tache;
  const auto issue = attendre(tache.executer(plan.arguments, sortie), std::chrono::minutes(3));
  if (issue.valeur) return std::nullopt;
  return issue.erreur.value_or(QStringLiteral("annulé"));
}

// The end of the last frame of a render `duree` long: the frame that starts before it is written whole.
double finDuDernierCadre(double duree, int cadence) { return std::ceil(duree * cadence - 1e-6) / cadence; }

// Both streams end with the last frame, as each reader reads them: the picture on its end, the sound
// within one of its own frames (1024 samples).
void attendreFinsEnsemble(const QString& sortie, double fin, const std::string& cas) {
  constexpr double kTrameSon = 1024.0 / 48000;
  const FinsDesFlux fins = finsDesFlux(sortie);
  EXPECT_NEAR(fins.imageFfprobe, fin, 1e-3) << cas << ": the picture per ffprobe";
  EXPECT_NEAR(fins.imageGst, fin, 1e-3) << cas << ": the picture per GStreamer";
  EXPECT_NEAR(fins.sonFfprobe, fin, kTrameSon) << cas << ": the sound per ffprobe";
  EXPECT_NEAR(fins.sonGst, fin, kTrameSon) << cas << ": the sound per GStreamer";
}

class GraphesReels : public ::testing::TestWithParam<ProjetType> {
 protected:
  static void SetUpTestSuite() {
    dossier = std::make_unique<QTemporaryDir>();
    const QString clips = dossier->filePath(QStringLiteral("clips"));
    QDir().mkpath(clips);
    QDir().mkpath(dossier->filePath(QStringLiteral("calques")));
    pret = fabriquerClipUni(clips + "/rouge.mp4", "red") && fabriquerClipUni(clips + "/bleu.mp4", "blue") &&
           fabriquerClipUni(clips + "/vert.mp4", "green") && fabriquerSon(clips + "/son.m4a");
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    pret = pret && image.save(clips + "/image.png");
  }
  static void TearDownTestSuite() { dossier.reset(); }

  static inline std::unique_ptr<QTemporaryDir> dossier;
  static inline bool pret = false;
};

TEST_P(GraphesReels, RenderWhatTheProjectShows) {
  ASSERT_TRUE(pret);
  const Racines racines{dossier->filePath(QStringLiteral("clips")), dossier->filePath(QStringLiteral("calques"))};
  const CasRendu cas = construireCas(GetParam(), racines);
  ASSERT_TRUE(peindreCalques(cas.calques));
  const QString nom = QString::fromLatin1(GetParam().nom);
  const QString sortie = dossier->filePath(nom + QStringLiteral(".mp4"));
  const QString script = dossier->filePath(nom + QStringLiteral(".graphe"));
  const PlanRendu plan = planifierRendu(cas.projet, cas.calques, parametresDuCas(cas, sortie, script));
  const auto erreur = executerPlan(plan, sortie, script);
  ASSERT_FALSE(erreur.has_value()) << erreur->toStdString();

  const FaitsVideo faits = lireFaits(sortie);
  EXPECT_EQ(faits.flux, (QStringList{"video", "audio"}));
  EXPECT_EQ(faits.largeur, 320);
  EXPECT_EQ(faits.hauteur, 180);
  EXPECT_NEAR(faits.dureeImage, plan.duree, 1.0 / 30 + 1e-3);
  EXPECT_NEAR(faits.duree, plan.duree, 1.0 / 30 + 0.03);
  attendreFinsEnsemble(sortie, finDuDernierCadre(plan.duree, 30), nom.toStdString());

  const Attendu attendu = attenduPour(nom);
  for (const Echantillon& e : attendu.couleurs) {
    const auto couleur = couleurA(sortie, e.t, e.x, e.y);
    ASSERT_TRUE(couleur.has_value());
    EXPECT_TRUE(prochesCouleurs(*couleur, e.couleur))
        << "at " << e.t << " s (" << e.x << "," << e.y << "): " << couleur->name().toStdString() << " instead of "
        << e.couleur.name().toStdString();
  }
  for (double t : attendu.sonoreA) EXPECT_GT(niveauSon(sortie, t, 0.2).value_or(-1000), -40) << "silent at " << t;
  for (double t : attendu.silenceA) EXPECT_LT(niveauSon(sortie, t, 0.2).value_or(0), -70) << "heard at " << t;
}

// The same layer as a whole transparent canvas or cropped to its box gives the same pictures.
TEST_F(GraphesReels, ACroppedLayerRendersTheSameAsTheWholeCanvas) {
  ASSERT_TRUE(pret);
  const Racines racines{dossier->filePath(QStringLiteral("clips")), dossier->filePath(QStringLiteral("calques"))};
  const auto type = std::find_if(projetsTypes().begin(), projetsTypes().end(),
                                 [](const ProjetType& t) { return QLatin1String(t.nom) == "calque_recadre_qui_glisse"; });
  ASSERT_NE(type, projetsTypes().end());
  QStringList empreintes;
  for (const bool recadre : {false, true}) {
    CasRendu cas = construireCas(*type, racines);
    CalqueRendu& calque = cas.calques["t"];
    if (!recadre) calque.position.reset();
    calque.image = dossier->filePath(recadre ? QStringLiteral("recadre.png") : QStringLiteral("entier.png"));
    ASSERT_TRUE(peindreCalques(cas.calques));
    const QString sortie = dossier->filePath(recadre ? QStringLiteral("recadre.mp4") : QStringLiteral("entier.mp4"));
    const QString script = sortie + QStringLiteral(".graphe");
    const auto erreur = executerPlan(planifierRendu(cas.projet, cas.calques, parametresTypes(sortie, script)), sortie, script);
    ASSERT_FALSE(erreur.has_value()) << erreur->toStdString();
    QProcess empreinte;
    empreinte.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), sortie,
                                                QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-f"),
                                                QStringLiteral("framemd5"), QStringLiteral("-")});
    ASSERT_TRUE(empreinte.waitForFinished(60'000));
    empreintes << QString::fromUtf8(empreinte.readAllStandardOutput());
  }
  EXPECT_GT(empreintes[0].count(QLatin1Char('\n')), 80);
  EXPECT_EQ(empreintes[0].toStdString(), empreintes[1].toStdString());
}

// The decoded pictures of a video, one line a frame with its time and checksum.
QString empreintesImages(const QString& video) {
  QProcess empreinte;
  empreinte.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), video,
                                              QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-f"),
                                              QStringLiteral("framemd5"), QStringLiteral("-")});
  if (!empreinte.waitForFinished(60'000)) return QString();
  return QString::fromUtf8(empreinte.readAllStandardOutput());
}

// A moving 320x180 picture with sound, of `secondes` at `cadence`, in the pixel format given.
bool fabriquerMire(const QString& chemin, const QString& cadence, double secondes, const QString& pixels,
                   const QStringList& options = {}) {
  const QString d = QString::number(secondes, 'f', 3);
  return ffmpegReel(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc2=s=320x180:r=%1:d=%2").arg(cadence, d), QStringLiteral("-f"),
                                QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=440:d=") + d,
                                QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                                QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), pixels} +
                    options + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), chemin});
}

// Without the background under a clip that fills the canvas, the video is the same to the bit:
// whatever the source's pixel format or tags, a slowed clip, or a source shorter than its clip.
// (Frames off the output's grid at a clip's end are another matter: see the next test.)
TEST_F(GraphesReels, AnOpaqueClipThatFillsTheCanvasRendersTheSameWithoutItsBackground) {
  ASSERT_TRUE(pret);
  struct Source {
    const char* nom;
    const char* pixels;
    QStringList options;
  };
  const Source sources[] = {
      {"mire.mp4", "yuv420p", {}},
      {"pleine.mp4", "yuvj420p", {QStringLiteral("-color_range"), QStringLiteral("pc")}},
      {"hd.mp4", "yuv420p", {QStringLiteral("-colorspace"), QStringLiteral("bt709"), QStringLiteral("-color_primaries"),
                             QStringLiteral("bt709"), QStringLiteral("-color_trc"), QStringLiteral("bt709")}},
      {"pleine444.mp4", "yuv444p", {}},
  };
  for (const Source& source : sources) {
    const QString chemin = dossier->filePath(QLatin1String(source.nom));
    ASSERT_TRUE(fabriquerMire(chemin, QStringLiteral("30"), 3, QLatin1String(source.pixels), source.options));
    const QString court = chemin + QStringLiteral(".court.mp4");
    ASSERT_TRUE(fabriquerMire(court, QStringLiteral("30"), 1.3, QLatin1String(source.pixels), source.options));
    Projet projet(QStringLiteral("p"));
    Element lent = clipVideo(QStringLiteral("b"), chemin, 0, 2.5);
    lent.vitesse = 0.5;
    lent.transition = TypeTransition::noir;
    lent.dureeTransition = 0.4;
    Element tenu = clipVideo(QStringLiteral("d"), court, 0, 2);  // holds its last picture
    for (Element e : {clipVideo(QStringLiteral("a"), chemin, 0, 2), lent, tenu})
      projet.principale().elements.push_back(std::make_unique<Element>(e));
    recalerPrincipale(projet);
    QStringList empreintes;
    for (const bool sansFond : {false, true}) {
      const QString sortie = chemin + (sansFond ? QStringLiteral(".sans.mp4") : QStringLiteral(".fond.mp4"));
      const QString script = sortie + QStringLiteral(".graphe");
      ParametresRendu parametres = parametresTypes(sortie, script);
      if (sansFond) parametres.sourcesOpaques = {chemin, court};
      const PlanRendu plan = planifierRendu(projet, {}, parametres);
      EXPECT_EQ(plan.graphe.contains(QLatin1String("color=")), !sansFond) << source.nom;
      const auto erreur = executerPlan(plan, sortie, script);
      ASSERT_FALSE(erreur.has_value()) << erreur->toStdString();
      empreintes << empreintesImages(sortie);
    }
    EXPECT_GT(empreintes[0].count(QLatin1Char('\n')), 190) << source.nom;
    EXPECT_EQ(empreintes[0].toStdString(), empreintes[1].toStdString()) << source.nom;
  }
}

// A clip whose frames fall between the output's ends on its own length: the next clip starts on
// time rather than one frame late.
TEST_F(GraphesReels, AClipAtAnotherFrameRateEndsOnItsLength) {
  ASSERT_TRUE(pret);
  const QString rouge = dossier->filePath(QStringLiteral("rouge25.mp4"));
  const QString bleu = dossier->filePath(QStringLiteral("bleu25.mp4"));
  for (const auto& [chemin, couleur] : {std::pair{rouge, "red"}, std::pair{bleu, "blue"}}) {
    ASSERT_TRUE(ffmpegReel({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("color=c=%1:s=320x180:r=25:d=3").arg(QLatin1String(couleur)),
                            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                            QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), chemin}));
  }
  Projet projet(QStringLiteral("p"));
  for (Element e : {clipVideo(QStringLiteral("a"), rouge, 0, 1.9), clipVideo(QStringLiteral("b"), bleu, 0, 1.9)}) {
    e.sourceAAudio = false;
    projet.principale().elements.push_back(std::make_unique<Element>(e));
  }
  recalerPrincipale(projet);
  const QString sortie = dossier->filePath(QStringLiteral("cadences.mp4"));
  const QString script = sortie + QStringLiteral(".graphe");
  ParametresRendu parametres = parametresTypes(sortie, script);
  parametres.sourcesOpaques = {rouge, bleu};
  const auto erreur = executerPlan(planifierRendu(projet, {}, parametres), sortie, script);
  ASSERT_FALSE(erreur.has_value()) << erreur->toStdString();
  // Frame 56 (1.867 s) is the first clip's last, frame 57 (1.9 s) the second's first; a picture is read
  // at the first frame from the time given.
  struct Cas {
    double t;
    QColor couleur;
  };
  for (const Cas& c : {Cas{1.85, kRouge}, Cas{1.88, kBleu}}) {
    const auto couleur = couleurA(sortie, c.t, 160, 90);
    ASSERT_TRUE(couleur.has_value());
    EXPECT_TRUE(prochesCouleurs(*couleur, c.couleur)) << c.t << " s: " << couleur->name().toStdString();
  }
  EXPECT_NEAR(lireFaits(sortie).dureeImage, 3.8, 1.0 / 30 + 1e-3);
}

// Clips and layers whose ends fall between two frames: each frame shows what the preview shows at
// its time, the export's last one the picture that lasts to the project's end.
TEST_F(GraphesReels, TheLastFramesShowWhatLastsToTheirEnd) {
  ASSERT_TRUE(pret);
  const Racines racines{dossier->filePath(QStringLiteral("clips")), dossier->filePath(QStringLiteral("calques"))};
  Projet projet(QStringLiteral("fin"));
  Element b = clipVideo(QStringLiteral("b"), racines.clips + QStringLiteral("/bleu.mp4"), 0, 2.189);
  b.transition = TypeTransition::enchaine;
  b.dureeTransition = 0.5;
  for (Element e : {clipVideo(QStringLiteral("a"), racines.clips + QStringLiteral("/rouge.mp4"), 0, 2.2), b})
    projet.principale().elements.push_back(std::make_unique<Element>(e));
  recalerPrincipale(projet);
  auto piste = std::make_unique<Piste>(QStringLiteral("p1"), TypePiste::superposition);
  Element texte = clipCalque(QStringLiteral("t"), TypeElement::texte, 0.2, 1.4);
  texte.texte = StyleTexte{};
  texte.texte->texte = QStringLiteral("Bonjour");
  piste->elements.push_back(std::make_unique<Element>(texte));
  piste->elements.push_back(std::make_unique<Element>(clipCalque(QStringLiteral("i"), TypeElement::image, 2.01, 2.879)));
  projet.pistes.insert(projet.pistes.begin(), std::move(piste));
  ASSERT_NEAR(projet.duree(), 4.889, 1e-9);

  CalquesRendu calques;
  for (const char* id : {"t", "i"}) {
    calques.insert(QLatin1String(id), CalqueRendu{racines.calques + QStringLiteral("/fin_%1.png").arg(QLatin1String(id)),
                                                  std::nullopt, std::nullopt, std::nullopt});
  }
  ASSERT_TRUE(peindreCalques(calques));
  const QString sortie = dossier->filePath(QStringLiteral("fin.mp4"));
  const QString script = sortie + QStringLiteral(".graphe");
  const auto erreur = executerPlan(planifierRendu(projet, calques, parametresTypes(sortie, script)), sortie, script);
  ASSERT_FALSE(erreur.has_value()) << erreur->toStdString();
  EXPECT_NEAR(lireFaits(sortie).dureeImage, 4.9, 1e-3);  // frames 0 to 146

  // Frame k is read at (k - 0.5) / 30. The blue clip lasts to 3.889 s (frame 116), the image from
  // 2.01 s (frame 61, frame 60 still in the cross-fade) to the end, frame 146 at 4.867 s; the text
  // ends at 1.6 s, on frame 48.
  struct Cas {
    int cadre, x, y;
    QColor couleur;
    bool montre = true;
  };
  for (const Cas& c : {Cas{146, 160, 90, kBlanc}, Cas{145, 160, 90, kBlanc}, Cas{146, 20, 20, kNoir},
                       Cas{116, 20, 20, kBleu}, Cas{117, 20, 20, kNoir}, Cas{61, 160, 90, kBlanc},
                       Cas{60, 160, 90, kBlanc, false}, Cas{47, 160, 90, kBlanc}, Cas{48, 160, 90, kRouge}}) {
    const auto couleur = couleurA(sortie, (c.cadre - 0.5) / 30, c.x, c.y);
    ASSERT_TRUE(couleur.has_value());
    EXPECT_EQ(prochesCouleurs(*couleur, c.couleur), c.montre)
        << "frame " << c.cadre << " (" << c.x << "," << c.y << "): " << couleur->name().toStdString()
        << (c.montre ? " instead of " : " against ") << c.couleur.name().toStdString();
  }
}

// Short clips one after the other: each starts on the frame of its place on the timeline, however
// many came before, with their sound to the end.
TEST_F(GraphesReels, ManyShortClipsEachStartOnTheirFrame) {
  ASSERT_TRUE(pret);
  for (const bool opaques : {false, true}) {
    const QString rouge = dossier->filePath(QStringLiteral("clips/rouge.mp4"));
    const QString bleu = dossier->filePath(QStringLiteral("clips/bleu.mp4"));
    Projet projet(QStringLiteral("courts"));
    for (int i = 0; i < 6; ++i) {
      projet.principale().elements.push_back(
          std::make_unique<Element>(clipVideo(QStringLiteral("c%1").arg(i), i % 2 == 0 ? rouge : bleu, 0, 1.01)));
    }
    recalerPrincipale(projet);
    const QString sortie = dossier->filePath(QStringLiteral("courts%1.mp4").arg(int(opaques)));
    const QString script = sortie + QStringLiteral(".graphe");
    ParametresRendu parametres = parametresTypes(sortie, script);
    if (opaques) parametres.sourcesOpaques = {rouge, bleu};
    const auto erreur = executerPlan(planifierRendu(projet, {}, parametres), sortie, script);
    ASSERT_FALSE(erreur.has_value()) << erreur->toStdString();
    EXPECT_NEAR(lireFaits(sortie).dureeImage, 182.0 / 30, 1e-3);
    // The last clip starts at 5.05 s: frame 152 (5.067 s) is its first, frame 151 the one before's.
    // Frame k is read at (k - 0.5) / 30.
    for (const auto& [cadre, couleur] : {std::pair{151, kRouge}, std::pair{152, kBleu}, std::pair{181, kBleu},
                                         std::pair{31, kBleu}, std::pair{30, kRouge}}) {
      const auto lue = couleurA(sortie, (cadre - 0.5) / 30, 160, 90);
      ASSERT_TRUE(lue.has_value());
      EXPECT_TRUE(prochesCouleurs(*lue, couleur))
          << (opaques ? "opaque, " : "") << "frame " << cadre << ": " << lue->name().toStdString();
    }
    EXPECT_GT(niveauSon(sortie, 5.8, 0.2).value_or(-1000), -40) << "the last clip's sound";
  }
}

// Lengths that fall between two frames, at several rates, with and without a transition and a
// sound of its own track: the picture goes on to the end of the frame that starts before the end,
// which shows the last clip, and the sound with it. The second clip's length puts the end just past
// a frame (4.37 s at 30 i/s: frame 131 starts 3 ms before it) or well into one (3.889 s).
TEST_F(GraphesReels, TheSoundEndsWithTheLastFrame) {
  ASSERT_TRUE(pret);
  struct Cas {
    int cadence;
    bool fondu;  // a 0.5 s cross-fade into the second clip
    bool musique;
    double second;
  };
  for (const Cas& c : {Cas{30, false, false, 2.17}, Cas{30, true, false, 2.189}, Cas{24, true, false, 2.1},
                       Cas{25, false, true, 2.21}, Cas{60, true, true, 2.102}}) {
    const double duree = 2.2 + c.second - (c.fondu ? 0.5 : 0);
    const std::string nom = std::to_string(duree) + " s at " + std::to_string(c.cadence) +
                            (c.fondu ? " i/s, cross-fade" : " i/s") + (c.musique ? ", music track" : "");
    Projet projet(QStringLiteral("fins"));
    Element b = clipVideo(QStringLiteral("b"), dossier->filePath(QStringLiteral("clips/bleu.mp4")), 0, c.second);
    if (c.fondu) {
      b.transition = TypeTransition::enchaine;
      b.dureeTransition = 0.5;
    }
    for (Element e : {clipVideo(QStringLiteral("a"), dossier->filePath(QStringLiteral("clips/rouge.mp4")), 0, 2.2), b})
      projet.principale().elements.push_back(std::make_unique<Element>(e));
    recalerPrincipale(projet);
    if (c.musique) {
      auto piste = std::make_unique<Piste>(QStringLiteral("m"), TypePiste::audio);
      Element son = clipVideo(QStringLiteral("s"), dossier->filePath(QStringLiteral("clips/son.m4a")), 0.5, 3);
      son.type = TypeElement::audio;
      son.volume = 0.5;
      piste->elements.push_back(std::make_unique<Element>(son));
      projet.pistes.push_back(std::move(piste));
    }
    ASSERT_NEAR(projet.duree(), duree, 1e-9) << nom;

    const QString sortie = dossier->filePath(QStringLiteral("fins%1_%2.mp4").arg(c.cadence).arg(int(c.fondu)));
    const QString script = sortie + QStringLiteral(".graphe");
    ParametresRendu parametres = parametresTypes(sortie, script);
    parametres.cadence = c.cadence;
    const auto erreur = executerPlan(planifierRendu(projet, {}, parametres), sortie, script);
    ASSERT_FALSE(erreur.has_value()) << nom << ": " << erreur->toStdString();

    const double fin = finDuDernierCadre(duree, c.cadence);
    attendreFinsEnsemble(sortie, fin, nom);
    // The last frame is read just before its own time.
    const auto derniere = couleurA(sortie, fin - 1.5 / c.cadence, 160, 90);
    ASSERT_TRUE(derniere.has_value());
    EXPECT_TRUE(prochesCouleurs(*derniere, kBleu)) << nom << ": " << derniere->name().toStdString();
    EXPECT_GT(niveauSon(sortie, duree - 0.2, 0.15).value_or(-1000), -40) << nom << ": the last clip's sound";
  }
}

INSTANTIATE_TEST_SUITE_P(Projets, GraphesReels, ::testing::ValuesIn(projetsTypes()),
                         [](const auto& info) { return std::string(info.param.nom); });

}  // namespace
