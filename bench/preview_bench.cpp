// The live preview's costs: the composition of the frame at the playhead in a 1280 px wide box for
// 1, 2, 4 and 8 layers (a main video, then overlays that alternate videos, images and texts), the
// players' 1080p frames held in memory as when they are decoded; and, with the real players on
// clips ffmpeg makes here, how many of the source's frames a cross-fade of two 30 fps clips shows.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "apercu_montage.h"
#include "bench_support.h"
#include "edition.h"
#include "peintre_calques.h"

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
  void lire() override {}
  void pause() override {}
  void chercher(std::int64_t) override {}
  void fixerVolume(double) override {}
  void fixerVitesse(double) override {}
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

void fondu() {
  QTemporaryDir dossier;
  const QString a = dossier.filePath("a.mp4");
  const QString b = dossier.filePath("b.mp4");
  if (!clip(a, "testsrc2=s=1280x720:r=30:d=4") || !clip(b, "testsrc=s=1280x720:r=30:d=4")) {
    std::printf("preview: cross-fade frames: ffmpeg could not make the clips\n");
    return;
  }
  auto element = [](const QString& id, const QString& source) {
    Element e;
    e.id = id;
    e.source = source;
    e.duree = 4;
    e.dureeSource = 4;
    e.largeurSource = 1280;
    e.hauteurSource = 720;
    e.cadenceSource = 30;
    return e;
  };
  Element second = element("b", b);
  second.transition = TypeTransition::enchaine;
  second.dureeTransition = 2;
  Projet projet(QStringLiteral("fondu"));
  insererPrincipale(projet, {element("a", a), second});
  ranger(projet);
  ControleurMontage c(std::move(projet), [](Projet&) -> QCoro::Task<void> { co_return; });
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
  int images1 = 0;
  int images2 = 0;
  std::vector<QMetaObject::Connection> liens;
  std::vector<LecteurVideo*> suivis;
  moteur.lire();
  QElapsedTimer horloge;
  horloge.start();
  while (horloge.elapsed() < 6000 && c.enLecture.valeur() && c.tete.valeur() < 3.9) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (const QString& cle : {QString("p:") + a, QString("p:") + b}) {
      LecteurVideo* l = moteur.video(cle);
      if (l == nullptr || std::find(suivis.begin(), suivis.end(), l) != suivis.end()) continue;
      suivis.push_back(l);
      int* compte = cle.endsWith("a.mp4") ? &images1 : &images2;
      liens.push_back(QObject::connect(l, &LecteurVideo::imageChangee, [&c, compte] {
        const double t = c.tete.valeur();
        if (t >= 2.2 && t <= 3.8) ++*compte;
      }));
    }
  }
  if (qEnvironmentVariableIsSet("ORVANE_BENCH_TRACE")) {
    for (const QString& cle : moteur.clesVideos()) {
      LecteurVideo* l = moteur.video(cle);
      std::printf("  %s: position %.2f, playing %d (head %.2f)\n", qPrintable(cle), l ? l->position() : -1,
                  l ? int(l->enLecture()) : -1, c.tete.valeur());
    }
  }
  for (const auto& lien : liens) QObject::disconnect(lien);
  moteur.liberer();
  const double attendu = 30 * 1.6;
  std::printf("preview: cross-fade of two 720p 30 fps clips over 1.6 s: outgoing %d, incoming %d frames of %.0f "
              "(%.0f %% and %.0f %%; goal >= 95 %%)\n",
              images1, images2, attendu, images1 * 100 / attendu, images2 * 100 / attendu);
}

// The playhead against the wall clock over 10 s of playback with a cut, a cross-fade and a text,
// on the real players: how far it falls behind at worst and at the end, and its longest hold.
void horloge() {
  if (!orvane::PinToBenchCores()) {
    std::printf("preview: playhead against the clock: ORVANE_BENCH_CORES cannot be applied\n");
    return;
  }
  QTemporaryDir dossier;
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
  const QString a = fabriquer("a.mp4", "testsrc2", 4, 440);
  const QString b = fabriquer("b.mp4", "testsrc", 3.5, 660);
  const QString d = fabriquer("c.mp4", "smptebars", 3.5, 880);
  if (a.isEmpty() || b.isEmpty() || d.isEmpty()) {
    std::printf("preview: playhead against the clock: ffmpeg could not make the clips\n");
    return;
  }
  const auto element = [](const QString& id, const QString& source, double duree) {
    Element e;
    e.id = id;
    e.source = source;
    e.duree = duree;
    e.dureeSource = duree;
    e.largeurSource = 1280;
    e.hauteurSource = 720;
    e.cadenceSource = 30;
    e.sourceAAudio = true;
    return e;
  };
  // A cut at 4 s, then a 1 s cross-fade ending at 7.5 s; a title from 2 to 8 s.
  Element troisieme = element("c", d, 3.5);
  troisieme.transition = TypeTransition::enchaine;
  troisieme.dureeTransition = 1;
  Projet projet(QStringLiteral("horloge"));
  insererPrincipale(projet, {element("a", a, 4), element("b", b, 3.5), troisieme});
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
  while (attente.elapsed() < 5000 && moteur.video("p:" + a) == nullptr) QCoreApplication::processEvents();
  std::vector<std::pair<double, double>> pas;  // wall clock, playhead
  QObject::connect(&c.tete, &SignalObservable::change, [&] { pas.emplace_back(orvane::MonotonicSeconds(), c.tete.valeur()); });
  const double depart = orvane::MonotonicSeconds();
  moteur.lire();
  while (c.enLecture.valeur() && orvane::MonotonicSeconds() - depart < duree + 10) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  moteur.liberer();
  // Behind the clock just before each step, when it has stood longest.
  double pire = 0;
  double tenue = 0;
  double precedent = 0;
  double quand = depart;
  for (const auto& [mur, tete] : pas) {
    pire = std::max(pire, (mur - depart) - precedent);
    tenue = std::max(tenue, mur - quand);
    precedent = tete;
    quand = mur;
  }
  const double fin = pas.empty() ? 0 : (pas.back().first - depart) - pas.back().second;
  const double image = 1.0 / 30;
  std::printf("preview: playhead against the clock over %.1f s with a cut, a cross-fade and a text: behind by %.1f ms at "
              "worst, %.1f ms at the end, longest hold %.1f ms (target: dans une image, %.1f ms: %s)\n",
              duree, pire * 1000, fin * 1000, tenue * 1000, image * 1000,
              pire <= image && tenue <= image ? "atteint" : "manqué");
}

}  // namespace

int main(int argc, char** argv) {
  if (!orvane::PinBenchmark("preview_bench")) return 1;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
  QApplication application(argc, argv);
  composition();
  fondu();
  horloge();
  return 0;
}
