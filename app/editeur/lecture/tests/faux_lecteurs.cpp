/*
 * Builds scripted players, a hand-driven ticker and a settable clock for playback tests. The
 * factory gives each player to its caller and keeps a weak pointer, through which a test finds it
 * again.
 */
#include "faux_lecteurs.h"


std::unique_ptr<LecteurVideo> FausseFabrique::video(const QString& chemin) {
  auto l = std::make_unique<FauxLecteurVideo>(chemin, pretAuto, departAuto, images(chemin));
  l->delai = delai;
  l->instant = instant;
  // The caller owns the player; this QPointer turns null once it is destroyed, hence the null test
  // in videoSur.
  videos.emplace_back(l.get());
  return l;
}

std::unique_ptr<LecteurSon> FausseFabrique::son(const QString& chemin) {
  auto l = std::make_unique<FauxLecteurSon>(chemin, departAuto);
  l->delai = delai;
  sons.emplace_back(l.get());
  return l;
}

FauxLecteurVideo* FausseFabrique::videoSur(const QString& chemin) const {
  for (auto it = videos.rbegin(); it != videos.rend(); ++it) {
    if (*it && (*it)->chemin == chemin) return *it;
  }
  return nullptr;
}

FauxLecteurSon* FausseFabrique::sonSur(const QString& chemin) const {
  for (auto it = sons.rbegin(); it != sons.rend(); ++it) {
    if (*it && (*it)->chemin == chemin) return *it;
  }
  return nullptr;
}

EnvironnementLecture BancLecture::environnement() {
  // Both lambdas capture this, so the bench must stay in place and outlive their use; tic needs
  // the ticker made here.
  return EnvironnementLecture{[this](Cadenceur::Action a) {
                                auto c = std::make_unique<FauxCadenceur>(std::move(a));
                                cadenceur = c.get();
                                return c;
                              },
                              fabrique, [this] { return maintenant; }};
}

void BancLecture::tic(std::int64_t ms) {
  ecoule += ms;
  maintenant += ms;
  // The action receives the running total, not the step: tic(0), tic(500), tic(600) pass 0, 500,
  // 1100 ms.
  cadenceur->action(std::chrono::milliseconds(ecoule));
}

std::unique_ptr<ControleurMontage> controleurDe(Projet projet) {
  return std::make_unique<ControleurMontage>(std::move(projet), [](Projet&) -> QCoro::Task<void> { co_return; });
}

Element video(const QString& id, const QString& source, double duree, double entree) {
  return FabriqueClip(id).de(source, {.duree = 60, .largeur = 320, .hauteur = 180}).sur(0, duree).depuis(entree);
}
