// The properties panel's share of one change of the project: a 1000-clip project, the panel shown
// off screen, and the time from one change notification to the panel's controls updated in place,
// with a text clip selected (a size drag's step) and with nothing selected (the project's settings).
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/controleur/creation_elements.h>
#include <app/editeur/modele/edition.h>
#include <app/editeur/panneaux/panneau_proprietes.h>

namespace {

Element clip(const QString& id, double duree) {
  Element e;
  e.id = id;
  e.type = TypeElement::video;
  e.nom = id + QStringLiteral(".mp4");
  e.source = QStringLiteral("/media/") + id + QStringLiteral(".mp4");
  e.duree = duree;
  e.dureeSource = 60;
  e.sourceAAudio = true;
  e.largeurSource = 1920;
  e.hauteurSource = 1080;
  return e;
}

// 999 videos on the main track and one text clip "t" on an overlay.
Projet projetDe(int n) {
  Projet projet(QStringLiteral("bench"));
  std::vector<Element> principale;
  for (int i = 0; i < n - 1; ++i) principale.push_back(clip(QStringLiteral("v%1").arg(i), 2));
  insererPrincipale(projet, std::move(principale));
  Piste& dessus = ajouterPiste(projet, TypePiste::superposition);
  Element texte = elementTexte(kStylesTexte[0].style(), 0);
  texte.id = QStringLiteral("t");
  dessus.elements.push_back(std::make_unique<Element>(texte));
  return projet;
}

// `cible`: the change goes through the panel, which must take it in under 4 ms.
void mesurer(const char* quoi, ControleurMontage& c, PanneauProprietes& panneau,
             const std::function<void(int)>& changer, bool cible = true) {
  constexpr int kTours = 200;
  std::vector<double> ms;
  for (int i = 0; i < kTours; ++i) {
    const double cpu = orvane::ProcessCpuSeconds();
    QElapsedTimer horloge;
    horloge.start();
    changer(i);
    ms.push_back(horloge.nsecsElapsed() / 1e6);
    (void)cpu;
    QCoreApplication::processEvents();
  }
  std::sort(ms.begin(), ms.end());
  const double mediane = ms[ms.size() / 2];
  std::printf("panels: one change notification through the properties panel, 1000 clips, %s: median %.2f ms,"
              " best %.2f ms, worst %.2f ms%s%s%s\n",
              quoi, mediane, ms.front(), ms.back(),
              cible ? " (target: median under 4 ms, the controller's own change included: " : "",
              cible ? orvane::Verdict(mediane < 4) : "", cible ? ")" : "");
  (void)c;
  (void)panneau;
}

}  // namespace

int main(int argc, char** argv) {
  if (!orvane::PinBenchmark("panels_bench")) return 1;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ControleurMontage c(projetDe(1000), [](Projet&) -> QCoro::Task<void> { co_return; });
  c.fixerDelaiSauvegarde(std::chrono::hours(1));
  PanneauProprietes panneau(c);
  panneau.resize(300, 900);
  panneau.show();
  QCoreApplication::processEvents();

  c.selectionner(QStringLiteral("t"));
  QCoreApplication::processEvents();
  mesurer("text clip selected, size step", c, panneau, [&](int i) {
    c.reglerSelection([i](Element& e) { e.texte->taille = 0.05 + 0.0005 * (i % 100); }, QStringLiteral("taille-t"));
  });
  c.finReglage();

  c.selectionner(std::nullopt);
  QCoreApplication::processEvents();
  const auto fond = [&](int i) { c.modifier([i](Projet& p) { p.couleurFond = (i % 2) ? 0xFF000000 : 0xFFFFFFFF; }); };
  mesurer("nothing selected, background colour", c, panneau, fond);
  // The same change without the panel: what the controller itself spends (its undo step and layout).
  panneau.disconnect(&c);
  QObject::disconnect(&c, nullptr, &panneau, nullptr);
  mesurer("the same change with the panel not listening", c, panneau, fond, false);
  return 0;
}
