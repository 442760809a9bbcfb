#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

#include "media_test_support.h"
#include "plan_rendu.h"
#include "projets_types.h"
#include "rendu_media_support.h"
#include "tache_ffmpeg.h"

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
  const PlanRendu plan = planifierRendu(cas.projet, cas.calques, parametresTypes(sortie, script));
  const auto erreur = executerPlan(plan, sortie, script);
  ASSERT_FALSE(erreur.has_value()) << erreur->toStdString();

  const FaitsVideo faits = lireFaits(sortie);
  EXPECT_EQ(faits.flux, (QStringList{"video", "audio"}));
  EXPECT_EQ(faits.largeur, 320);
  EXPECT_EQ(faits.hauteur, 180);
  EXPECT_NEAR(faits.dureeImage, plan.duree, 1.0 / 30 + 1e-3);
  EXPECT_NEAR(faits.duree, plan.duree, 1.0 / 30 + 0.03);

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

INSTANTIATE_TEST_SUITE_P(Projets, GraphesReels, ::testing::ValuesIn(projetsTypes()),
                         [](const auto& info) { return std::string(info.param.nom); });

}  // namespace
