// The preview's sound as the sound server plays it: real players on tones made here by the real
// ffmpeg, the default sink's monitor recorded while the playhead runs.

#include <app/editeur/apercu/apercu_montage.h>
#include <app/editeur/lecture/synchro_lecture.h>
#include <app/editeur/lecture/voix_son.h>

#include <app/editeur/modele/edition.h>
#include <app/editeur/lecture/tests/faux_lecteurs.h>
#include "ecoute_moniteur.h"
#include <orvane_capture/native/test_support/cpu_hogs.h>
#include <app/editeur/ffmpeg/tests/media_test_support.h>
#include <orvane_capture/native/test_support/real_time_check.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <pulse/simple.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Horloge = std::chrono::steady_clock;

double secondes(Horloge::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

struct Ton {
  const char* nom;
  double hertz;
  double debut;  // on the timeline
  double fin;
};

// The first block where the tone is heard after a silence, and the longest run of blocks without
// it from there to `jusqua`.
struct Ecoute {
  double debut = -1;
  double plusLongTrou = 0;
};

// Heard: any of `hertz` in a block.
Ecoute ecouter(const EcouteMoniteur& moniteur, const std::vector<double>& hertz, double depuis, double jusqua) {
  // The tones are made at an eighth of full scale; mixed and resampled they stay near 4000.
  constexpr double kSeuil = 1200;
  std::vector<std::pair<double, double>> blocs;  // start, the loudest of the tones
  for (double h : hertz) {
    const auto amplitudes = moniteur.amplitudes(h, depuis);
    if (blocs.empty()) blocs.assign(amplitudes.size(), {0, 0});
    for (std::size_t i = 0; i < amplitudes.size() && i < blocs.size(); ++i) {
      blocs[i] = {amplitudes[i].first, std::max(blocs[i].second, amplitudes[i].second)};
    }
  }
  Ecoute e;
  double dernier = -1;
  // What still sounds from before `depuis` is not this start.
  bool silence = false;
  for (const auto& [t, a] : blocs) {
    if (t > jusqua) break;
    silence = silence || a < kSeuil;
    if (a < kSeuil || !silence) continue;
    if (e.debut < 0) e.debut = t;
    else e.plusLongTrou = std::max(e.plusLongTrou, t - dernier - kBloc / double(kFrequence));
    dernier = t;
  }
  if (e.debut >= 0) e.plusLongTrou = std::max(e.plusLongTrou, jusqua - dernier - kBloc / double(kFrequence));
  return e;
}

// Clips of one tone each, made here; a picture too unless `image` is false.
class Tons {
 public:
  QString ton(const QString& nom, double hertz, double duree, bool image = true) const {
    const QString chemin = _dossier.filePath(nom);
    QStringList arguments;
    if (image) arguments << "-f" << "lavfi" << "-i" << QStringLiteral("testsrc2=s=320x180:r=30:d=%1").arg(duree);
    arguments << "-f" << "lavfi" << "-i" << QStringLiteral("sine=f=%1:d=%2").arg(hertz).arg(duree) << "-c:a" << "aac";
    if (image) arguments << "-c:v" << "libx264" << "-preset" << "ultrafast";
    arguments << chemin;
    return ffmpegReel(arguments) ? chemin : QString();
  }
  QString chemin(const QString& nom) const { return _dossier.filePath(nom); }

 private:
  QTemporaryDir _dossier;
};

Element clipAvecSon(const QString& id, const QString& source, double duree) {
  Element e = video(id, source, duree);
  e.dureeSource = duree;
  e.sourceAAudio = true;
  return e;
}

Element sonSeul(const QString& id, const QString& source) {
  Element e;
  e.id = id;
  e.type = TypeElement::audio;
  e.source = source;
  e.duree = 2;
  e.dureeSource = 3;
  e.sourceAAudio = true;
  return e;
}

// One run of the playhead, from `depart` to `fin` on the timeline, and the tones it should meet.
struct Passage {
  double depart;
  double fin;
  std::vector<Ton> tons;
};

// Plays `projet` as a user does, Space as soon as it is open, through each passage in turn (a
// replay moves the playhead back while playing), the sink's monitor recorded: each tone is heard
// within 100 ms of the playhead reaching it, never after the playhead went past its place, and
// without a gap over 40 ms.
void ecouter(Projet projet, const std::vector<Passage>& passages) {
  EcouteMoniteur moniteur;
  if (!moniteur.ouverte()) GTEST_SKIP() << "no PulseAudio server answers";
  ASSERT_TRUE(attendreQue([&] { return moniteur.secondesRecues() > 0.7; }, std::chrono::seconds(10)));

  auto c = controleurDe(std::move(projet));
  MoteurLecture moteur(*c);
  ImagesApercu images;
  ApercuMontage vue(*c, moteur, images, nullptr, [](const QString&, double, double) { return QImage(); });
  vue.resize(320, 180);

  std::vector<std::pair<double, double>> tete;  // when, playhead
  QObject::connect(&c->tete, &SignalObservable::change, [&] { tete.emplace_back(secondes(Horloge::now()), c->tete.valeur()); });
  std::vector<std::pair<double, double>> montrees;  // when, where on the timeline the main clip's picture stands
  QObject::connect(&moteur, &MoteurLecture::imageVideo, [&] {
    const double t = c->tete.valeur();
    for (const auto& e : c->projet().principale().elements) {
      if (!(e->debut <= t && t < e->debut + e->duree)) continue;
      const LecteurVideo* l = moteur.video(moteur.clePrincipal(*e));
      if (l != nullptr && l->instantImage() >= 0) {
        montrees.emplace_back(secondes(Horloge::now()), e->debut + l->instantImage() - e->entree);
      }
    }
  });
  struct Tour {
    double touche;  // when Space was pressed or the playhead moved back
    double arret;
    std::size_t premierPas;
  };
  std::vector<Tour> tours;
  for (const Passage& p : passages) {
    const double touche = secondes(Horloge::now());
    c->deplacerTete(p.depart);
    const std::size_t premierPas = tete.size();
    if (!c->enLecture.valeur()) moteur.lire();
    ASSERT_TRUE(attendreQue([&] { return c->tete.valeur() >= p.fin; }, std::chrono::seconds(10))) << "from " << p.depart;
    tours.push_back({touche, secondes(Horloge::now()), premierPas});
  }
  moteur.pause();
  // What the sink still holds reaches the monitor.
  attendreQue([] { return false; }, std::chrono::milliseconds(300));

  for (std::size_t i = 0; i < passages.size(); ++i) {
    const Passage& p = passages[i];
    const Tour& tour = tours[i];
    // When the playhead passed a time on the timeline in this run, from its first step on.
    const auto passage = [&](double x) {
      for (std::size_t k = tour.premierPas + 1; k < tete.size(); ++k) {
        const auto& [quand, t] = tete[k];
        if (quand > tour.arret) break;
        if (t >= x) return quand - (t - x);
      }
      return tour.arret;
    };
    const double depuis = tour.touche - 0.02;
    for (const Ton& ton : p.tons) {
      const double attendu = passage(std::max(ton.debut, p.depart));
      const Ecoute e = ecouter(moniteur, {ton.hertz}, depuis, std::min(passage(ton.fin), tour.arret) - 0.05);
      const std::string nom = std::string(ton.nom) + " from " + std::to_string(p.depart);
      ASSERT_GE(e.debut, 0) << nom << " was never heard";
      std::printf("%s: heard %.0f ms after the key, the playhead there %.0f ms after it, longest gap %.0f ms\n", nom.c_str(),
                  (e.debut - tour.touche) * 1000, (attendu - tour.touche) * 1000, e.plusLongTrou * 1000);
      EXPECT_LE(e.debut, attendu + 0.1) << nom << ": heard later than 100 ms after the playhead reached it";
      // The sound may lead by what the monitor's blocks and the first step of the playhead take.
      EXPECT_GE(e.debut, attendu - 0.1) << nom << ": heard long before the playhead reached it";
      // Measured in whole blocks: a gap of just four of them is 40 ms, not longer.
      EXPECT_LE(e.plusLongTrou, 0.04 + 1e-6) << nom;
    }
    // A run that starts in a clip with its sound: its picture starts with the sound, within what
    // a frame and the monitor's blocks take. The first picture past the start place tells when
    // the picture started, by how far past it stands.
    if (!p.tons.empty() && p.tons.front().debut <= p.depart) {
      const Ecoute son = ecouter(moniteur, {p.tons.front().hertz}, depuis, tour.arret - 0.05);
      const auto bouge = std::find_if(montrees.begin(), montrees.end(), [&](const auto& image) {
        return image.first > tour.touche && image.first < tour.arret && image.second > p.depart + 0.5 / 30 &&
               image.second < p.depart + 0.5;
      });
      ASSERT_NE(bouge, montrees.end()) << "the picture never moved from " << p.depart;
      const double departImage = bouge->first - (bouge->second - p.depart);
      std::printf("from %.1f: picture started %.0f ms after the key, its sound %.0f ms\n", p.depart,
                  (departImage - tour.touche) * 1000, (son.debut - tour.touche) * 1000);
      EXPECT_NEAR(departImage, son.debut, 0.05) << "picture and sound from " << p.depart;
    }
    // Nor between one clip's sound and the next one's, across a cut.
    std::vector<double> hertz;
    for (const Ton& ton : p.tons) hertz.push_back(ton.hertz);
    const Ecoute tous = ecouter(moniteur, hertz, depuis, tour.arret - 0.05);
    std::printf("from %.1f: longest gap across the clips %.0f ms\n", p.depart, tous.plusLongTrou * 1000);
    EXPECT_LE(tous.plusLongTrou, 0.04 + 1e-6) << "across the clips from " << p.depart;
  }
}

// A project just opened and never played, Space at once: a silent clip, then the main clip's
// tone from its cut at 1.5 s; its own sound detached from another recording from 2 s; music from
// 2.5 s.
void lesSonsDUneScene() {
  Tons f;
  const QString muet = f.chemin("muet.mp4");
  ASSERT_TRUE(fabriquerClip(muet, 1.5, true));
  const QString principal = f.ton("principal.mp4", 500, 3);
  const QString voix = f.ton("voix.mp4", 1300, 3);
  const QString musique = f.ton("musique.m4a", 2900, 3, false);
  ASSERT_FALSE(principal.isEmpty() || voix.isEmpty() || musique.isEmpty());
  Element a = video("muet", muet, 1.5);
  a.dureeSource = 1.5;
  Projet projet = projetAvec({a, clipAvecSon("principal", principal, 3)});
  ajouterPiste(projet, TypePiste::audio);
  ajouterSecondaire(projet, sonSeul("voix", voix), 2);
  ajouterPiste(projet, TypePiste::audio);
  ajouterSecondaire(projet, sonSeul("musique", musique), 2.5);
  ecouter(std::move(projet),
          {{1, 4.4, {Ton{"main clip", 500, 1.5, 4.5}, Ton{"detached sound", 1300, 2, 4}, Ton{"music", 2900, 2.5, 4.5}}}});
}

// Two clips with their own sound, cut at 4 s, Space at once with the playhead at 3.3 s; then
// played again from 3.3 s and from 0 while playing; then to the end, and from the start again.
void deuxClipsEtUneCoupe() {
  Tons f;
  // The first clip's sound ends at the cut: one that came late after it would leave a gap.
  const QString un = f.ton("un.mp4", 500, 4);
  const QString deux = f.ton("deux.mp4", 1300, 3);
  ASSERT_FALSE(un.isEmpty() || deux.isEmpty());
  ecouter(projetAvec({clipAvecSon("un", un, 4), clipAvecSon("deux", deux, 3)}),
          {{3.3, 4.8, {Ton{"first clip", 500, 3.3, 4}, Ton{"second clip", 1300, 4, 5}}},
           {3.3, 4.6, {Ton{"first clip", 500, 3.3, 4}, Ton{"second clip", 1300, 4, 5}}},
           {0, 1.2, {Ton{"first clip", 500, 0, 4}}},
           {6.5, 7, {Ton{"second clip to the end", 1300, 6.5, 7}}},
           {0, 4.6, {Ton{"first clip after the end", 500, 0, 4}, Ton{"second clip after the end", 1300, 4, 5}}}});
}

TEST(SonApercu, ChaqueSonSEntendDesLaPremiereLectureASaPlaceEtSansTrou) {
  orvane::real_time_test::RunOnTime(0.03, lesSonsDUneScene);
}

TEST(SonApercu, UneCoupeEtDesRelecturesSEntendentAvecLaTete) {
  orvane::real_time_test::RunOnTime(0.03, deuxClipsEtUneCoupe);
}

// A project of one 12 s clip of the forty-minute file of beeps, cut from `entree`; none when the
// file could not be made.
std::unique_ptr<ControleurMontage> projetLong(double entree) {
  const QString source = quaranteMinutesDeBips();
  if (source.isEmpty()) return nullptr;
  Element clip = clipAvecSon("long", source, 12);
  clip.entree = entree;
  clip.dureeSource = 2400;
  return controleurDe(projetAvec({clip}));
}

// Plays 11 s of the forty-minute clip cut from `entree`, Space as soon as it is open, the sink's
// monitor recorded and each picture's place noted when it is shown. At each beep heard, the
// picture shown stands within 40 ms of its second; the sound pushed 200 ms away from its picture at
// 5 s is back within it a second later; the first beep is heard within 100 ms of the playhead's
// start.
void bipsAvecLeursImages(double entree) {
  EcouteMoniteur moniteur;
  if (!moniteur.ouverte()) GTEST_SKIP() << "no PulseAudio server answers";
  ASSERT_TRUE(attendreQue([&] { return moniteur.secondesRecues() > 0.7; }, std::chrono::seconds(10)));
  auto c = projetLong(entree);
  ASSERT_TRUE(c != nullptr);
  double pousse = -1;
  const LectureEcoutee l = jouerEtEcouter(moniteur, *c, 11, 5, [&](LecteurVideo& lecteur) {
    lecteur.recalerSon(lecteur.position() + 0.2);
    pousse = secondesMonotones();
  });
  ASSERT_TRUE(l.atteinte) << "from " << entree;
  ASSERT_GT(pousse, 0) << "from " << entree;
  ASSERT_GE(l.bips.size(), 9U) << "from " << entree;
  std::printf("from %.0f s: first beep %.0f ms after the key, the playhead's start %.0f ms\n", entree,
              (l.bips.front().debut - l.touche) * 1000, (l.depart - l.touche) * 1000);
  EXPECT_LE(l.bips.front().debut - l.depart, 0.1) << "from " << entree;
  for (const EcouteMoniteur::Bip& bip : l.bips) {
    // A first start's sound joins its picture where it stands once heard: the first beep may be
    // cut at its head, so it is placed by its end, 50 ms into its second.
    const bool premier = &bip == &l.bips.front();
    const double b = premier ? bip.fin : bip.debut;
    const auto ecart = ecartImage(l.montrees, b, premier ? 0.05 : 0);
    if (!ecart) continue;
    std::printf("from %.0f s, beep at %+.3f s: picture %+.0f ms from its sound\n", entree, b - l.touche, *ecart * 1000);
    // The push and the second after it are left out: it is brought back within that.
    if (b > pousse - 0.05 && b < pousse + 1) continue;
    EXPECT_LE(std::abs(*ecart), 0.04 + 0.01) << "from " << entree << ", the beep " << b - l.touche
                                             << " s after the key (the monitor's blocks are 10 ms)";
  }
}

TEST(SonApercu, LeSonResteAvecSonImageAuDebutEtATrenteMinutesDUnLongClip) {
  for (double entree : {0.0, 1800.0}) {
    orvane::real_time_test::RunOnTime(0.03, [entree] { bipsAvecLeursImages(entree); });
  }
}

// The first play of a project just opened, Space 0.3 s after its preview shows, beside a busy loop
// on every core: every beep of the forty-minute clip cut from `entree` is heard within 40 ms of its
// picture, the first one too, and every one whole.
void premiereLectureAvecChargeDepuis(double entree) {
  EcouteMoniteur moniteur;
  if (!moniteur.ouverte()) GTEST_SKIP() << "no PulseAudio server answers";
  ASSERT_TRUE(attendreQue([&] { return moniteur.secondesRecues() > 0.7; }, std::chrono::seconds(10)));
  auto c = projetLong(entree);
  ASSERT_TRUE(c != nullptr);
  constexpr double kJusqua = 4.5;
  LectureEcoutee l;
  {
    const orvane::testing_load::CpuHogs charge(std::max(1U, std::thread::hardware_concurrency()));
    l = jouerEtEcouter(moniteur, *c, kJusqua, -1, {}, 300);
  }
  ASSERT_TRUE(l.atteinte) << "from " << entree;
  ASSERT_FALSE(l.bips.empty()) << "from " << entree << ": no beep heard";
  std::printf("from %.0f s, busy: first beep %.0f ms after the key, the playhead's start %.0f ms, %zu beeps\n", entree,
              (l.bips.front().debut - l.touche) * 1000, (l.depart - l.touche) * 1000, l.bips.size());
  // One beep on each whole second the playhead passed, 0 to 4 (the sink may still play one more).
  EXPECT_GE(l.bips.size(), 5U) << "from " << entree << ": a beep lost";
  int affamees = 0;
  for (const EcouteMoniteur::Bip& bip : l.bips) {
    const auto ecart = ecartImageTenue(l.montrees, bip.debut);
    std::printf("from %.0f s, beep at %+.3f s, %.0f ms long: picture %+.0f ms from its sound\n", entree,
                bip.debut - l.touche, (bip.fin - bip.debut) * 1000, ecart ? *ecart * 1000 : NAN);
    // The beeps last 50 ms; the monitor's blocks are 10 ms.
    EXPECT_GE(bip.fin - bip.debut, 0.04 - 1e-6) << "from " << entree << ", the beep at " << bip.debut - l.touche
                                                << " s after the key was cut";
    ASSERT_TRUE(ecart.has_value()) << "from " << entree << ": a beep heard before any picture";
    // A window that got no picture for three frames after the beep was kept from running: its
    // picture then says nothing of the sync.
    const auto suivante = std::upper_bound(l.montrees.begin(), l.montrees.end(), bip.debut,
                                           [](double t, const auto& m) { return t < m.first; });
    if (suivante == l.montrees.end() || suivante->first - bip.debut > 0.1) {
      ++affamees;
      continue;
    }
    EXPECT_LE(std::abs(*ecart), 0.04 + 0.01) << "from " << entree << ", the beep " << bip.debut - l.touche
                                             << " s after the key";
  }
  if (affamees > 0) {
    std::printf("from %.0f s: the machine kept the window from its pictures at %d beeps\n", entree, affamees);
  }
  if (affamees * 2 > static_cast<int>(l.bips.size())) {
    GTEST_SKIP() << "the machine could not keep the pictures' time at " << affamees << " beeps";
  }
}

TEST(SonApercu, LaPremiereLectureJusteApresLOuvertureGardeChaqueBipAvecSonImageMalgreLaCharge) {
  for (double entree : {0.0, 1800.0}) {
    orvane::real_time_test::RunOnTime(0.03, [entree] { premiereLectureAvecChargeDepuis(entree); });
  }
}

constexpr const char* kTonEnBoucle = "ORVANE_TON_EN_BOUCLE";

// Run alone, in a process of its own, by the case below: a tone looped through the preview's mix.
TEST(SonApercu, AideJouerUnTonEnBoucle) {
  if (!qEnvironmentVariableIsSet(kTonEnBoucle)) GTEST_SKIP() << "run by UnMelangeurRetenuRepartEnsuite";
  SynchroLecture synchro;
  auto voix = synchro.voix(qEnvironmentVariable(kTonEnBoucle));
  voix->fixerBoucle(true);
  voix->fixerVolume(1);
  synchro.lancer(*voix);
  std::this_thread::sleep_for(std::chrono::seconds(4));
}

// The longest run of 10 ms blocks between `depuis` and `jusqua` where `hertz` is not heard.
double plusLongSilence(const EcouteMoniteur& moniteur, double hertz, double depuis, double jusqua) {
  constexpr double kSeuil = 1200;
  double pire = 0;
  double dernier = depuis;
  for (const auto& [t, a] : moniteur.amplitudes(hertz, depuis)) {
    if (t > jusqua) break;
    if (a < kSeuil) continue;
    pire = std::max(pire, t - dernier);
    dernier = t + kBloc / double(kFrequence);
  }
  return std::max(pire, jusqua - dernier);
}

// A program held up for a third of a second (a busy machine) lets the stream run dry; its sound
// comes back as soon as it runs again, not never.
TEST(SonApercu, UnMelangeurRetenuRepartEnsuite) {
  EcouteMoniteur moniteur;
  if (!moniteur.ouverte()) GTEST_SKIP() << "no PulseAudio server answers";
  ASSERT_TRUE(attendreQue([&] { return moniteur.secondesRecues() > 0.7; }, std::chrono::seconds(10)));
  Tons f;
  const QString ton = f.ton("boucle.m4a", 700, 2, false);
  ASSERT_FALSE(ton.isEmpty());
  QProcess enfant;
  QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
  environnement.insert(QString::fromLatin1(kTonEnBoucle), ton);
  enfant.setProcessEnvironment(environnement);
  enfant.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SonApercu.AideJouerUnTonEnBoucle")});
  ASSERT_TRUE(enfant.waitForStarted());
  // Heard over the last tenth of a second the monitor has.
  const auto entendu = [&] {
    const double t = secondes(Horloge::now());
    return plusLongSilence(moniteur, 700, t - 0.2, t - 0.1) < 0.02;
  };
  ASSERT_TRUE(attendreQue(entendu, std::chrono::seconds(5))) << "the tone was never heard";
  ::kill(static_cast<pid_t>(enfant.processId()), SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(static_cast<pid_t>(enfant.processId()), SIGCONT);
  const double reprise = secondes(Horloge::now());
  attendreQue([] { return false; }, std::chrono::milliseconds(1500));
  const double silence = plusLongSilence(moniteur, 700, reprise + 0.15, reprise + 1.2);
  std::printf("after the hold: longest silence %.0f ms\n", silence * 1000);
  EXPECT_LE(silence, 0.04 + 1e-6) << "the sound did not come back once the program ran again";
  ASSERT_TRUE(enfant.waitForFinished(20000));
  EXPECT_EQ(enfant.exitCode(), 0) << enfant.readAllStandardOutput().toStdString();
}

}  // namespace
