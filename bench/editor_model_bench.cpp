// One undo step of the editor (`memoriser` then `annuler`) on projects of 10, 100 and 1000 clips:
// the time each takes, the median of many steps, and the size of the text an undo step keeps. Then
// the summary the project home reads of a 200 000-clip file, beside loading that file whole.
#include <unistd.h>

#include <QBuffer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <app/editeur/modele/resume_projet.h>

#include "bench_support.h"
#include <app/editeur/modele/edition.h>
#include <app/editeur/modele/historique.h>
#include <app/editeur/modele/identifiants.h>
#include <app/editeur/modele/tests/modele_test_support.h>

namespace {

// A project as an editor builds it: recorded videos on the main track, with titles, pictures and
// music on the tracks above and below.
Projet projetDeClips(int clips) {
  const QString id = nouvelId(QStringLiteral("m"));
  std::vector<Element> principale;
  std::vector<Element> secondaires;
  for (int i = 0; i < clips; ++i) {
    // Of every four clips two are videos, one is a title and one is music: 10 clips give 6 videos,
    // 2 titles and 2 pieces of music.
    switch (i % 4) {
      case 0:
      case 1: {
        const QString prise = QStringLiteral("/home/utilisateur/Vidéos/Orvane/prise-2026-12-15-%1").arg(i);
        Element e = FabriqueClip(nouvelId())
                        .de(prise + QStringLiteral(".mp4"),
                            {.duree = 31.733333, .largeur = 1920, .hauteur = 1080, .cadence = 30, .son = true})
                        .nomme(QStringLiteral("prise-2026-12-15-%1.mp4").arg(i))
                        .sur(0, 3.25 + i % 7)
                        .depuis(0.4);
        e.metadonnees = prise + QStringLiteral(".orvane.json");
        // Only indexes divisible by 3 get the transition: among the first ten, the videos 0 and 9.
        e.transition = i % 3 == 0 ? TypeTransition::enchaine : TypeTransition::aucune;
        principale.push_back(std::move(e));
        break;
      }
      case 2: {
        // The first argument grows by 6.8 from one title to the next (3.4 for index 2, 10.2 for
        // index 6), as it does for the music below.
        Element e = FabriqueClip(nouvelId(), TypeElement::texte).nomme(QStringLiteral("Titre %1").arg(i)).sur(i * 1.7, 2.5);
        StyleTexte style;
        style.texte = QStringLiteral("Étape %1 : ouvrir les réglages").arg(i);
        style.gras = true;
        e.texte = style;
        e.animEntree = AnimationCalque::glisserHaut;
        e.fonduEntree = 0.4;
        secondaires.push_back(std::move(e));
        break;
      }
      default: {
        Element e = FabriqueClip(nouvelId(), TypeElement::audio)
                        .de(QStringLiteral("/home/utilisateur/Musique/fond-%1.mp3").arg(i))
                        .nomme(QStringLiteral("fond-%1.mp3").arg(i))
                        .sur(i * 1.7, 4);
        e.volume = 0.5;
        e.boucle = true;
        secondaires.push_back(std::move(e));
      }
    }
  }
  return projetAvec(std::move(principale), std::move(secondaires), id);
}

// Takes its own copy, so sorting leaves the caller's figures in order. The list must not be empty;
// with an even count the upper middle value is returned, index 500 of 1000.
double median(std::vector<double> valeurs) {
  std::sort(valeurs.begin(), valeurs.end());
  return valeurs[valeurs.size() / 2];
}

}  // namespace

int main() {
  if (!orvane::PinBenchmark("editor_model_bench")) return 1;
  for (const int clips : {10, 100, 1000}) {
    Projet projet = projetDeClips(clips);
    const std::size_t octets = std::size_t(projet.texteJson().size());
    // A fresh history for each size, so no steps carry over from the smaller project.
    Historique historique;
    const int pas = clips >= 1000 ? 200 : 1000;
    std::vector<double> memoriser, annuler, total;
    for (int i = 0; i < pas; ++i) {
      const double t0 = orvane::MonotonicSeconds();
      historique.memoriser(projet);
      const double t1 = orvane::MonotonicSeconds();
      // The clock reading before this call ends one measurement and starts the other, so the two
      // parts add up to the total of the step.
      std::optional<Projet> precedent = historique.annuler(projet);
      const double t2 = orvane::MonotonicSeconds();
      // Done after the last clock reading, so the move is not timed. The dereference relies on the
      // `memoriser` just above having left a step to undo, and the next round starts from the
      // restored project.
      projet = std::move(*precedent);
      memoriser.push_back((t1 - t0) * 1e3);
      annuler.push_back((t2 - t1) * 1e3);
      total.push_back((t2 - t0) * 1e3);
    }
    const double etape = median(total);
    std::printf("editor undo step, %d clips: %.3f ms median (memoriser %.3f ms, annuler %.3f ms), %zu KB per "
                "step%s%s%s\n",
                clips, etape, median(memoriser), median(annuler), octets / 1024,
                clips == 1000 ? " (target: under 2 ms: " : "", clips == 1000 ? orvane::Verdict(etape < 2) : "",
                clips == 1000 ? ")" : "");
  }

  // A 200 000-clip text made from one project's clips repeated, on the main track: the edits that
  // build `projetDeClips` take quadratic time at this size.
  QBuffer fichier;
  {
    // The block frees this project once its text is in the buffer, before any memory reading is
    // taken.
    Projet grand = projetDeClips(1000);
    Piste& principale = grand.principale();
    // Fixed before the loop, because the list grows: `i % modele` then picks only original clips,
    // in turn. It must not be zero.
    const std::size_t modele = principale.elements.size();
    for (std::size_t i = 0; principale.elements.size() < 200'000; ++i) {
      auto copie = std::make_unique<Element>(*principale.elements[i % modele]);
      copie->id = nouvelId();
      copie->debut = double(principale.elements.size());
      principale.elements.push_back(std::move(copie));
    }
    fichier.setData(grand.texteJson());
  }
  // Opened only after `setData`, which does nothing on an open QBuffer.
  fichier.open(QIODevice::ReadOnly);
  // Resident memory now, in KB.
  const auto resident = [] {
    long pages = 0, residentes = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      // The second field of statm counts resident pages; the first is read only to reach it. On
      // failure the result is 0.
      if (std::fscanf(statm, "%ld %ld", &pages, &residentes) != 2) residentes = 0;
      std::fclose(statm);
    }
    return residentes * (sysconf(_SC_PAGESIZE) / 1024);
  };
  std::size_t retenu = 0;
  double t0 = orvane::MonotonicSeconds();
  const ResumeProjet resume = lireResume(fichier, &retenu);
  const double tResume = orvane::MonotonicSeconds() - t0;
  // Read after the summary, so that the difference printed below covers only the whole load, whose
  // project is still alive at the second reading.
  const long avant = resident();
  t0 = orvane::MonotonicSeconds();
  const Projet entier = Projet::depuisTexteJson(fichier.data());
  const double tEntier = orvane::MonotonicSeconds() - t0;
  // The two lengths are compared exactly; a mismatch is only printed and leaves the exit code at
  // 0.
  std::printf("project home summary, 200000 clips (%lld MB): %.0f ms, %zu KB of the file held (whole load: %.0f ms, "
              "%ld MB more resident)%s\n",
              static_cast<long long>(fichier.size() >> 20), tResume * 1e3, retenu / 1024, tEntier * 1e3,
              (resident() - avant) / 1024, resume.duree == entier.duree() ? "" : " (lengths differ)");
  return 0;
}
