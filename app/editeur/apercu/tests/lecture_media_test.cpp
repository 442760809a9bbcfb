// Real players on clips made here by the real ffmpeg.

#include <app/editeur/apercu/apercu_montage.h>
#include "apercu_reel.h"
#include <app/editeur/lecture/lecteurs_qt.h>
#include <app/editeur/lecture/synchro_lecture.h>

#include <orvane_capture/native/test_support/cpu_hogs.h>
#include "ecoute_moniteur.h"
#include <app/editeur/modele/edition.h>
#include <app/editeur/lecture/tests/faux_lecteurs.h>
#include <app/editeur/ffmpeg/tests/media_test_support.h>
#include <orvane_capture/native/test_support/real_time_check.h>

#include <QCoreApplication>

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What a correcting seek of these small clips may take on a loaded machine.
constexpr double kDureeRecherche = 0.1;

struct Fichiers {
  QTemporaryDir dossier;
  QString chemin(const QString& nom) const { return dossier.filePath(nom); }

  // A silent 320x180 clip of one colour at 30 frames a second.
  QString uni(const QString& nom, const QString& couleur, double secondes) const {
    const QString sortie = chemin(nom);
    const bool fait = ffmpegReel({"-f", "lavfi", "-i", QStringLiteral("color=c=%1:s=320x180:r=30:d=%2").arg(couleur).arg(secondes),
                                  "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "30", sortie});
    return fait ? sortie : QString();
  }
};

Element clipSur(const QString& id, const QString& chemin, double duree) {
  Element e = video(id, chemin, duree);
  e.dureeSource = duree;
  return e;
}

TEST(LectureReelle, TroisSecondesDeLectureRestentPresDeLaTete) {
  Fichiers f;
  const QString source = f.chemin("mire.mp4");
  ASSERT_TRUE(fabriquerClip(source, 6, true));
  // A machine that wakes the test a good part of a seek late leaves the player behind with it.
  orvane::real_time_test::RunOnTime(kDureeRecherche / 2, [&] {
    // From the start, and from a place the paused player was moved to first.
    for (double depart : {0.0, 2.0}) {
      Apercu a(projetAvec({clipSur("a", source, 6)}));
      a.c->deplacerTete(depart);
      const QString cle = MoteurLecture::clePrincipale(*a.c->projet().principale().elements[0]);
      ASSERT_TRUE(attendreQue([&] { return a.moteur.video(cle) != nullptr; }, std::chrono::seconds(10)));
      a.moteur.lire();
      QElapsedTimer horloge;
      horloge.start();
      double pire = 0;
      attendreQue([&] {
        LecteurVideo* l = a.moteur.video(cle);
        // Once the player has had a moment to start, its place never strays past the allowed drift.
        if (l != nullptr && horloge.elapsed() > 500) {
          pire = std::max(pire, std::abs(l->position() - a.c->tete.valeur()));
        }
        return horloge.elapsed() >= 3000;
      }, std::chrono::seconds(5));
      EXPECT_TRUE(a.c->enLecture.valeur()) << "from " << depart;
      EXPECT_GT(a.c->tete.valeur(), depart + 2.5);
      // Past the allowed drift the engine seeks the player back, which takes a seek's own time.
      EXPECT_LT(pire, SynchroLecture::kDeriveMax + kDureeRecherche) << "from " << depart;
      a.moteur.pause();
    }
  });
}

// A project just opened whose clip is cut 2000 s into a forty-minute file, beside a busy loop on
// every core: the first picture its player offers the preview is the playhead's, not its file's
// start nor a picture on the way to it.
TEST(LectureReelle, LaPremiereImageALOuvertureEstCelleDeLaTete) {
  const QString source = quaranteMinutesDeBips();
  ASSERT_FALSE(source.isEmpty());
  const orvane::testing_load::CpuHogs charge(std::max(1U, std::thread::hardware_concurrency()));
  for (const double entree : {2000.0, 0.0}) {
    Element clip = clipSur("long", source, 12);
    clip.entree = entree;
    clip.dureeSource = 2400;
    Apercu a(projetAvec({clip}));
    const QString cle = MoteurLecture::clePrincipale(*a.c->projet().principale().elements[0]);
    std::vector<double> offertes;  // the places of the pictures the preview could show, in order
    const auto noter = [&] {
      LecteurVideo* l = a.moteur.video(cle);
      if (l == nullptr || l->image().isNull()) return;
      if (offertes.empty() || offertes.back() != l->instantImage()) offertes.push_back(l->instantImage());
    };
    QObject::connect(&a.moteur, &MoteurLecture::imageVideo, noter);
    QObject::connect(&a.moteur, &MoteurLecture::revisionChangee, noter);
    ASSERT_TRUE(attendreQue([&] { return a.moteur.video(cle) != nullptr; }, std::chrono::seconds(10))) << entree;
    // A loaded machine may take a second or more to open the file; what matters is which pictures
    // come, so every one offered in the 700 ms after the first is looked at too.
    ASSERT_TRUE(attendreQue([&] { return !offertes.empty(); }, std::chrono::seconds(10)))
        << "from " << entree << ": no picture";
    attendreQue([] { return false; }, std::chrono::milliseconds(700));
    for (const double place : offertes) {
      EXPECT_NEAR(place, entree, 1.0 / 30 + 0.002) << "from " << entree << ": a picture of another place";
    }
  }
}

TEST(LectureReelle, UnFonduEnchaineMontreLesDeuxClips) {
  Fichiers f;
  const QString rouge = f.uni("rouge.mp4", "red", 3);
  const QString bleu = f.uni("bleu.mp4", "blue", 3);
  ASSERT_FALSE(rouge.isEmpty());
  ASSERT_FALSE(bleu.isEmpty());
  Element b = clipSur("b", bleu, 3);
  b.transition = TypeTransition::enchaine;
  b.dureeTransition = 1;
  Apercu a(projetAvec({clipSur("a", rouge, 3), b}));
  a.c->deplacerTete(2.5);  // half-way through the second clip's entry
  const auto pret = [&](const QString& chemin) {
    LecteurVideo* l = a.moteur.video(QStringLiteral("p:") + chemin);
    return l != nullptr && !l->image().isNull();
  };
  ASSERT_TRUE(attendreQue([&] { return pret(rouge) && pret(bleu); }, std::chrono::seconds(10)));
  QCoreApplication::processEvents();
  const QColor milieu = QColor::fromRgb(a.vue.grab().toImage().pixel(160, 90));
  EXPECT_GT(milieu.red(), 80) << milieu.name().toStdString();
  EXPECT_GT(milieu.blue(), 80) << milieu.name().toStdString();
  EXPECT_LT(milieu.green(), 40) << milieu.name().toStdString();
}

// Each → step of a frame shows, once paused, the frame at the playhead. The player seeks in whole
// milliseconds and a frame's start seldom falls on one: rounded down, the seek shows the frame before.
// The file's frames are reordered, as most cameras' are: its pictures' stamps run two frames ahead
// of the player's clock, which every seek waited for in vain.
TEST(LectureReelle, ApresChaquePasDImageLApercuMontreLImageALaTete) {
  Fichiers f;
  // Frame n is grey 2n: its number reads off its picture.
  const QString source = f.chemin("numeros.mp4");
  ASSERT_TRUE(ffmpegReel({"-f", "lavfi", "-i", "nullsrc=s=320x180:r=30:d=4,format=gray,geq=lum='N*2'", "-c:v",
                          "libx264", "-pix_fmt", "yuv420p", "-qp", "1", "-g", "30", "-bf", "2", source}));
  Apercu a(projetAvec({clipSur("a", source, 4)}));
  const QString cle = MoteurLecture::clePrincipale(*a.c->projet().principale().elements[0]);
  const auto montree = [&] { return (qRed(a.vue.grab().toImage().pixel(160, 90)) + 1) / 2; };
  ASSERT_TRUE(attendreQue([&] { return a.moteur.video(cle) != nullptr && montree() == 0; }, std::chrono::seconds(10)));
  const double pas = 1.0 / 30;
  for (int n = 1; n <= 100; ++n) {
    a.c->deplacerTete(a.c->tete.valeur() + pas);
    // The frame at the playhead counts its frames from the start, on a frame boundary but for the
    // sum's rounding.
    const int voulue = static_cast<int>(std::floor(a.c->tete.valeur() * 30 + 1e-6));
    ASSERT_EQ(voulue, n);
    EXPECT_TRUE(attendreQue([&] { return montree() == voulue; }, std::chrono::seconds(2)))
        << "at " << a.c->tete.valeur() << " s the preview shows frame " << montree() << ", not " << voulue;
    // Stamped with the frame's start, or with the seek's place within it.
    EXPECT_NEAR(a.moteur.video(cle)->instantImage(), a.c->tete.valeur(), pas) << "frame " << voulue;
  }
}

// A player's picture comes no larger than it is drawn; drawn larger while paused, the same
// picture comes again at the larger size, and a seek shows the picture of its place at it.
TEST(LectureReelle, UneImageDessineePetiteVientReduiteEtRegranditALArret) {
  Fichiers f;
  const QString source = f.chemin("grande.mp4");
  ASSERT_TRUE(ffmpegReel({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=30:d=3", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                          "-g", "30", source}));
  FabriqueLecteursQt fabrique;
  const std::unique_ptr<LecteurVideo> lecteur = fabrique.video(source);
  bool pret = false;
  bool cherche = false;
  QObject::connect(lecteur.get(), &LecteurVideo::initialise, [&](bool reussi) { pret = reussi; });
  QObject::connect(lecteur.get(), &LecteurVideo::rechercheFinie, [&] { cherche = true; });
  lecteur->initialiser();
  ASSERT_TRUE(attendreQue([&] { return pret && !lecteur->image().isNull(); }, std::chrono::seconds(20)));
  EXPECT_EQ(lecteur->image().size(), QSize(640, 360)) << "drawn nowhere yet: its own size";
  lecteur->fixerTailleMontree(QSize(160, 90));
  lecteur->chercher(1'000'000);
  ASSERT_TRUE(attendreQue([&] { return cherche; }, std::chrono::seconds(5)));
  EXPECT_TRUE(attendreQue([&] { return lecteur->image().size() == QSize(160, 90); }, std::chrono::seconds(2)))
      << lecteur->image().width() << "x" << lecteur->image().height();
  const double instant = lecteur->instantImage();
  EXPECT_NEAR(instant, 1.0, 1.0 / 30 + 0.002);
  lecteur->fixerTailleMontree(QSize(480, 270));
  EXPECT_TRUE(attendreQue([&] { return lecteur->image().size() == QSize(480, 270); }, std::chrono::seconds(2)))
      << lecteur->image().width() << "x" << lecteur->image().height();
  EXPECT_EQ(lecteur->instantImage(), instant) << "the same picture, larger";
  lecteur->fixerTailleMontree(QSize(1280, 720));
  EXPECT_TRUE(attendreQue([&] { return lecteur->image().size() == QSize(640, 360); }, std::chrono::seconds(2)))
      << "never larger than the picture";
}

// GStreamer's complaints: a bad call into it, such as a seek past the end of a stream.
class PlaintesGStreamer {
 public:
  PlaintesGStreamer() {
    _id = g_log_set_handler("GStreamer", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                            &PlaintesGStreamer::noter, this);
  }
  ~PlaintesGStreamer() { g_log_remove_handler("GStreamer", _id); }
  PlaintesGStreamer(const PlaintesGStreamer&) = delete;
  PlaintesGStreamer& operator=(const PlaintesGStreamer&) = delete;
  int nombre() const { return _nombre; }
  const std::string& derniere() const { return _derniere; }

 private:
  static void noter(const gchar*, GLogLevelFlags, const gchar* message, gpointer soi) {
    auto* p = static_cast<PlaintesGStreamer*>(soi);
    ++p->_nombre;
    p->_derniere = message != nullptr ? message : "";
  }
  guint _id = 0;
  std::atomic<int> _nombre{0};
  std::string _derniere;
};

// A file whose sound outlasts its pictures by 40 ms, played to its end, then taken to its end and
// back to its start: the player is never sought past its pictures' end.
TEST(LectureReelle, UnSonPlusLongQueLesImagesNeFaitPasChercherAuDelaDesImages) {
  Fichiers f;
  const QString source = f.chemin("son_long.mp4");
  ASSERT_TRUE(ffmpegReel({"-f", "lavfi", "-i", "color=c=gray:s=320x180:r=30:d=2", "-f", "lavfi", "-i",
                          "sine=frequency=500:sample_rate=48000:duration=2.04", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                          "-c:a", "aac", source}));
  PlaintesGStreamer plaintes;
  Apercu a(projetAvec({clipSur("a", source, 2.04)}));
  const QString cle = MoteurLecture::clePrincipale(*a.c->projet().principale().elements[0]);
  ASSERT_TRUE(attendreQue([&] { return a.moteur.video(cle) != nullptr && !a.moteur.video(cle)->image().isNull(); },
                          std::chrono::seconds(10)));
  a.c->deplacerTete(1.5);
  a.moteur.lire();
  attendreQue([&] { return !a.c->enLecture.valeur(); }, std::chrono::seconds(5));
  for (double place : {2.03, 2.039, 0.0}) {
    a.c->deplacerTete(place);
    attendreQue([] { return false; }, std::chrono::milliseconds(300));
  }
  EXPECT_EQ(plaintes.nombre(), 0) << plaintes.derniere();
}

// The threads of this process that drive a player.
int filsDeLecteurs() {
  int n = 0;
  for (const QString& tache : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile nom(QStringLiteral("/proc/self/task/%1/comm").arg(tache));
    if (nom.open(QIODevice::ReadOnly) && nom.readAll().trimmed() == "lecteur") ++n;
  }
  return n;
}

// Each video player runs on a thread of its own (a sound player is a voice of the mix, with none);
// one let go while it loads, while it plays or before it ever opened its file gives its thread back.
TEST(LectureReelle, UnLecteurLacheRendSonFilOuQuIlEnSoit) {
  Fichiers f;
  const QString source = f.chemin("mire.mp4");
  ASSERT_TRUE(fabriquerClip(source, 3));
  ASSERT_TRUE(attendreQue([] { return filsDeLecteurs() == 0; }, std::chrono::seconds(20)));
  FabriqueLecteursQt fabrique;
  std::vector<std::unique_ptr<LecteurVideo>> videos;
  std::vector<std::unique_ptr<LecteurSon>> sons;
  int prets = 0;
  for (int i = 0; i < 4; ++i) {
    videos.push_back(fabrique.video(source));
    QObject::connect(videos.back().get(), &LecteurVideo::initialise, [&](bool reussi) { prets += reussi; });
    sons.push_back(fabrique.son(source));
    QObject::connect(sons.back().get(), &LecteurSon::pret, [&](bool reussi) { prets += reussi; });
  }
  // A thread takes its name once it runs.
  EXPECT_TRUE(attendreQue([] { return filsDeLecteurs() == 4; }, std::chrono::seconds(10))) << filsDeLecteurs();
  videos[0].reset();  // never opened
  for (std::size_t i = 1; i < videos.size(); ++i) videos[i]->initialiser();
  for (auto& son : sons) son->preparer(false);
  videos[1].reset();  // loading
  sons[0].reset();
  ASSERT_TRUE(attendreQue([&] { return prets >= 5; }, std::chrono::seconds(20)));
  for (std::size_t i = 2; i < videos.size(); ++i) videos[i]->lire();
  for (std::size_t i = 1; i < sons.size(); ++i) sons[i]->lire();
  attendreQue([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_GT(videos[2]->position(), 0.0) << "the player reports where it stands";
  videos.clear();  // playing
  sons.clear();
  EXPECT_TRUE(attendreQue([] { return filsDeLecteurs() == 0; }, std::chrono::seconds(20))) << filsDeLecteurs();
}

// Players kept past the application's end, as a screen the program never let go keeps them.
struct LecteursTenus {
  std::unique_ptr<LecteurVideo> video;
  std::unique_ptr<LecteurSon> son;
  ~LecteursTenus() {
    // The application is gone: its end has torn the players down. The holder lets them go next.
    std::printf("fils de lecteurs restants : %d\n", filsDeLecteurs());
    std::fflush(stdout);
  }
};

constexpr const char* kClipTenu = "ORVANE_CLIP_TENU";

// Run alone, in a process of its own, by the case below.
TEST(LectureReelle, AideTenirDesLecteursAuDelaDeLaFin) {
  if (!qEnvironmentVariableIsSet(kClipTenu)) GTEST_SKIP() << "run by UnLecteurEncoreTenuALaFinEstDemonte";
  const QString clip = qEnvironmentVariable(kClipTenu);
  FabriqueLecteursQt fabrique;
  static LecteursTenus tenus;
  tenus.video = fabrique.video(clip);
  tenus.son = fabrique.son(clip);
  int prets = 0;
  QObject::connect(tenus.video.get(), &LecteurVideo::initialise, [&](bool reussi) { prets += reussi; });
  QObject::connect(tenus.son.get(), &LecteurSon::pret, [&](bool reussi) { prets += reussi; });
  tenus.video->initialiser();
  tenus.son->preparer(false);
  ASSERT_TRUE(attendreQue([&] { return prets == 2; }, std::chrono::seconds(20)));
  tenus.video->lire();
  tenus.son->lire();
  attendreQue([] { return false; }, std::chrono::milliseconds(300));
  QObject::disconnect(tenus.video.get(), nullptr, nullptr, nullptr);
  QObject::disconnect(tenus.son.get(), nullptr, nullptr, nullptr);
}

// Players still held, and playing, when the application ends are torn down before the program's
// statics go; their holder lets them go afterwards without harm.
TEST(LectureReelle, UnLecteurEncoreTenuALaFinEstDemonte) {
  Fichiers f;
  const QString clip = f.chemin("tenu.mp4");
  ASSERT_TRUE(fabriquerClip(clip, 3));
  QProcess enfant;
  QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
  environnement.insert(QString::fromLatin1(kClipTenu), clip);
  enfant.setProcessEnvironment(environnement);
  enfant.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=LectureReelle.AideTenirDesLecteursAuDelaDeLaFin")});
  ASSERT_TRUE(enfant.waitForFinished(120000));
  const QByteArray sortie = enfant.readAllStandardOutput();
  EXPECT_EQ(enfant.exitStatus(), QProcess::NormalExit) << enfant.readAllStandardError().toStdString();
  EXPECT_EQ(enfant.exitCode(), 0) << sortie.toStdString();
  EXPECT_TRUE(sortie.contains("[  PASSED  ] 1 test")) << sortie.toStdString();
  EXPECT_TRUE(sortie.contains("fils de lecteurs restants : 0")) << sortie.toStdString();
}

}  // namespace
