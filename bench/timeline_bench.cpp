// The timeline's paint and drag costs: the ruler, the track zone and the playhead painted off
// screen at 1600 px for projects of 10 to 10 000 clips, fitted and at zoom 60, and one drag step
// (the live update through the controller, then the paint) at 1000 clips. Thumbnails and waveforms
// come from an in-memory stand-in of the caches, as when they are all made.
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/modele/edition.h>
#include <app/editeur/timeline/etat_timeline.h>
#include <app/editeur/timeline/peintres_timeline.h>
#include <app/editeur/timeline/plan_zone.h>

namespace {

constexpr double kLargeur = 1600;

Element clip(const QString& id, TypeElement type, double duree) {
  Element e;
  e.id = id;
  e.type = type;
  e.nom = id + QStringLiteral(".mp4");
  e.source = QStringLiteral("/media/") + id + QStringLiteral(".mp4");
  e.duree = duree;
  e.dureeSource = 60;
  e.sourceAAudio = type != TypeElement::image;
  e.largeurSource = 1920;
  e.hauteurSource = 1080;
  e.fonduEntree = 0.2;
  return e;
}

// n clips of 2 s: 60 % end to end on the main track, 20 % images on an overlay, 20 % sounds.
Projet projetDe(int n) {
  Projet projet(QStringLiteral("bench"));
  std::vector<Element> principale;
  const int images = n / 5;
  const int sons = n / 5;
  for (int i = 0; i < n - images - sons; ++i) principale.push_back(clip(QStringLiteral("v%1").arg(i), TypeElement::video, 2));
  insererPrincipale(projet, std::move(principale));
  Piste& dessus = ajouterPiste(projet, TypePiste::superposition);
  for (int i = 0; i < images; ++i) {
    Element e = clip(QStringLiteral("i%1").arg(i), TypeElement::image, 2);
    e.debut = i * 3.0;
    dessus.elements.push_back(std::make_unique<Element>(e));
  }
  Piste& audio = ajouterPiste(projet, TypePiste::audio);
  for (int i = 0; i < sons; ++i) {
    Element e = clip(QStringLiteral("s%1").arg(i), TypeElement::audio, 2);
    e.debut = i * 2.5;
    audio.elements.push_back(std::make_unique<Element>(e));
  }
  return projet;
}

// A stand-in for the caches once everything is made: a keyed lookup of ready images and peaks.
struct Caches {
  QHash<QString, QImage> images;
  QByteArray pics = QByteArray(50 * 60, char(120));
  QImage image = [] {
    QImage i(192, 108, QImage::Format_RGB32);
    i.fill(QColor(90, 120, 160));
    return i;
  }();

  MediasTimeline medias() {
    return {[this](const QString& source, double temps, double duree, bool) {
              const int n = std::clamp(int(std::ceil(duree)), 1, 120);
              const int k = std::clamp(int(temps / duree * n), 0, n - 1);
              const QString cle = source + u'|' + QString::number(k);
              auto it = images.constFind(cle);
              if (it == images.cend()) it = images.insert(cle, image);
              return *it;
            },
            [this](const QString&) { return std::optional<QByteArray>(pics); }, {}};
  }
};

// CPU seconds of the whole process, the painting's helper threads included.
double cpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

struct Mesure {
  double mur = 0;  // ms
  double cpu = 0;  // ms
};

Mesure operator+(Mesure a, Mesure b) { return {a.mur + b.mur, a.cpu + b.cpu}; }

Mesure peindre(const VueZone& vue, double tete, const MediasTimeline& medias, QImage& toile) {
  const CouleursTimeline couleurs = CouleursTimeline::courantes();
  QElapsedTimer chrono;
  const double cpu0 = cpu();
  chrono.start();
  QPainter p(&toile);
  peindreRegle(p, {kLargeur, 26}, vue.zoom, vue.defilement, couleurs);
  p.translate(0, 26);
  peindreZone(p, vue, medias, couleurs);
  p.resetTransform();
  peindreTete(p, QSizeF(kLargeur, toile.height()), tete, vue.zoom, vue.defilement, std::nullopt, couleurs);
  p.end();
  return {chrono.nsecsElapsed() / 1e6, (cpu() - cpu0) * 1e3};
}

// The median and the best by wall time: on a busy machine the best tells the work itself.
struct Resume {
  Mesure mediane;
  Mesure meilleure;
};
Resume resumer(std::vector<Mesure> v) {
  std::sort(v.begin(), v.end(), [](const Mesure& a, const Mesure& b) { return a.mur < b.mur; });
  return {v[v.size() / 2], v.front()};
}

ControleurMontage::Enregistreur sansDisque() {
  return [](Projet&) -> QCoro::Task<void> { co_return; };
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!orvane::PinBenchmark("timeline_bench")) return 1;
  QApplication application(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "--un-fil") QThreadPool::globalInstance()->setMaxThreadCount(1);
  Caches caches;
  const MediasTimeline medias = caches.medias();

  for (int n : {10, 100, 1000, 10000}) {
    const Projet projet = projetDe(n);
    QImage toile(int(kLargeur), int(26 + hauteurRangs(projet) + 40), QImage::Format_ARGB32_Premultiplied);
    enum class Cadre { ajuste, zoom60, zoom10 };
    for (const Cadre cadre : {Cadre::ajuste, Cadre::zoom60, Cadre::zoom10}) {
      if (cadre == Cadre::zoom10 && n != 1000) continue;
      const bool ajuste = cadre == Cadre::ajuste;
      VueZone vue;
      vue.projet = &projet;
      vue.largeurVisible = kLargeur;
      vue.hauteur = toile.height() - 26;
      vue.zoom = ajuste ? ajuster(projet.duree(), kLargeur).zoom : cadre == Cadre::zoom60 ? 60 : 10;
      // At zoom 60, the middle of the project; at zoom 10, its start, where about 200 clips show whole.
      vue.defilement = cadre == Cadre::zoom60 ? std::max(0.0, projet.duree() / 2 * 60 - kLargeur / 2) : 0;
      const int visibles = int(boitesClips(vue).size());
      std::vector<Mesure> temps;
      peindre(vue, projet.duree() / 2, medias, toile);
      for (int i = 0; i < 31; ++i) temps.push_back(peindre(vue, projet.duree() / 2, medias, toile));
      const Resume r = resumer(temps);
      std::printf("timeline: repaint at %d px, %d clips, %s: median %.2f ms wall (%.2f cpu), best %.2f ms"
                  " (%d clip boxes built)\n",
                  int(kLargeur), n, ajuste ? "fitted" : cadre == Cadre::zoom60 ? "zoom 60" : "zoom 10", r.mediane.mur, r.mediane.cpu, r.meilleure.mur,
                  visibles);
    }
  }

  // One drag step at 1000 clips: trimming the end of a main-track clip (which moves every later
  // clip) and moving an overlay clip, each followed by the paint.
  {
    auto controleur = std::make_unique<ControleurMontage>(projetDe(1000), sansDisque());
    EtatTimeline etat(*controleur);
    etat.fixerLargeurCorps(kLargeur + 182);
    controleur->pixelsParSeconde.fixer(60);
    QImage toile(int(kLargeur), int(26 + hauteurRangs(controleur->projet()) + 40), QImage::Format_ARGB32_Premultiplied);
    for (const bool principale : {true, false}) {
      const QString id = principale ? QStringLiteral("v3") : QStringLiteral("i2");
      const Element& e = *controleur->projet().element(id);
      const double y = yDe(controleur->projet(), controleur->projet().pisteDe(id)->id) + 20;
      const QPointF depart = principale ? QPointF((e.debut + e.duree) * 60 - 3, y) : QPointF(e.debut * 60 + 20, y);
      etat.debutGlisse(id, principale ? ModeGlisse::rognerFin : ModeGlisse::deplacer, depart);
      std::vector<Mesure> temps;
      for (int i = 1; i <= 41; ++i) {
        QElapsedTimer chrono;
        const double cpu0 = cpu();
        chrono.start();
        etat.majGlisse(depart + QPointF((i % 20) * 1.7 + 4, 0));
        const Mesure pas{chrono.nsecsElapsed() / 1e6, (cpu() - cpu0) * 1e3};
        temps.push_back(pas + peindre(etat.vueZone(toile.height() - 26), controleur->tete.valeur(), medias, toile));
      }
      etat.finGlisse();
      const Resume r = resumer(temps);
      std::printf("timeline: drag step at 1000 clips (%s, update and paint): median %.2f ms wall (%.2f cpu),"
                  " best %.2f ms\n",
                  principale ? "main-track end trim" : "overlay move", r.mediane.mur, r.mediane.cpu, r.meilleure.mur);
    }
    controleur->dispose();
  }
  return 0;
}
