// A clip's sound as the preview mixes it: decoded from files the real ffmpeg makes here, whose
// samples tell where in the file they lie.

#include <app/editeur/ffmpeg/tests/media_test_support.h>
#include <app/editeur/lecture/synchro_lecture.h>
#include <app/editeur/lecture/voix_son.h>

#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int kFrequence = SonDecode::kFrequence;
constexpr double kPleineEchelle = 32768.0;

std::int64_t maintenant() { return nanosecondes(); }

// A voice mixed by the test rather than by the preview's stream, its start kept by a synchro.
class VoixEssai {
 public:
  VoixEssai(SynchroLecture& synchro, std::shared_ptr<SonDecode> son)
      : _synchro(synchro), _voix(std::make_shared<VoixSon>(std::move(son))), depart(synchro.suivre(_voix)) {}
  void placer(double secondes) { _voix->placer(secondes); }
  void fixerVitesse(double v) { _voix->fixerVitesse(v); }
  void fixerBoucle(bool b) { _voix->fixerBoucle(b); }
  void fixerVolume(double v) { _voix->fixerVolume(v); }
  void fixerFin(std::optional<double> s) { _voix->fixerFin(s); }
  void pause(std::optional<std::int64_t> indice) { _voix->pause(indice); }
  std::optional<double> position(std::int64_t indice) const { return _voix->position(indice); }
  void lire(std::int64_t pasAvantNs = 0) { _synchro.lancer(*_voix, pasAvantNs); }
  bool entendue(std::int64_t maintenantNs) const { return _synchro.entendue(*_voix, maintenantNs); }
  std::optional<std::int64_t> entendueA() const { return _synchro.entendueA(*_voix); }
  void sauter(double secondes) { _voix->sauter(secondes, *depart); }
  void mixer(float* sortie, int n, std::int64_t entenduNs, std::int64_t indice = 0) {
    _voix->mixer(*depart, sortie, n, entenduNs, indice);
  }

 private:
  SynchroLecture& _synchro;
  std::shared_ptr<VoixSon> _voix;

 public:
  std::shared_ptr<DepartVoix> depart;
};

// Two seconds whose left channel climbs from 0 to full scale over each second: frame k is worth
// (k mod 48000) / 48000. The right channel is its opposite.
class Rampe : public ::testing::Test {
 protected:
  void SetUp() override {
    chemin = dossier.filePath("rampe.wav");
    ASSERT_TRUE(ffmpegReel({"-f", "lavfi", "-i",
                            "aevalsrc=exprs='mod(n\\,48000)/48000|-mod(n\\,48000)/48000':s=48000:d=2",
                            "-c:a", "pcm_s16le", chemin}));
    son = std::make_shared<SonDecode>(chemin);
    // Two seconds lie in the window around place 0 whole.
    std::vector<std::int16_t> tout(2 * 2 * kFrequence);
    ASSERT_TRUE(attendreQue([&] { return son->finConnue() && son->copier(0, tout.data(), 2 * kFrequence) >= 2 * kFrequence - 1024; },
                            std::chrono::seconds(10)));
  }

  static double valeur(double trame) { return std::fmod(trame, kFrequence) / kFrequence; }

  // Mixes `n` frames, heard at `entenduNs`, and answers the left channel.
  static std::vector<double> mixer(VoixEssai& voix, int n, std::int64_t entenduNs = 0) {
    std::vector<float> sortie(static_cast<std::size_t>(n) * 2, 0.0F);
    voix.mixer(sortie.data(), n, entenduNs);
    std::vector<double> gauche;
    for (int k = 0; k < n; ++k) gauche.push_back(sortie[k * 2]);
    return gauche;
  }

  QTemporaryDir dossier;
  QString chemin;
  std::shared_ptr<SonDecode> son;
  SynchroLecture synchro;
};

TEST_F(Rampe, LeSonSeLitASaPlaceEtPasAuDelaDeSaFin) {
  ASSERT_TRUE(son->longueur());
  EXPECT_NEAR(static_cast<double>(*son->longueur()), 2.0 * kFrequence, 1024);
  std::vector<std::int16_t> trames(2 * 4);
  ASSERT_EQ(son->copier(kFrequence + 12000, trames.data(), 4), 4);
  EXPECT_NEAR(trames[0] / kPleineEchelle, 0.25, 1e-3);
  EXPECT_NEAR(trames[1] / kPleineEchelle, -0.25, 1e-3);
  EXPECT_EQ(son->copier(*son->longueur() - 2, trames.data(), 4), 2) << "nothing is read past the end";
}

TEST_F(Rampe, UneVoixLitSaPlaceASaVitesseEnBoucleOuJusquAuBout) {
  struct Cas {
    const char* nom;
    double place;
    double vitesse;
    bool boucle;
    double volume;
    double attendueApres;  // where the second mix starts, in frames
    double gain;
  };
  const Cas cas[] = {
      {"at its place", 0.5, 1, false, 1, 0.5 * kFrequence + 480, 1},
      {"twice as fast", 0.5, 2, false, 1, 0.5 * kFrequence + 960, 1},
      {"a volume over 1 plays at 1", 0.25, 1, false, 1.5, 0.25 * kFrequence + 480, 1},
      {"half as loud", 0.25, 1, false, 0.5, 0.25 * kFrequence + 480, 0.5},
      {"looped past its end", 1.995, 1, true, 1, 1.995 * kFrequence + 480 - 2.0 * kFrequence, 1},
  };
  for (const Cas& c : cas) {
    VoixEssai voix(synchro, son);
    voix.fixerVitesse(c.vitesse);
    voix.fixerBoucle(c.boucle);
    voix.fixerVolume(c.volume);
    voix.placer(c.place);
    voix.lire();
    // The first mix of a start fades in; the next one is at full volume.
    mixer(voix, 480);
    const auto gauche = mixer(voix, 480);
    for (int k : {0, 100, 479}) {
      const double trame = c.attendueApres + c.vitesse * k;
      EXPECT_NEAR(gauche[k], c.gain * valeur(std::fmod(trame, 2.0 * kFrequence)), 2e-3) << c.nom << ", frame " << k;
    }
  }
}

// A sink just woken takes a long first block: the start's fade-in must not spread over all of it,
// or the head of what it carries is heard faint or not at all.
TEST_F(Rampe, UnDepartNeSEstompeQueSesPremieresMillisecondesQuelleQueSoitSaPremiereTranche) {
  for (int tranche : {240, 960, 2880, 7680}) {
    VoixEssai voix(synchro, son);
    voix.placer(0.5);
    voix.lire();
    const auto gauche = mixer(voix, tranche);
    EXPECT_LT(gauche[0], 0.05 * valeur(0.5 * kFrequence)) << tranche << " frames: the start clicks";
    for (int k : {96, 200, tranche - 1}) {
      EXPECT_NEAR(gauche[k], valeur(0.5 * kFrequence + k), 2e-3) << tranche << " frames, frame " << k;
    }
  }
  // A change of volume slides as fast, and no faster.
  VoixEssai voix(synchro, son);
  voix.placer(0.5);
  voix.lire();
  mixer(voix, 480);
  voix.fixerVolume(0.5);
  const auto gauche = mixer(voix, 480);
  EXPECT_GT(gauche[0], 0.9 * valeur(0.5 * kFrequence + 480));
  EXPECT_NEAR(gauche[200], 0.5 * valeur(0.5 * kFrequence + 680), 2e-3);
}

TEST_F(Rampe, UnDepartEstEntenduQuandSonPremierSonLEst) {
  VoixEssai voix(synchro, son);
  voix.placer(0.5);
  EXPECT_TRUE(voix.entendue(maintenant())) << "a voice never started waits for nothing";
  voix.lire();
  EXPECT_FALSE(voix.entendue(maintenant())) << "not mixed yet";
  const std::int64_t dans = maintenant() + 1'000'000'000;
  mixer(voix, 480, dans);
  EXPECT_FALSE(voix.entendue(maintenant())) << "mixed, not heard yet";
  EXPECT_TRUE(voix.entendue(dans));
  // Paused before anything was heard, it starts again where it was placed, not past what it mixed.
  voix.pause(std::nullopt);
  EXPECT_EQ(voix.position(0), std::nullopt) << "a paused voice plays no frame of the stream";
  voix.lire();
  mixer(voix, 480);
  ASSERT_TRUE(voix.position(0).has_value());
  EXPECT_NEAR(*voix.position(0), 0.5, 1e-6);
  EXPECT_NEAR(*voix.position(240), 0.5 + 240.0 / kFrequence, 1e-6);
  EXPECT_NEAR(mixer(voix, 1)[0], valeur(0.5 * kFrequence + 480), 2e-3);
}

// A pause goes back to the frame the stream plays, not to what the mix wrote ahead of it.
TEST_F(Rampe, UnePauseRevientALaTrameQueLeFluxJoue) {
  VoixEssai voix(synchro, son);
  voix.placer(0.5);
  voix.lire();
  std::vector<float> sortie(2 * 960, 0.0F);
  voix.mixer(sortie.data(), 480, maintenant(), 1000);
  voix.mixer(sortie.data(), 480, maintenant(), 1480);
  voix.pause(1700);
  EXPECT_EQ(voix.position(1700), std::nullopt) << "paused";
  voix.lire();
  mixer(voix, 480);
  EXPECT_NEAR(mixer(voix, 1)[0], valeur(0.5 * kFrequence + 700 + 480), 2e-3);
}

TEST_F(Rampe, UnDepartPrevuSEntendASonHeureEtPasAvant) {
  VoixEssai voix(synchro, son);
  voix.placer(0.5);
  const std::int64_t t0 = maintenant() + 1'000'000'000;
  voix.lire(t0 + 5'000'000);  // 240 frames into the next mix
  EXPECT_EQ(voix.entendueA(), std::nullopt) << "not placed before it is mixed";
  const auto gauche = mixer(voix, 480, t0);
  EXPECT_EQ(voix.entendueA(), t0 + 5'000'000);
  EXPECT_EQ(gauche[239], 0.0) << "nothing before its time";
  EXPECT_GT(gauche[479], 0.0);
  EXPECT_FALSE(voix.entendue(t0 + 4'000'000));
  EXPECT_TRUE(voix.entendue(t0 + 5'000'000));
  // It starts at its place, whatever the frames left silent before it.
  EXPECT_NEAR(mixer(voix, 1, t0 + 10'000'000)[0], valeur(0.5 * kFrequence + 240), 2e-3);
}

TEST_F(Rampe, UneSortieTarieFaitSauterLesVoixEntenduesPasLesAutres) {
  VoixEssai entendue(synchro, son);
  entendue.placer(0.5);
  entendue.lire();
  mixer(entendue, 480);
  VoixEssai prevue(synchro, son);
  prevue.placer(0.5);
  prevue.lire(maintenant() + 1'000'000'000);
  mixer(prevue, 480, maintenant());
  for (VoixEssai* v : {&entendue, &prevue}) v->sauter(0.1);
  EXPECT_NEAR(mixer(entendue, 1)[0], valeur(0.6 * kFrequence + 480), 2e-3) << "on the clock";
  mixer(prevue, 480, maintenant() + 1'000'000'000);
  EXPECT_NEAR(mixer(prevue, 1, maintenant() + 1'010'000'000)[0], valeur(0.5 * kFrequence + 480), 2e-3)
      << "a start not heard yet keeps its place";
}

TEST_F(Rampe, UneVoixAuBoutDeSonFichierNAttendPlusRien) {
  VoixEssai voix(synchro, son);
  voix.placer(1.999);
  voix.lire();
  mixer(voix, 480, maintenant() + 1'000'000'000);
  const auto apres = mixer(voix, 480);
  EXPECT_EQ(apres[200], 0.0) << "silence past the end";
  EXPECT_TRUE(voix.entendue(maintenant())) << "its end reached, nothing more will be heard";
}

TEST_F(Rampe, UneVoixSeTaitASaFinEtRepartQuandElleRecule) {
  VoixEssai voix(synchro, son);
  voix.placer(0.5);
  voix.fixerFin(0.51);
  voix.lire();
  const auto avant = mixer(voix, 960, maintenant() + 1'000'000'000);
  EXPECT_NEAR(avant[479], valeur(0.5 * kFrequence + 479), 2e-3);
  EXPECT_EQ(avant[480], 0.0) << "silent from its end on";
  EXPECT_TRUE(voix.entendue(maintenant() + 2'000'000'000)) << "its end reached, nothing more will be heard";
  voix.fixerFin(std::nullopt);
  const auto apres = mixer(voix, 48);
  EXPECT_NEAR(apres[10], valeur(0.51 * kFrequence + 10), 2e-3) << "on from where it stopped";
}

// Files whose sound is worth its own time: frame at t seconds is worth t / pente of full scale.
// One lasts 40 minutes, read far from its start; one lacks its packets from 8 to 10 s.
TEST(SonDecode, ChaqueSonEstLuASonHeureOuQuIlSoitDansLeFichier) {
  struct Cas {
    const char* nom;
    const char* filtre;  // empty: none
    double duree;
    double pente;
    const char* fichier;
    std::vector<std::pair<double, double>> places;  // where read, and the value expected there
  };
  const Cas cas[] = {
      {"30 minutes into 40", "", 2400, 2400, "long.flac", {{1800.5, 1800.5 / 2400}, {2399.5, 2399.5 / 2400}, {3, 3.0 / 2400}}},
      {"after a 2 s hole", "aselect='not(between(t,8,10))'", 12, 20, "trou.mkv",
       {{7.5, 7.5 / 20}, {9, 0}, {10.5, 10.5 / 20}, {11.9, 11.9 / 20}}},
  };
  QTemporaryDir dossier;
  for (const Cas& c : cas) {
    const QString chemin = dossier.filePath(QString::fromLatin1(c.fichier));
    QStringList arguments{"-f", "lavfi", "-i",
                          QStringLiteral("aevalsrc=exprs='t/%1|t/%1':s=8000:d=%2").arg(c.pente).arg(c.duree)};
    if (*c.filtre != 0) arguments << "-af" << QString::fromLatin1(c.filtre);
    arguments << "-c:a" << (chemin.endsWith(".flac") ? "flac" : "pcm_s16le") << chemin;
    ASSERT_TRUE(ffmpegReel(arguments)) << c.nom;
    SonDecode son(chemin);
    for (const auto& [place, attendue] : c.places) {
      const auto trame = std::llround(place * kFrequence);
      son.viser(trame, false);
      std::vector<std::int16_t> lues(2);
      ASSERT_TRUE(attendreQue([&] { return son.copier(trame, lues.data(), 1) == 1; }, std::chrono::seconds(10)))
          << c.nom << " at " << place;
      EXPECT_NEAR(lues[0] / kPleineEchelle, attendue, 2e-3) << c.nom << " at " << place;
    }
  }
}

// A take's kind of file: AAC, whose first frame after a seek is not whole, beside a picture with a
// key frame at each second. Read from its start as a voice reads it, the window moving on block
// by block: each beep, 50 ms at 1 kHz from each whole second, is heard whole and on time.
TEST(SonDecode, UnFichierLuDeProcheEnProcheGardeChaqueSonEntier) {
  QTemporaryDir dossier;
  const QString chemin = dossier.filePath("bips.mp4");
  ASSERT_TRUE(ffmpegReel({"-f", "lavfi", "-i", "color=c=black:s=64x36:r=30:d=10", "-f", "lavfi", "-i",
                          "aevalsrc=exprs='0.25*sin(2*PI*1000*t)*lt(mod(t\\,1)\\,0.05)':s=48000:d=10", "-c:v",
                          "libx264", "-g", "60", "-c:a", "aac", chemin}));
  SonDecode son(chemin);
  constexpr std::int64_t kPas = kFrequence / 200;
  std::vector<std::int16_t> lues(2 * (kPas + 2));
  std::vector<std::int16_t> gauche;
  for (std::int64_t place = 0; place < 10 * kFrequence - kPas;) {
    son.viser(place, false);
    std::int64_t n = 0;
    ASSERT_TRUE(attendreQue([&] { return (n = son.copier(place, lues.data(), kPas + 2)) >= kPas; }, std::chrono::seconds(10)))
        << "at " << place;
    for (std::int64_t k = 0; k < kPas; ++k) gauche.push_back(lues[k * 2]);
    place += kPas;
    // The decoder keeps ahead, as it does of a voice that plays, and waits at the window's end.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int seconde = 1; seconde < 10; ++seconde) {
    std::int64_t debut = -1;
    std::int64_t fin = -1;
    for (std::int64_t k = (seconde - 0.5) * kFrequence; k < (seconde + 0.5) * kFrequence; ++k) {
      if (std::abs(gauche[k] / kPleineEchelle) < 0.1) continue;
      if (debut < 0) debut = k;
      fin = k;
    }
    ASSERT_GE(debut, 0) << "no beep at " << seconde << " s";
    EXPECT_NEAR((debut - seconde * kFrequence) / double(kFrequence), 0, 0.001) << "the beep at " << seconde << " s";
    EXPECT_NEAR((fin - debut) / double(kFrequence), 0.05, 0.002) << "the beep at " << seconde << " s";
  }
}

TEST(SonDecode, UnFichierSansSonOuIllisibleNeSeFaitPasAttendre) {
  QTemporaryDir dossier;
  const QString muet = dossier.filePath("muet.mp4");
  ASSERT_TRUE(fabriquerClip(muet, 1, true));
  SynchroLecture synchro;
  for (const QString& chemin : {muet, dossier.filePath("absent.mp4")}) {
    auto son = std::make_shared<SonDecode>(chemin);
    ASSERT_TRUE(attendreQue([&] { return son->etat() != SonDecode::Etat::ouverture; }, std::chrono::seconds(10)));
    EXPECT_EQ(son->etat(), SonDecode::Etat::sansSon) << chemin.toStdString();
    VoixEssai voix(synchro, son);
    voix.lire();
    EXPECT_TRUE(voix.entendue(maintenant())) << chemin.toStdString();
  }
}

}  // namespace
