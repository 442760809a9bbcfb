// The live preview's costs: the composition of the frame at the playhead in a 1280 px wide box for
// 1, 2, 4 and 8 layers (a main video, then overlays that alternate videos, images and texts), the
// players' 1080p frames held in memory as when they are decoded; and, with the real players on
// clips ffmpeg makes here, quiet and beside a busy loop on every core: how many of the source's
// frames a cross-fade of two 30 fps clips shows, how the playhead keeps to the clock once its
// players have started, and how far the pictures shown trail the playhead. `--composition` stops
// after the composition. `premier-son` alone: the first sound after the key in fresh processes,
// quiet, busy and at four busy loops a core (ORVANE_BIPS=1 also writes each beep to stderr).
#include <app/editeur/apercu/tests/ecoute_moniteur.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <QThread>

#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <app/editeur/apercu/apercu_montage.h>
#include "bench_support.h"
#include <app/editeur/modele/edition.h>
#include <app/editeur/modele/tests/modele_test_support.h>
#include <app/editeur/rendu/peintre_calques.h>
#include <app/editeur/lecture/prechauffage_lecteurs.h>

namespace {

// A player that is ready at once and shows one decoded 1080p frame.
class LecteurFixe : public LecteurVideo {
 public:
  explicit LecteurFixe(QImage image) : _image(std::move(image)) {}
  void initialiser() override { emit initialise(true); }
  void lire() override { _joue = true; }
  void pause() override { _joue = false; }
  bool enLecture() const override { return _joue; }
  void chercher(std::int64_t) override { emit rechercheFinie(); }
  double position() const override { return 0; }
  void fixerVolume(double) override {}
  void fixerVitesse(double) override {}
  QImage image() override { return _image; }

 private:
  QImage _image;
  bool _joue = false;
};

class SonMuet : public LecteurSon {
 public:
  void preparer(bool) override { emit pret(true); }
  void lire() override { _joue = true; }
  void pause() override { _joue = false; }
  bool enLecture() const override { return _joue; }
  void chercher(std::int64_t) override {}
  void fixerVolume(double) override {}
  void fixerVitesse(double) override {}

 private:
  bool _joue = false;
};

class FabriqueFixe : public FabriqueLecteurs {
 public:
  std::unique_ptr<LecteurVideo> video(const QString&) override {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    return std::make_unique<LecteurFixe>(image);
  }
  std::unique_ptr<LecteurSon> son(const QString&) override { return std::make_unique<SonMuet>(); }
};

class CadenceurInerte : public Cadenceur {
 public:
  void demarrer() override {}
  void arreter() override {}
  bool actif() const override { return false; }
};

Element calque(int i) {
  Element e;
  e.id = QStringLiteral("c%1").arg(i);
  e.duree = 10;
  e.dureeSource = 10;
  e.largeurSource = 1920;
  e.hauteurSource = 1080;
  e.echelle = 0.4;
  e.cx = 0.2 + 0.1 * (i % 7);
  e.cy = 0.3 + 0.05 * (i % 5);
  e.fonduEntree = 0.5;
  switch (i % 3) {
    case 0:
      e.type = TypeElement::video;
      e.source = QStringLiteral("/bench/v%1.mp4").arg(i);
      break;
    case 1:
      e.type = TypeElement::image;
      e.source = QStringLiteral("/bench/i%1.png").arg(i);
      e.rotation = 8;
      break;
    default:
      e.type = TypeElement::texte;
      e.texte = styleParDefaut();
      e.texte->texte = QStringLiteral("Titre du calque %1").arg(i);
      e.rotation = -5;
      break;
  }
  return e;
}

Projet projetA(int calques) {
  Element principal = calque(0);
  principal.echelle = 1;
  principal.cx = principal.cy = 0.5;
  Projet projet(QStringLiteral("bench"));
  insererPrincipale(projet, {principal});
  for (int i = 1; i < calques; ++i) {
    Piste& piste = ajouterPiste(projet, TypePiste::superposition);
    piste.elements.push_back(std::make_unique<Element>(calque(i)));
  }
  ranger(projet);
  return projet;
}

void composition() {
  for (int n : {1, 2, 4, 8}) {
    ControleurMontage c(projetA(n), [](Projet&) -> QCoro::Task<void> { co_return; });
    EnvironnementLecture env{[](Cadenceur::Action) { return std::make_unique<CadenceurInerte>(); },
                             std::make_shared<FabriqueFixe>(), [] { return std::int64_t(0); }};
    MoteurLecture moteur(c, env);
    ImagesApercu images([](QString, int) -> QCoro::Task<QImage> {
      QImage image(2048, 1365, QImage::Format_ARGB32_Premultiplied);
      image.fill(QColor(200, 120, 60));
      co_return image;
    });
    ApercuMontage vue(c, moteur, images, nullptr, [](const QString&, double, double) { return QImage(); });
    c.deplacerTete(2);
    for (const Element* e : c.projet().tousLesElements()) {
      if (e->type == TypeElement::image) images.de(*e->source);
    }
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QImage toile(1280, 720, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> temps;
    for (int i = 0; i < 61; ++i) {
      QPainter p(&toile);
      p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
      const double debut = orvane::MonotonicSeconds();
      vue.peindreScene(p, 2 + i * 0.001, QSizeF(1280, 720));
      p.end();
      temps.push_back((orvane::MonotonicSeconds() - debut) * 1000);
    }
    std::sort(temps.begin(), temps.end());
    std::printf("preview: composition of %d layer%s at 1280 px: median %.2f ms, best %.2f ms (goal for 4: < 8.3 ms)\n", n,
                n > 1 ? "s" : "", temps[temps.size() / 2], temps.front());
    std::fflush(stdout);
  }
}

bool clip(const QString& chemin, const QString& source) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-c:v",
                                         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "60", chemin});
  return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// Busy loops on every core of the machine beside the benchmark, as other work makes them: child
// processes of this program, free of the benchmark's cores, each spinning until it is stopped.
class Charge {
 public:
  explicit Charge(int processus) {
    for (int i = 0; i < processus; ++i) {
      orvane::SpawnActions actions;
      _enfants.push_back(orvane::Spawn({orvane::SelfPath(), "--tourner"}, actions));
    }
  }
  ~Charge() {
    for (pid_t pid : _enfants) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  Charge(const Charge&) = delete;
  Charge& operator=(const Charge&) = delete;

 private:
  std::vector<pid_t> _enfants;
};

// `ici`: on the cores this process was given, as loops beside a program held to them.
[[noreturn]] void tourner(bool ici) {
  cpu_set_t tous;
  CPU_ZERO(&tous);
  for (int c = 0; c < CPU_SETSIZE && c < 1024; ++c) CPU_SET(c, &tous);
  if (!ici) sched_setaffinity(0, sizeof tous, &tous);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  volatile std::uint64_t n = 0;
  for (;;) n = n + 1;
}

std::string chargeMachine() {
  std::ifstream f("/proc/loadavg");
  double une = 0;
  f >> une;
  char texte[64];
  std::snprintf(texte, sizeof texte, "load %.1f over the last minute", une);
  return texte;
}

Element clipFilme(const QString& id, const QString& source, double duree) {
  return FabriqueClip(id).de(source, {.duree = duree, .largeur = 1280, .hauteur = 720, .cadence = 30}).sur(0, duree);
}

// How many of each clip's frames a 2 s cross-fade of two 30 fps clips shows from 2.2 to 3.8 s.
struct Fondu {
  int sortant = 0;
  int entrant = 0;
};

std::optional<Fondu> fondu(const QString& a, const QString& b) {
  Element second = clipFilme("b", b, 4);
  second.transition = TypeTransition::enchaine;
  second.dureeTransition = 2;
  ControleurMontage c(projetAvec({clipFilme("a", a, 4), second}, {}, QStringLiteral("fondu")),
                      [](Projet&) -> QCoro::Task<void> { co_return; });
  MoteurLecture moteur(c);
  ImagesApercu images;
  ApercuMontage vue(c, moteur, images, nullptr, [](const QString&, double, double) { return QImage(); });
  vue.resize(1280, 720);
  vue.show();
  // The fade runs from 2 to 4 s; playback starts a second before it, and frames are counted from
  // 2.2 to 3.8 s, once both players run.
  c.deplacerTete(1);
  QElapsedTimer attente;
  attente.start();
  while (attente.elapsed() < 5000 && (moteur.video("p:" + a) == nullptr)) QCoreApplication::processEvents();
  Fondu compte;
  std::vector<QMetaObject::Connection> liens;
  std::vector<LecteurVideo*> suivis;
  moteur.lire();
  QElapsedTimer horloge;
  horloge.start();
  while (horloge.elapsed() < 8000 && c.enLecture.valeur() && c.tete.valeur() < 3.9) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (const QString& cle : {QString("p:") + a, QString("p:") + b}) {
      LecteurVideo* l = moteur.video(cle);
      if (l == nullptr || std::find(suivis.begin(), suivis.end(), l) != suivis.end()) continue;
      suivis.push_back(l);
      int* n = cle == QString("p:") + a ? &compte.sortant : &compte.entrant;
      liens.push_back(QObject::connect(l, &LecteurVideo::imageChangee, [&c, n] {
        const double t = c.tete.valeur();
        if (t >= 2.2 && t <= 3.8) ++*n;
      }));
    }
  }
  for (const auto& lien : liens) QObject::disconnect(lien);
  const bool fini = c.tete.valeur() >= 3.9;
  moteur.liberer();
  if (!fini) return std::nullopt;
  return compte;
}

// The playhead against the wall clock from the moment it starts, the time it waits for the
// players' start, and the main clips' pictures against the playhead.
struct Horloge {
  double depart = 0;       // from the key to the playhead's first step
  double retardPire = 0;   // behind the clock, at worst, once started
  double retardFin = 0;
  double tenue = 0;        // the longest stand of the playhead once started
  double imageRetard = 0;  // how far the picture shown was behind the frame due, at worst
  double imageRetard95 = 0;
  double imageAvance = 0;  // how far it was ahead, at worst
  int pas = 0;
  int sansImage = 0;       // steps at which a main clip had no picture of its own yet
  double attenteLecteurs = 0;  // once started, the longest the engine held it for a player
};

std::optional<Horloge> horloge(const std::vector<QString>& sources) {
  // A cut at 4 s, then a 1 s cross-fade ending at 7.5 s; a title from 2 to 8 s.
  const auto element = [](const QString& id, const QString& source, double duree) {
    Element e = clipFilme(id, source, duree);
    e.sourceAAudio = true;
    return e;
  };
  Element troisieme = element("c", sources[2], 3.5);
  troisieme.transition = TypeTransition::enchaine;
  troisieme.dureeTransition = 1;
  Projet projet(QStringLiteral("horloge"));
  insererPrincipale(projet, {element("a", sources[0], 4), element("b", sources[1], 3.5), troisieme});
  Piste& dessus = ajouterPiste(projet, TypePiste::superposition);
  Element titre = calque(2);
  titre.debut = 2;
  titre.duree = 6;
  dessus.elements.push_back(std::make_unique<Element>(titre));
  ranger(projet);
  ControleurMontage c(std::move(projet), [](Projet&) -> QCoro::Task<void> { co_return; });
  const double duree = c.projet().duree();
  MoteurLecture moteur(c);
  ImagesApercu images;
  ApercuMontage vue(c, moteur, images, nullptr, [](const QString&, double, double) { return QImage(); });
  vue.resize(1280, 720);
  vue.show();
  QElapsedTimer attente;
  attente.start();
  while (attente.elapsed() < 5000 && moteur.video("p:" + sources[0]) == nullptr) QCoreApplication::processEvents();
  std::vector<std::pair<double, double>> pas;  // wall clock, playhead
  std::vector<double> retards;
  Horloge h;
  const double image = 1.0 / 30;
  QObject::connect(&c.tete, &SignalObservable::change, [&] {
    const double t = c.tete.valeur();
    pas.emplace_back(orvane::MonotonicSeconds(), t);
    for (const auto& e : c.projet().principale().elements) {
      if (!(e->debut <= t && t < e->debut + e->duree)) continue;
      LecteurVideo* l = moteur.video(moteur.clePrincipal(*e));
      const double du = std::floor((e->entree + (t - e->debut)) / image + 1e-6) * image;
      if (l == nullptr || l->instantImage() < 0) {
        ++h.sansImage;
        continue;
      }
      retards.push_back(du - l->instantImage());
    }
  });
  const double touche = orvane::MonotonicSeconds();
  moteur.lire();
  std::optional<double> tenuDepuis;
  while (c.enLecture.valeur() && orvane::MonotonicSeconds() - touche < duree + 10) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double maintenant = orvane::MonotonicSeconds();
    if (!pas.empty() && moteur.enAttenteDesLecteurs()) {
      if (!tenuDepuis) tenuDepuis = maintenant;
      h.attenteLecteurs = std::max(h.attenteLecteurs, maintenant - *tenuDepuis);
    } else {
      tenuDepuis.reset();
    }
  }
  moteur.liberer();
  if (pas.size() < 2) return std::nullopt;
  // From the first step on, against the clock started where the playhead then stood.
  h.depart = pas.front().first - touche;
  const double origineMur = pas.front().first;
  const double origineTete = pas.front().second;
  double precedent = origineTete;
  double quand = origineMur;
  for (const auto& [mur, tete] : pas) {
    h.retardPire = std::max(h.retardPire, (mur - origineMur) - (precedent - origineTete));
    h.tenue = std::max(h.tenue, mur - quand);
    precedent = tete;
    quand = mur;
  }
  h.retardFin = (pas.back().first - origineMur) - (pas.back().second - origineTete);
  h.pas = static_cast<int>(pas.size());
  if (!retards.empty()) {
    std::sort(retards.begin(), retards.end());
    h.imageRetard = std::max(0.0, retards.back());
    h.imageRetard95 = std::max(0.0, retards[retards.size() * 95 / 100]);
    h.imageAvance = std::max(0.0, -retards.front());
  }
  return h;
}

// A project opened in a process that never played anything, as the program's first: the time from
// the project's opening to its first clip's player ready, and from Space, a second after the
// opening, to the playhead's first step with the players heard. `prechauffer`: the program warmed
// the players at its start, two seconds before.
[[noreturn]] void ouvrir(const QString& a, const QString& b, bool prechauffer) {
  int argc = 1;
  char nom[] = "preview_bench";
  char* argv[] = {nom, nullptr};
  QApplication application(argc, argv);
  if (prechauffer) prechauffage_lecteurs::lancer();
  QElapsedTimer attente;
  attente.start();
  while (attente.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  Element premier = clipFilme("a", a, 4);
  Element second = clipFilme("b", b, 3.5);
  premier.sourceAAudio = second.sourceAAudio = true;
  ControleurMontage c(projetAvec({premier, second}, {}, QStringLiteral("ouverture")),
                      [](Projet&) -> QCoro::Task<void> { co_return; });
  const double ouverture = orvane::MonotonicSeconds();
  MoteurLecture moteur(c);
  ImagesApercu images;
  ApercuMontage vue(c, moteur, images, nullptr, [](const QString&, double, double) { return QImage(); });
  vue.resize(1280, 720);
  vue.show();
  std::optional<double> pret;
  while (orvane::MonotonicSeconds() - ouverture < 1) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    if (!pret && moteur.video("p:" + a) != nullptr) pret = orvane::MonotonicSeconds() - ouverture;
  }
  std::optional<double> depart;
  QObject::connect(&c.tete, &SignalObservable::change, [&] {
    if (!depart) depart = orvane::MonotonicSeconds();
  });
  const double touche = orvane::MonotonicSeconds();
  moteur.lire();
  while (!depart && orvane::MonotonicSeconds() - touche < 5) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    if (!pret && moteur.video("p:" + a) != nullptr) pret = orvane::MonotonicSeconds() - ouverture;
  }
  moteur.liberer();
  std::printf("%.0f %.0f\n", pret ? *pret * 1000 : -1.0, depart ? (*depart - touche) * 1000 : -1.0);
  std::fflush(stdout);
  std::_Exit(0);
}

void ouvertures(const QString& a, const QString& b, bool charge) {
  std::vector<std::string> avec;
  std::vector<std::string> sans;
  // Alternated, so that the machine's moments fall on both sides alike.
  for (int i = 0; i < 4; ++i) {
    const bool prechauffer = i % 2 == 1;
    QProcess enfant;
    QStringList arguments{"--ouvrir", a, b};
    if (prechauffer) arguments << "--prechauffer";
    enfant.start(QString::fromStdString(orvane::SelfPath()), arguments);
    const bool fini = enfant.waitForFinished(30000) && enfant.exitCode() == 0;
    const std::string sortie = fini ? enfant.readAllStandardOutput().trimmed().toStdString() : "échec";
    (prechauffer ? avec : sans).push_back(sortie);
  }
  const auto lignes = [](const std::vector<std::string>& v) {
    std::string texte;
    for (const std::string& s : v) texte += (texte.empty() ? "" : ", ") + s;
    return texte;
  };
  std::printf("preview:   a project opened in a fresh process, %s (ms from the opening to the first player ready, "
              "then from Space a second later to the playhead's start): players warmed at the start %s; not warmed "
              "%s (goal for the start, quiet: <= 100 ms)\n",
              charge ? "beside busy loops" : "quiet", lignes(avec).c_str(), lignes(sans).c_str());
  std::fflush(stdout);
}

// The sound as the sink's monitor heard it against the picture shown, Space 1.5 s and 0.3 s after a
// project opens (its players still opening): a clip's start and 2000 s into a forty-minute clip whose sound beeps on the frame of
// each second. The first beep's delay from the key, and the picture's offset at each beep after it.
void sonEtImage(const char* cadre) {
  const QString source = quaranteMinutesDeBips();
  EcouteMoniteur moniteur;
  if (source.isEmpty() || !moniteur.ouverte()) {
    std::printf("preview:   sound on the sink's monitor: no clip or no sound server (manqué)\n");
    return;
  }
  QElapsedTimer attente;
  attente.start();
  while (moniteur.secondesRecues() < 0.7 && attente.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  for (const auto& [entree, attenteMs] : {std::pair{0.0, 1500}, std::pair{2000.0, 1500}, std::pair{0.0, 300},
                                          std::pair{2000.0, 300}}) {
    const Element e = FabriqueClip("long")
                          .de(source, {.duree = 2400, .largeur = 64, .hauteur = 36, .cadence = 30, .son = true})
                          .sur(0, 12)
                          .depuis(entree);
    ControleurMontage c(projetAvec({e}, {}, QStringLiteral("son")), [](Projet&) -> QCoro::Task<void> { co_return; });
    const LectureEcoutee l = jouerEtEcouter(moniteur, c, 8, -1, {}, attenteMs);
    std::vector<double> ecarts;
    for (std::size_t i = 1; i < l.bips.size(); ++i) {
      if (const auto ecart = ecartImage(l.montrees, l.bips[i].debut)) ecarts.push_back(*ecart);
    }
    if (l.bips.empty() || ecarts.empty()) {
      std::printf("preview:   sound on the sink's monitor from %.0f s, %s: nothing heard (manqué)\n", entree, cadre);
      continue;
    }
    std::vector<double> absolus;
    for (double x : ecarts) absolus.push_back(std::abs(x));
    std::sort(ecarts.begin(), ecarts.end());
    const double pire = *std::max_element(absolus.begin(), absolus.end());
    const double premier = l.bips.front().debut - l.touche;
    std::printf("preview:   sound on the sink's monitor from %.0f s into a 40-minute clip, Space %.1f s after the "
                "opening, %s: first beep %.0f ms after the key (goal <= 100 ms: %s); picture against its sound over %zu "
                "beeps: median %+.0f ms, from %+.0f to %+.0f ms (goal within 40 ms: %s)\n",
                entree, attenteMs / 1000.0, cadre, premier * 1000, orvane::Verdict(premier <= 0.1), ecarts.size(),
                ecarts[ecarts.size() / 2] * 1000, ecarts.front() * 1000, ecarts.back() * 1000,
                orvane::Verdict(pire <= 0.04));
    std::fflush(stdout);
  }
}

// Where the resident memory of this process lies: what malloc hands out and keeps free in its
// arenas, what it maps for large blocks, and the rest (libraries, stacks, GStreamer's own maps).
std::string repartitionMemoire() {
  const struct mallinfo2 m = mallinfo2();
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string ligne;
  long anonyme = 0;
  long fichiers = 0;
  while (std::getline(rollup, ligne)) {
    if (ligne.rfind("Anonymous:", 0) == 0) anonyme = std::stol(ligne.substr(10));
    if (ligne.rfind("Rss:", 0) == 0) fichiers += std::stol(ligne.substr(4));
  }
  fichiers -= anonyme;
  std::ifstream statut("/proc/self/status");
  long fils = 0;
  while (std::getline(statut, ligne)) {
    if (ligne.rfind("Threads:", 0) == 0) fils = std::stol(ligne.substr(8));
  }
  constexpr double mo = 1024.0 * 1024.0;
  char texte[256];
  std::snprintf(texte, sizeof texte,
                "malloc in use %.0f MB, free in its arenas %.0f MB, mapped for large blocks %.0f MB; anonymous %.0f MB, "
                "files %.0f MB; %ld threads",
                static_cast<double>(m.uordblks) / mo, static_cast<double>(m.fordblks) / mo,
                static_cast<double>(m.hblkhd) / mo, static_cast<double>(anonyme) / 1024, static_cast<double>(fichiers) / 1024,
                fils);
  return texte;
}

// The program's first play: a fresh process that warmed its players at its start opens, two
// seconds later, a project of one clip cut at `entree` s of `source` (forty minutes that beep on
// each second), and Space comes 0.3 s after the opening. Prints the first beep's delay from the
// key and the playhead's, in ms, the beeps heard to 4.5 s, the shortest one in ms, and the picture's
// worst offset from its sound in ms.
[[noreturn]] void premierSon(const char* source, double entree) {
  int argc = 1;
  char nom[] = "preview_bench";
  char* argv[] = {nom, nullptr};
  QApplication application(argc, argv);
  prechauffage_lecteurs::lancer();
  EcouteMoniteur moniteur;
  QElapsedTimer attente;
  attente.start();
  while ((attente.elapsed() < 2000 || moniteur.secondesRecues() < 0.7) && attente.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  const Element e = FabriqueClip("long")
                        .de(QString::fromLocal8Bit(source), {.duree = 2400, .largeur = 64, .hauteur = 36, .cadence = 30, .son = true})
                        .sur(0, 12)
                        .depuis(entree);
  ControleurMontage c(projetAvec({e}, {}, QStringLiteral("premier")), [](Projet&) -> QCoro::Task<void> { co_return; });
  const LectureEcoutee l = jouerEtEcouter(moniteur, c, 4.5, -1, {}, 300);
  if (!moniteur.ouverte() || l.bips.empty()) {
    std::printf("-1 -1 0 0 0\n");
    std::_Exit(0);
  }
  double plusCourt = 1;
  double pire = 0;
  for (const EcouteMoniteur::Bip& bip : l.bips) {
    plusCourt = std::min(plusCourt, bip.fin - bip.debut);
    const auto ecart = ecartImageTenue(l.montrees, bip.debut);
    if (ecart) pire = std::max(pire, std::abs(*ecart));
    if (qEnvironmentVariableIsSet("ORVANE_BIPS")) {
      std::fprintf(stderr, "beep at %+.3f s, %.0f ms long: picture %+.0f ms\n", bip.debut - l.touche,
                   (bip.fin - bip.debut) * 1000, ecart ? *ecart * 1000 : NAN);
    }
  }
  std::printf("%.0f %.0f %zu %.0f %.0f\n", (l.bips.front().debut - l.touche) * 1000, (l.depart - l.touche) * 1000,
              l.bips.size(), plusCourt * 1000, pire * 1000);
  std::fflush(stdout);
  std::_Exit(0);
}

// The first sound after the key in fresh processes, Space 0.3 s after the opening, at a clip's
// start and 2000 s into a forty-minute file: quiet, beside a busy loop on each core this bench may
// use, and beside four.
void premiersSons() {
  const QString source = quaranteMinutesDeBips();
  if (source.isEmpty()) {
    std::printf("preview: first sound: no clip (manqué)\n");
    return;
  }
  cpu_set_t coeurs;
  sched_getaffinity(0, sizeof coeurs, &coeurs);
  const int n = CPU_COUNT(&coeurs);
  constexpr int kEssais = 5;
  for (const int parCoeur : {0, 1, 4}) {
    for (const double entree : {0.0, 2000.0}) {
      std::vector<int> charges;
      if (parCoeur > 0) {
        for (int i = 0; i < n * parCoeur; ++i) {
          orvane::SpawnActions actions;
          charges.push_back(orvane::Spawn({orvane::SelfPath(), "--tourner-ici"}, actions));
        }
      }
      QThread::msleep(parCoeur > 0 ? 1000 : 0);
      const std::string avant = chargeMachine();
      std::vector<double> premiers;
      int perdus = 0;
      int coupes = 0;
      int teteAvant = 0;
      double pire = 0;
      std::string detail;
      for (int k = 0; k < kEssais; ++k) {
        QProcess enfant;
        enfant.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        enfant.start(QString::fromStdString(orvane::SelfPath()),
                     {"--premier-son", source, QString::number(entree)});
        const bool fini = enfant.waitForFinished(60000) && enfant.exitCode() == 0;
        double premier = -1;
        double tete = -1;
        int bips = 0;
        double court = 0;
        double ecart = 0;
        if (fini) {
          std::sscanf(enfant.readAllStandardOutput().constData(), "%lf %lf %d %lf %lf", &premier, &tete, &bips,
                      &court, &ecart);
        }
        if (premier < 0) {
          ++perdus;
          detail += " échec";
          continue;
        }
        premiers.push_back(premier);
        perdus += bips < 5;
        coupes += court < 40;
        // The playhead moved before the first sound, beyond the monitor's block.
        teteAvant += tete < premier - 10;
        pire = std::max(pire, ecart);
        char texte[96];
        std::snprintf(texte, sizeof texte, " %.0f/%.0f", premier, tete);
        detail += texte;
      }
      for (const int pid : charges) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
      std::sort(premiers.begin(), premiers.end());
      const double limite = parCoeur == 4 ? 250 : 100;
      const double mediane = premiers.empty() ? -1 : premiers[premiers.size() / 2];
      std::printf("preview: first sound, Space 0.3 s after the opening, from %.0f s, %s (%d loops on %d cores; %s): "
                  "first beep after the key, median %.0f ms, %d of %d within %.0f ms (key to beep / to playhead, ms:%s); "
                  "runs with a beep lost %d, cut %d, the playhead moving before its first sound %d; picture from its sound %.0f ms at worst\n",
                  entree, parCoeur == 0 ? "quiet" : parCoeur == 1 ? "busy" : "4x", n * parCoeur, n, avant.c_str(), mediane,
                  static_cast<int>(std::count_if(premiers.begin(), premiers.end(), [&](double p) { return p <= limite; })),
                  kEssais, limite, detail.c_str(), perdus, coupes, teteAvant, pire);
      std::fflush(stdout);
    }
  }
}

// Resident memory of a fresh process whose project plays for 3 s: one clip with its sound, or four
// clips at once (the main clip and three overlays, two of them muted): 4 s files of 720p pictures,
// or 40-minute files of a small one. `coeurs`: the cores the process may use, 0 for all.
[[noreturn]] void memoire(int coeurs, const QStringList& sources, bool longs) {
  cpu_set_t ensemble;
  CPU_ZERO(&ensemble);
  const int n = coeurs > 0 ? coeurs : static_cast<int>(std::min<long>(sysconf(_SC_NPROCESSORS_ONLN), CPU_SETSIZE));
  for (int c = 0; c < n; ++c) CPU_SET(c, &ensemble);
  sched_setaffinity(0, sizeof ensemble, &ensemble);
  int argc = 1;
  char nom[] = "preview_bench";
  char* argv[] = {nom, nullptr};
  QApplication application(argc, argv);
  Projet projet(QStringLiteral("memoire"));
  for (qsizetype i = 0; i < sources.size(); ++i) {
    Element e = clipFilme(QStringLiteral("m%1").arg(i), sources[i], 4);
    e.entree = longs ? 600.0 * static_cast<double>(i) + 100 : 0;
    e.dureeSource = longs ? 2400 : 4;
    e.sourceAAudio = true;
    if (i >= 2) e.volume = 0;
    if (i == 0) {
      insererPrincipale(projet, {e});
    } else {
      e.echelle = 0.3;
      ajouterPiste(projet, TypePiste::superposition).elements.push_back(std::make_unique<Element>(e));
    }
  }
  ranger(projet);
  ControleurMontage c(std::move(projet), [](Projet&) -> QCoro::Task<void> { co_return; });
  MoteurLecture moteur(c);
  ImagesApercu images;
  ApercuMontage vue(c, moteur, images, nullptr, [](const QString&, double, double) { return QImage(); });
  vue.resize(640, 360);
  vue.show();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  moteur.lire();
  while (t.elapsed() < 4500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  std::ifstream statut("/proc/self/status");
  std::string ligne;
  long kilo = -1;
  while (std::getline(statut, ligne)) {
    if (ligne.rfind("VmRSS:", 0) == 0) kilo = std::stol(ligne.substr(6));
  }
  const std::string repartition = repartitionMemoire();
  moteur.liberer();
  std::printf("%ld\n%s\n", kilo, repartition.c_str());
  std::fflush(stdout);
  std::_Exit(0);
}

void memoires() {
  QTemporaryDir dossier;
  const QString long_ = quaranteMinutesDeBips();
  QStringList courts;
  QStringList longs;
  for (int i = 0; i < 4; ++i) {
    courts << dossier.filePath(QStringLiteral("court%1.mp4").arg(i));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                            "testsrc2=s=1280x720:r=30:d=4", "-f", "lavfi", "-i",
                                            QStringLiteral("sine=f=%1:d=4").arg(440 + 110 * i), "-c:v", "libx264",
                                            "-preset", "ultrafast", "-c:a", "aac", courts.back()});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0 || long_.isEmpty()) {
      std::printf("preview: memory: ffmpeg could not make the clips\n");
      return;
    }
    longs << dossier.filePath(QStringLiteral("long%1.mkv").arg(i));
    QFile::copy(long_, longs.back());
  }
  const auto rss = [](int coeurs, const QStringList& sources, bool longs) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            QStringList{"--memoire", QString::number(coeurs), longs ? "long" : "court"} + sources);
    if (!p.waitForFinished(60000)) return -1.0;
    const QStringList lignes = QString::fromLatin1(p.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    if (lignes.size() > 1) {
      std::printf("preview:   %s, %s: %s\n", sources.size() > 1 ? "four" : "one", coeurs > 0 ? "2 cores" : "every core",
                  qPrintable(lignes[1]));
    }
    return lignes.front().toDouble() / 1024;
  };
  const int tous = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  for (const int coeurs : {2, 0}) {
    for (const bool enLongs : {false, true}) {
      const QStringList& sources = enLongs ? longs : courts;
      const double un = rss(coeurs, {sources.front()}, enLongs);
      const double quatre = rss(coeurs, sources, enLongs);
      std::printf("preview: memory of a fresh process playing 3 s on %d cores (%s), %s: one clip %.0f MB, four at once "
                  "(two muted) %.0f MB: %+.0f MB (goal <= +100 MB: %s)\n",
                  coeurs > 0 ? coeurs : tous, chargeMachine().c_str(), enLongs ? "40-minute files" : "4 s 720p files", un,
                  quatre, quatre - un, orvane::Verdict(un > 0 && quatre > 0 && quatre - un <= 100));
      std::fflush(stdout);
    }
  }
}

void lecture() {
  QTemporaryDir dossier;
  const QString a = dossier.filePath("a.mp4");
  const QString b = dossier.filePath("b.mp4");
  if (!clip(a, "testsrc2=s=1280x720:r=30:d=4") || !clip(b, "testsrc=s=1280x720:r=30:d=4")) {
    std::printf("preview: playback: ffmpeg could not make the clips\n");
    return;
  }
  const auto fabriquer = [&](const QString& nom, const QString& image, double secondes, int hertz) {
    const QString chemin = dossier.filePath(nom);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("%1=s=1280x720:r=30:d=%2").arg(image).arg(secondes), "-f", "lavfi", "-i",
                  QStringLiteral("sine=f=%1:d=%2").arg(hertz).arg(secondes), "-c:v", "libx264", "-preset", "ultrafast",
                  "-pix_fmt", "yuv420p", "-g", "60", "-c:a", "aac", chemin});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0 ? chemin : QString();
  };
  const std::vector<QString> sources = {fabriquer("s1.mp4", "testsrc2", 4, 440), fabriquer("s2.mp4", "testsrc", 3.5, 660),
                                        fabriquer("s3.mp4", "smptebars", 3.5, 880)};
  if (std::any_of(sources.begin(), sources.end(), [](const QString& s) { return s.isEmpty(); })) {
    std::printf("preview: playback: ffmpeg could not make the clips\n");
    return;
  }
  const int coeurs = static_cast<int>(std::thread::hardware_concurrency());
  const double image = 1.0 / 30;
  for (const bool charge : {false, true}) {
    // Quiet: within one frame; beside a busy loop on every core: within three.
    const double limite = (charge ? 3 : 1) * image;
    std::optional<Charge> boucles;
    if (charge) boucles.emplace(coeurs);
    // The loops take the cores before anything is measured.
    QThread::msleep(charge ? 1500 : 0);
    const std::string avant = chargeMachine();
    const char* cadre = charge ? "beside a busy loop on every core" : "quiet";
    const auto f = fondu(a, b);
    const auto h = horloge(sources);
    const std::string apres = chargeMachine();
    std::printf("preview: playback %s (%d busy loops; machine %s before, %s after):\n", cadre, charge ? coeurs : 0, avant.c_str(),
                apres.c_str());
    const double attendu = 30 * 1.6;
    if (f) {
      const bool atteint = f->sortant >= 0.95 * attendu && f->entrant >= 0.95 * attendu;
      std::printf("preview:   cross-fade of two 720p 30 fps clips over 1.6 s: outgoing %d, incoming %d frames of %.0f "
                  "(%.0f %% and %.0f %%; goal >= 95 %% each: %s)\n",
                  f->sortant, f->entrant, attendu, f->sortant * 100 / attendu, f->entrant * 100 / attendu,
                  orvane::Verdict(atteint));
    } else {
      std::printf("preview:   cross-fade: playback did not reach its end (manqué)\n");
    }
    if (h) {
      // The pictures are one frame apart: one shown for its whole frame is a frame behind at its end.
      const double marge = 0.001;
      std::printf("preview:   first play: the playhead started %.0f ms after the key, with its players heard (goal "
                  "%s)\n",
                  h->depart * 1000, charge ? "none beside busy loops" : (h->depart <= 0.1 ? "<= 100 ms: atteint" : "<= 100 ms: manqué"));
      std::printf("preview:   playhead over 10 s with a cut, a cross-fade and a text, once started: behind the clock by "
                  "%.1f ms at worst, %.1f ms at the end, longest hold %.1f ms, the engine waiting for a player %.1f "
                  "ms at most (goal <= %.1f ms: %s)\n",
                  h->retardPire * 1000, h->retardFin * 1000, h->tenue * 1000, h->attenteLecteurs * 1000, limite * 1000,
                  orvane::Verdict(h->retardPire <= limite + marge && h->tenue <= limite + marge));
      std::printf("preview:   picture against the playhead over %d steps: behind the frame due by %.1f ms at worst, %.1f "
                  "ms at the 95th percentile, ahead by %.1f ms at worst, %d steps before a clip's first picture (goal "
                  "<= %.1f ms: %s)\n",
                  h->pas, h->imageRetard * 1000, h->imageRetard95 * 1000, h->imageAvance * 1000, h->sansImage,
                  limite * 1000, orvane::Verdict(h->imageRetard <= limite + marge && h->sansImage == 0));
    } else {
      std::printf("preview:   playhead: playback did not start (manqué)\n");
    }
    std::fflush(stdout);
    sonEtImage(cadre);
    ouvertures(sources[0], sources[1], charge);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--tourner") tourner(false);
  if (argc > 1 && std::string(argv[1]) == "--tourner-ici") tourner(true);
  if (argc > 3 && std::string(argv[1]) == "--premier-son") premierSon(argv[2], std::atof(argv[3]));
  if (argc > 3 && std::string(argv[1]) == "--ouvrir") ouvrir(argv[2], argv[3], argc > 4);
  if (argc > 4 && std::string(argv[1]) == "--memoire") {
    QStringList sources;
    for (int i = 4; i < argc; ++i) sources << QString::fromLocal8Bit(argv[i]);
    memoire(std::atoi(argv[2]), sources, std::string(argv[3]) == "long");
  }
  if (!orvane::PinBenchmark("preview_bench")) return 1;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
  QApplication application(argc, argv);
  // `composition`, `memoire`, `son` or `premier-son` alone: only those figures.
  const std::string seule = argc > 1 ? argv[1] : "";
  if (seule == "--composition" || seule == "composition") {
    composition();
    return 0;
  }
  if (seule == "premier-son") {
    premiersSons();
    return 0;
  }
  if (seule == "son") {
    for (const bool charge : {false, true}) {
      std::optional<Charge> boucles;
      if (charge) boucles.emplace(static_cast<int>(std::thread::hardware_concurrency()));
      QThread::msleep(charge ? 1500 : 0);
      std::printf("preview: %s\n", chargeMachine().c_str());
      sonEtImage(charge ? "beside a busy loop on every core" : "quiet");
    }
    return 0;
  }
  if (seule != "memoire") {
    composition();
    lecture();
  }
  memoires();
  return 0;
}
