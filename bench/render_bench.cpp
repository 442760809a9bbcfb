// Renders of editor projects at 1080p30 made of N clips of 2 s (N = 1, 10, 50; ORVANE_BENCH_RENDER_N
// picks others, "10,50"): a plain main track, cross-fades of 0.5 s, N text layers with fades, and N
// sound clips; each beside an ffmpeg command line written by hand for the same video with the same
// encoder settings. Each side runs as a process of its own, counted whole with its ffmpeg.
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include <app/editeur/modele/edition.h>
#include <app/editeur/ffmpeg/encodage.h>
#include <app/editeur/ffmpeg/erreur_montage.h>
#include <app/editeur/ffmpeg/ffmpeg.h>
#include <app/editeur/modele/tests/modele_test_support.h>
#include <app/editeur/rendu/peintre_calques.h>
#include <app/editeur/rendu/rendu_montage.h>

namespace orvane {
namespace {

// The length in seconds of each clip, title and sound. The sources made in Comparer are written
// with d=2, s=1920x1080 and r=30 spelled out, so a change here or to kFps has to be made in those
// strings too.
constexpr double kClip = 2;
constexpr double kFondu = 0.5;
constexpr int kFps = 30;

// `mot` is the letter that projet and ALaMain branch on, that travels to the child process as an
// argument and that the case selection looks for; `nom` is only printed. "a" has no branch of its
// own: it is what remains when no other case adds anything.
struct Cas {
  const char* mot;
  const char* nom;
};
const Cas kCas[] = {{"a", "(a) plain main track"},
                    {"b", "(b) 0.5 s cross-fades"},
                    {"c", "(c) N text layers with fades"},
                    {"d", "(d) N sound clips"}};

Element clip(const QString& id, const QString& source, TypeElement type, double debut) {
  MesuresSource mesures{.duree = kClip, .son = true};
  if (type == TypeElement::video) {
    mesures.largeur = kWidth;
    mesures.hauteur = kHeight;
    mesures.cadence = kFps;
  }
  return FabriqueClip(id, type).de(source, mesures).sur(debut, kClip);
}

// Title k fills the slot of clip k: k = 3 runs from 6 s to 8 s. Both projet and peindreBoites call
// this, so the two sides show the same text in the same style.
Element titre(int k) {
  Element t = FabriqueClip(QStringLiteral("t%1").arg(k), TypeElement::texte).sur(kClip * k, kClip);
  t.animEntree = AnimationCalque::fondu;
  t.animSortie = AnimationCalque::fondu;
  t.fonduEntree = kFondu;
  t.fonduSortie = kFondu;
  t.cy = 0.8;
  StyleTexte style = styleParDefaut();
  style.texte = QStringLiteral("Titre numéro %1").arg(k + 1);
  style.fond = true;
  t.texte = style;
  return t;
}

// Builds the montage for one case. The main track's clips are all added with start 0, and their
// places are left to recalerPrincipale, called once every transition is set.
Projet projet(const std::string& cas, int n, const QString& video, const QString& son) {
  Projet p(QStringLiteral("bench"));
  for (int k = 0; k < n; ++k) {
    Element e = clip(QStringLiteral("v%1").arg(k), video, TypeElement::video, 0);
    // The first clip has nothing before it to fade from, so N clips get N - 1 cross-fades, the
    // same count as the xfade loop in ALaMain.
    if (cas == "b" && k > 0) {
      e.transition = TypeTransition::enchaine;
      e.dureeTransition = kFondu;
    }
    poser(p.principale(), e);
  }
  recalerPrincipale(p);
  if (cas == "c") {
    Piste& haut = *p.pistes.emplace_back(std::make_unique<Piste>(QStringLiteral("h"), TypePiste::superposition));
    for (int k = 0; k < n; ++k) poser(haut, titre(k));
  }
  if (cas == "d") {
    Piste& sons = *p.pistes.emplace_back(std::make_unique<Piste>(QStringLiteral("s"), TypePiste::audio));
    for (int k = 0; k < n; ++k) {
      Element e = clip(QStringLiteral("s%1").arg(k), son, TypeElement::audio, kClip * k);
      // Must stay equal to the volume=0.8 in ALaMain's graph, or the two sides would mix different
      // sounds.
      e.volume = 0.8;
      poser(sons, e);
    }
  }
  return p;
}

// The project's side: one render of the editor, run to its end.
int Projeter(const std::string& cas, int n, const QString& video, const QString& son, const QString& sortie) {
  // Failure until proven otherwise: only a render that reaches its end sets 0, so an error and a
  // cancellation both make the child exit with 1.
  int code = 1;
  TacheFfmpeg tache;
  // The coroutine uses its captures through this closure after it first suspends, so the closure,
  // `tache` and `code` have to be locals that outlive exec().
  auto rendre = [&]() -> QCoro::Task<> {
    try {
      // Named: g++ 12 destroys brace-initialised temporaries of a co_await twice.
      const OptionsExport options{sortie, ResolutionExport::originale, kFps, QualiteExport::standard};
      Projet montage = projet(cas, n, video, son);
      const RappelRendu progression;
      co_await rendreMontage(std::move(montage), options, progression, tache);
      code = 0;
    } catch (const ErreurMontage& e) {
      std::fprintf(stderr, "render_bench: %s\n", e.message.toUtf8().constData());
    } catch (const RenduAnnule&) {
    }
    QCoreApplication::quit();
  };
  // Started from inside the event loop: a render that ended before exec() would call quit() with
  // no loop to stop, and exec() would then wait for ever.
  QTimer::singleShot(0, [&] { rendre(); });
  QCoreApplication::exec();
  return code;
}

std::string s(const QString& texte) { return texte.toStdString(); }
std::string nombre(double v) { return s(QString::number(v, 'f', 4)); }
// A filter graph label such as "x3", appended rather than prefixed: g++ 12 warns wrongly about the
// copy that prefixing a temporary string makes.
std::string etiquette(const char* prefixe, int k) {
  std::string e = prefixe;
  e += std::to_string(k);
  return e;
}

// The text boxes, each cropped to what it covers, and where they stand on the canvas.
struct Boite {
  QString chemin;
  QPoint position;
};
// Paints the titles with the editor's own painter, in the parent process and before any run is
// measured, so the hand-written side is not charged for this work.
std::vector<Boite> peindreBoites(int n) {
  std::vector<Boite> boites;
  for (int k = 0; k < n; ++k) {
    QImage image = canevasCalque(kWidth, kHeight);
    {
      // The inner block ends the painter before the image's pixels are read.
      QPainter p(&image);
      peindreTexte(p, titre(k), kWidth, kHeight);
    }
    // Starts null and grows by each pixel that is not fully transparent, ending as the bounding
    // box of the text.
    QRect r;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) > 0) r |= QRect(x, y, 1, 1);
    // Even position and size, to suit the halved colour planes of yuva420p. The 3 makes up for
    // both the shift of the left edge and the rounding: x = 101 with width 50 covers 101 to 150,
    // and becomes x = 100 with width 52, covering 100 to 151.
    r = QRect(r.x() & ~1, r.y() & ~1, (r.width() + 3) & ~1, (r.height() + 3) & ~1);
    const QString chemin = QString::fromStdString(Scratch()) + QStringLiteral("/bench-titre-%1.png").arg(k);
    image.copy(r).save(chemin);
    boites.push_back({chemin, r.topLeft()});
  }
  return boites;
}

// The hand-written side: the same video by the shortest graph one would write for it.
std::vector<std::string> ALaMain(const std::string& cas, int n, const std::string& video, const std::string& son,
                                 const std::vector<Boite>& boites, const std::string& sortie) {
  std::vector<std::string> a{"ffmpeg", "-hide_banner", "-nostdin", "-y", "-loglevel", "error"};
  // Each input cut to its clip, as the editor cuts it: a coded sound runs a little past its picture
  // and would lengthen each joined clip by a frame.
  for (int k = 0; k < n; ++k) a.insert(a.end(), {"-t", nombre(kClip), "-i", video});
  std::string g;
  // Each cross-fade overlaps two clips and shortens the whole: 10 clips last 20 s end to end, but
  // 10 × 2 - 9 × 0.5 = 15.5 s with fades.
  const double duree = cas == "b" ? n * kClip - (n - 1) * kFondu : n * kClip;
  if (cas == "b") {
    // `v` and `son0` name the result joined so far, and each turn fades the next clip onto it.
    // With n = 1 the loop does not run and the input goes straight to the closing null and anull.
    std::string v = "0:v";
    std::string son0 = "0:a";
    for (int k = 1; k < n; ++k) {
      const std::string x = etiquette("x", k);
      const std::string y = etiquette("y", k);
      // The offset is counted on the joined result: for k = 2 that result lasts 3.5 s, and the
      // fade starts at 2 × 1.5 = 3 s, half a second before its end.
      g += "[" + v + "][" + std::to_string(k) + ":v]xfade=transition=fade:duration=" + nombre(kFondu) +
           ":offset=" + nombre(k * (kClip - kFondu)) + "[" + x + "];";
      // The sounds overlap by the same half second as the pictures, which keeps the two in step
      // from clip to clip.
      g += "[" + son0 + "][" + std::to_string(k) + ":a]acrossfade=d=" + nombre(kFondu) + ":c1=tri:c2=tri[" + y + "];";
      v = x;
      son0 = y;
    }
    g += "[" + v + "]null[v];[" + son0 + "]anull[a]";
  } else {
    // concat wants its inputs grouped by segment, picture then sound: [0:v][0:a][1:v][1:a] and so
    // on.
    for (int k = 0; k < n; ++k) g += etiquette("[", k) + ":v]" + etiquette("[", k) + ":a]";
    g += "concat=n=" + std::to_string(n) + ":v=1:a=1[v0][a0]";
    std::string v = "v0";
    if (cas == "c") {
      for (int k = 0; k < n; ++k) {
        // -loop 1 repeats the still picture without end, so the -t before its -i is what stops it
        // after one clip's length.
        a.insert(a.end(), {"-loop", "1", "-framerate", std::to_string(kFps), "-t", nombre(kClip), "-i",
                           s(boites[std::size_t(k)].chemin)});
        const std::string j = std::to_string(n + k);
        const std::string debut = nombre(kClip * k);
        // The fades are timed on the title's own clock, in from 0 and out from 1.5 s, so setpts
        // may move it to its slot only after them. For k = 3 it is shifted by 6 s and shown from 6
        // to 8; eof_action=pass lets the video go on once the title has ended.
        g += ";[" + j + ":v]format=yuva420p,fade=t=in:st=0:d=" + nombre(kFondu) + ":alpha=1,fade=t=out:st=" +
             nombre(kClip - kFondu) + ":d=" + nombre(kFondu) + ":alpha=1,setpts=PTS-STARTPTS+" + debut + "/TB[t" +
             std::to_string(k) + "];[" + v + "][t" + std::to_string(k) + "]overlay=x=" +
             std::to_string(boites[std::size_t(k)].position.x()) + ":y=" +
             std::to_string(boites[std::size_t(k)].position.y()) + ":eof_action=pass:enable='between(t," + debut +
             "," + nombre(kClip * (k + 1)) + ")'[o" + std::to_string(k) + "]";
        v = etiquette("o", k);
      }
    }
    g += ";[" + v + "]null[v]";
    if (cas == "d") {
      std::string melange = "[a0]";
      for (int k = 0; k < n; ++k) {
        a.insert(a.end(), {"-t", nombre(kClip), "-i", son});
        // adelay counts in milliseconds: the sound for k = 3 waits 6000.
        const std::string ms = std::to_string(std::llround(kClip * k * 1000));
        g += ";[" + std::to_string(n + k) + ":a]volume=0.8,adelay=" + ms + "|" + ms + "[s" + std::to_string(k) + "]";
        melange += "[s" + std::to_string(k) + "]";
      }
      // The joined clips' sound comes first and sets the length of the mix. normalize=0 keeps amix
      // from lowering each input as their number grows, and the limiter then holds the peaks at
      // 0.95.
      g += ";" + melange + "amix=inputs=" + std::to_string(n + 1) +
           ":duration=first:dropout_transition=0:normalize=0,alimiter=limit=0.95:level=0[a]";
    } else {
      g += ";[a0]anull[a]";
    }
  }
  const int fils = Ffmpeg::fils();
  a.insert(a.end(), {"-filter_complex_threads", std::to_string(fils), "-filter_complex", g, "-map", "[v]", "-map", "[a]"});
  // The encoder settings come from the editor's own function, so a change to them reaches both
  // sides.
  for (const QString& option : optionsEncodage(kFps, EncodeurH264::libx264, kHeight, kWidth, QualiteExport::standard, duree)) {
    a.push_back(s(option));
  }
  a.insert(a.end(), {"-threads", std::to_string(fils), "-r", std::to_string(kFps), "-t", nombre(duree), sortie});
  return a;
}

void Ligne(const char* nom, int n, const char* cote, const ChildRun& run) {
  std::printf("render %s, N=%d: %s: %.2f s wall, %.2f s CPU, peak RSS %.1f MB\n", nom, n, cote, run.wallSeconds,
              run.cpuSeconds, static_cast<double>(run.peakKilobytes) / 1024);
}

// Makes the sources, then runs the two sides one after the other for each size and case. The exit
// code tells only whether the runs worked: a missed target is printed and still returns 0.
int Comparer() {
  const std::string video = Scratch() + "/bench-render-clip.mp4";
  const std::string son = Scratch() + "/bench-render-son.m4a";
  if (!RunChild({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                 "testsrc2=s=1920x1080:r=30:d=2", "-f", "lavfi", "-i", "sine=f=440:d=2", "-c:v", "libx264", "-preset",
                 "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", video})
           .ok ||
      !RunChild({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=660:d=2", "-c:a",
                 "aac", son})
           .ok) {
    std::fprintf(stderr, "render_bench: the clips could not be made\n");
    return 1;
  }
  std::vector<int> tailles{1, 10, 50};
  if (const char* choix = std::getenv("ORVANE_BENCH_RENDER_N"); choix != nullptr && *choix != '\0') {
    tailles.clear();
    for (const QString& mot : QString::fromLatin1(choix).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      tailles.push_back(mot.toInt());
    }
  }
  // The letters of the cases to run: "bd" keeps the cross-fades and the sound clips. Unset or
  // empty, it leaves all four.
  const char* selection = std::getenv("ORVANE_BENCH_RENDER_CASES");
  const std::string nous = Scratch() + "/bench-render.mp4";
  const std::string eux = Scratch() + "/bench-render-ffmpeg.mp4";
  bool ok = true;
  for (const int n : tailles) {
    const std::vector<Boite> boites = peindreBoites(n);
    for (const Cas& cas : kCas) {
      if (selection != nullptr && *selection != '\0' && !std::strchr(selection, cas.mot[0])) continue;
      // This same program, started again in its --projet mode; the order of the arguments is the
      // one main reads back.
      const ChildRun ours =
          RunChild(OnBenchCores({SelfPath(), "--projet", cas.mot, std::to_string(n), video, son, nous}));
      const ChildRun theirs = RunChild(OnBenchCores(ALaMain(cas.mot, n, video, son, boites, eux)));
      // Removed before the check, so a failed run leaves no output behind either.
      std::filesystem::remove(nous);
      std::filesystem::remove(eux);
      if (!ours.ok || !theirs.ok) {
        std::fprintf(stderr, "render_bench: %s N=%d failed (project %d, ffmpeg %d)\n", cas.nom, n, ours.ok, theirs.ok);
        ok = false;
        continue;
      }
      Ligne(cas.nom, n, "project", ours);
      Ligne(cas.nom, n, "ffmpeg", theirs);
      const double mur = Ratio(ours.wallSeconds, theirs.wallSeconds);
      const double cpu = Ratio(ours.cpuSeconds, theirs.cpuSeconds);
      std::printf("render %s, N=%d: wall, project / ffmpeg: %.2f (target: at most 1.10: %s)\n", cas.nom, n, mur,
                  Verdict(mur <= 1.10));
      std::printf("render %s, N=%d: CPU, project / ffmpeg: %.2f (target: at most 1.10: %s)\n", cas.nom, n, cpu,
                  Verdict(cpu <= 1.10));
      // Shows each case's figures at once even when the output goes to a file or a pipe, where it
      // would otherwise be held back.
      std::fflush(stdout);
    }
    for (const Boite& b : boites) QFile::remove(b.chemin);
  }
  std::filesystem::remove(video);
  std::filesystem::remove(son);
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  // Has to come before the application is built, since that is when Qt picks its platform; a
  // platform chosen by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
  // Seven counts the program's name, --projet and its five values. Any other command line runs the
  // comparison.
  if (argc == 7 && std::string(argv[1]) == "--projet") {
    return orvane::Projeter(argv[2], std::atoi(argv[3]), QString::fromLocal8Bit(argv[4]),
                            QString::fromLocal8Bit(argv[5]), QString::fromLocal8Bit(argv[6]));
  }
  return orvane::Comparer();
}
