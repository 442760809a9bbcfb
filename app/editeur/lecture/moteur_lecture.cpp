#include "moteur_lecture.h"

#include "synchro_lecture.h"

#include <app/editeur/modele/animation.h>
#include <app/editeur/modele/edition.h>

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <set>

struct MoteurLecture::Video {
  std::unique_ptr<LecteurVideo> lecteur;
  bool pret = false;
  bool echec = false;
  bool enRecherche = false;
  bool premierCalage = true;
  QString clip;  // the one it was last given
  std::optional<double> cibleEnAttente;
  double vitesse = 1;
  double volume = -1;  // makes the first comparison always send
  std::optional<double> finSon = -1;  // makes the first comparison always send
  std::optional<std::int64_t> dernierRecalage;  // none: long ago
  // Not heard since it was made or last started: the playhead waits for it once it is due.
  bool attendu = true;
};

struct MoteurLecture::Son {
  std::unique_ptr<LecteurSon> lecteur;
  bool pret = false;
  std::optional<double> finSon = -1;  // makes the first comparison always send
  double volume = -1;
  double vitesse = 1;
  bool attendu = true;
};

namespace {

// Places this close show the same picture: a player is sought a millisecond into its picture.
constexpr double kMemeImage = 0.002;

bool actif(const Element& e, double t) { return e.debut <= t && t < e.debut + e.duree; }

// A clip a video player plays.
bool joueUneVideo(const Element& e) { return e.type == TypeElement::video && e.source.has_value(); }

std::int64_t microsecondes(double secondes) { return std::llround(secondes * 1e6); }

template <class Slot>
Slot* chercherSlot(std::vector<std::pair<QString, std::unique_ptr<Slot>>>& liste, const QString& cle) {
  for (auto& [c, s] : liste) {
    if (c == cle) return s.get();
  }
  return nullptr;
}

// Takes out of `liste` the slots whose key is not in use, in their order.
template <class Slot>
std::vector<std::unique_ptr<Slot>> retirerPerimes(std::vector<std::pair<QString, std::unique_ptr<Slot>>>& liste,
                                                  const std::set<QString>& enUsage) {
  std::vector<std::unique_ptr<Slot>> perimes;
  for (auto it = liste.begin(); it != liste.end();) {
    if (enUsage.contains(it->first)) {
      ++it;
    } else {
      perimes.push_back(std::move(it->second));
      it = liste.erase(it);
    }
  }
  return perimes;
}

bool croise(const Element& e) {
  return e.transition == TypeTransition::enchaine || e.transition == TypeTransition::glissement;
}

// Where a clip leaves its file.
double pointDeSortie(const Element& e) { return e.entree + e.duree * e.vitesse; }

// `b` goes on in the file where `a` leaves it, at the cut: one player plays both through.
bool suiteDe(const Element& a, const Element& b) {
  return b.source == a.source && !croise(b) && std::abs(b.debut - (a.debut + a.duree)) < 1e-3 &&
         std::abs(b.entree - pointDeSortie(a)) < 1e-3 && std::abs(b.vitesse - a.vitesse) < 1e-6;
}

// Gives each clip held its video player's key: the one it had at the last synchronisation while
// still free, so that a player started ahead of a cut goes on with its clip, then the first free
// of the two a file may have. A clip left without one (a third from one file) is not held.
QHash<QString, QString> attribuerCles(const std::vector<const Element*>& clips, const QHash<QString, QString>& avant) {
  QHash<QString, QString> cles;
  std::set<QString> prises;
  for (const Element* clip : clips) {
    const QString ancienne = avant.value(clip->id);
    if (ancienne.mid(2) == *clip->source && prises.insert(ancienne).second) cles.insert(clip->id, ancienne);
  }
  for (const Element* clip : clips) {
    if (cles.contains(clip->id)) continue;
    for (const QString& cle : {MoteurLecture::clePrincipale(*clip), QStringLiteral("q:") + *clip->source}) {
      if (prises.insert(cle).second) {
        cles.insert(clip->id, cle);
        break;
      }
    }
  }
  return cles;
}

}  // namespace

MoteurLecture::MoteurLecture(ControleurMontage& controleur, EnvironnementLecture environnement, QObject* parent)
    : QObject(parent), _c(controleur), _env(std::move(environnement)) {
  _ticker = _env.cadenceur([this](std::chrono::microseconds ecoule) { _tic(ecoule); });
  connect(&_c.tete, &SignalObservable::change, this, &MoteurLecture::_surTete);
  connect(&_c, &ControleurMontage::change, this, &MoteurLecture::_synchroniser);
  QTimer::singleShot(0, this, &MoteurLecture::_synchroniser);
}

MoteurLecture::~MoteurLecture() { liberer(); }

void MoteurLecture::lire() {
  if (_libere) return;
  const double d = _c.projet().duree();
  if (!(d > 0)) return;
  if (_c.tete.valeur() >= d - 0.05) _c.deplacerTete(0);
  _c.enLecture.fixer(true);
  _dernierTic.reset();
  if (!_ticker->actif()) _ticker->demarrer();
  _synchroniser();
}

void MoteurLecture::pause() {
  if (_libere) return;
  if (_ticker->actif()) _ticker->arreter();
  _c.enLecture.fixer(false);
  for (auto& [cle, v] : _videos) {
    if (v->pret && v->lecteur->enLecture()) v->lecteur->pause();
  }
  for (auto& [id, s] : _sons) {
    if (s->lecteur->enLecture()) s->lecteur->pause();
  }
  _synchroniser();
}

void MoteurLecture::basculer() {
  if (_c.enLecture.valeur()) pause();
  else lire();
}

void MoteurLecture::liberer() {
  if (_libere) return;
  _libere = true;
  if (_ticker) _ticker->arreter();
  disconnect(&_c.tete, nullptr, this, nullptr);
  disconnect(&_c, nullptr, this, nullptr);
  // Players emit while they are destroyed: cut them off from the engine first.
  for (auto& [cle, v] : _videos) disconnect(v->lecteur.get(), nullptr, this, nullptr);
  for (auto& [id, s] : _sons) disconnect(s->lecteur.get(), nullptr, this, nullptr);
  _videos.clear();
  _sons.clear();
}

LecteurVideo* MoteurLecture::video(const QString& cle) const {
  for (const auto& [c, v] : _videos) {
    if (c == cle) return v->pret ? v->lecteur.get() : nullptr;
  }
  return nullptr;
}

bool MoteurLecture::videoEnEchec(const QString& cle) const {
  for (const auto& [c, v] : _videos) {
    if (c == cle) return v->echec;
  }
  return false;
}

QString MoteurLecture::clePrincipal(const Element& element) const {
  return _clesPrincipales.value(element.id, clePrincipale(element));
}

QString MoteurLecture::clePrincipale(const Element& element) {
  return QStringLiteral("p:") + element.source.value_or(QString());
}

QString MoteurLecture::cleIncrustation(const Element& element) { return QStringLiteral("o:") + element.id; }

QStringList MoteurLecture::clesVideos() const {
  QStringList cles;
  for (const auto& [c, v] : _videos) cles << c;
  return cles;
}

QStringList MoteurLecture::sonsTenus() const {
  QStringList ids;
  for (const auto& [c, s] : _sons) ids << c;
  return ids;
}

void MoteurLecture::_incrementer() {
  ++_revision;
  emit revisionChangee();
}

void MoteurLecture::_tic(std::chrono::microseconds ecoule) {
  if (_libere) return;
  _evaluerTenue();
  if (_debutTenue) return;
  const auto precedent = _dernierTic;
  _dernierTic = ecoule;
  if (!precedent) return;
  const double d = _c.projet().duree();
  const double pas = std::chrono::duration<double>(ecoule - *precedent).count();
  // Starts ahead of the playhead are looked at once a tick: one due before the next tick is made
  // now rather than up to a tick late, within a bound, since a tick that came late says little of
  // the next one.
  _pas = std::min(pas, kAnticipationMax);
  const double t2 = _c.tete.valeur() + pas;
  _avance = true;
  if (t2 >= d) {
    _c.deplacerTete(d);
    _avance = false;
    pause();
  } else {
    _c.deplacerTete(t2);
    _avance = false;
    _synchroniser();
  }
}

void MoteurLecture::_surTete() {
  if (_libere || _avance) return;
  for (auto& [id, s] : _sons) {
    if (s->lecteur->enLecture()) s->lecteur->pause();
  }
  for (auto& [cle, v] : _videos) {
    if (v->pret && v->lecteur->enLecture()) v->lecteur->pause();
  }
  _synchroniser();
}

void MoteurLecture::_synchroniser() {
  if (_libere) return;
  // Players may answer within a call made here; their synchronisation runs once this one ends.
  if (_enSynchro) {
    _resynchroniser = true;
    return;
  }
  _enSynchro = true;
  do {
    _resynchroniser = false;
    const Projet& projet = _c.projet();
    const double t = _c.tete.valeur();
    const bool lecture = _c.enLecture.valeur();
    std::set<QString> enUsage;
    std::set<QString> videosDues;
    std::set<QString> sonsDus;

    const Piste& principale = projet.principale();
    const auto& elements = principale.elements;
    std::vector<int> indices;
    for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
      if (actif(*elements[i], t)) indices.push_back(i);
    }
    if (indices.empty() && !elements.empty() &&
        t >= elements.back()->debut + elements.back()->duree - limites::kTolerance) {
      indices.push_back(static_cast<int>(elements.size()) - 1);
    }
    const auto volumePrincipal = [&](int i) {
      const Element& clip = *elements[i];
      if (principale.muette || !clip.sonActif()) return 0.0;
      const auto [fonduEntreeNoir, fonduSortieNoir] = fondusNoirs(elements, i);
      const double croiseEntree = i >= 1 && croise(clip) ? dureeTransitionEffective(elements, i) : 0;
      const bool suivant = i + 1 < static_cast<int>(elements.size());
      const double croiseSortie = suivant && croise(*elements[i + 1]) ? dureeTransitionEffective(elements, i + 1) : 0;
      const double fonduE = std::max(fonduEntreeNoir, croiseEntree);
      const double fonduS = std::max(fonduSortieNoir, croiseSortie);
      const double local = t - clip.debut;
      const double a = fonduE > 0 ? std::clamp(local / fonduE, 0.0, 1.0) : 1;
      const double b = fonduS > 0 ? std::clamp((clip.duree - local) / fonduS, 0.0, 1.0) : 1;
      return clip.volume * a * b;
    };
    // A main clip's sound stops at its cut, or further while the next clips go on from there.
    const auto finSonPrincipal = [&](int i) {
      while (i + 1 < static_cast<int>(elements.size()) && suiteDe(*elements[i], *elements[i + 1])) ++i;
      return pointDeSortie(*elements[i]);
    };
    // The next clip is held ahead of its cut, unless it goes on in the file of the one before it,
    // whose player then plays both through.
    std::optional<int> suivant;
    if (!indices.empty()) {
      for (int j = indices.back() + 1; j <= indices.back() + 2 && j < static_cast<int>(elements.size()); ++j) {
        if (!joueUneVideo(*elements[j])) continue;
        suivant = j;
        break;
      }
    }
    std::vector<const Element*> tenus;
    for (int i : indices) {
      if (joueUneVideo(*elements[i])) tenus.push_back(elements[i].get());
    }
    const bool continuite = suivant && !tenus.empty() && suiteDe(*tenus.back(), *elements[*suivant]);
    if (suivant && !continuite) tenus.push_back(elements[*suivant].get());
    auto cles = attribuerCles(tenus, _clesPrincipales);
    if (continuite) cles.insert(elements[*suivant]->id, cles.value(tenus.back()->id));
    _clesPrincipales = cles;

    for (int i : indices) {
      const Element& clip = *elements[i];
      const QString cle = cles.value(clip.id);
      if (cle.isEmpty()) continue;
      enUsage.insert(cle);
      // Past the main track's end, while other tracks play on, its last clip stands still on its
      // last picture: its file may go on beyond it.
      const bool enCours = actif(clip, t);
      if (enCours) videosDues.insert(cle);
      _suivre(cle, clip, lecture && enCours, enCours ? t : std::min(t, clip.debut + clip.duree), volumePrincipal(i),
              finSonPrincipal(i));
      if (_libere) return;
    }

    if (suivant && !continuite && !cles.value(elements[*suivant]->id).isEmpty()) {
      const int j = *suivant;
      const Element& e = *elements[j];
      const QString cle = cles.value(e.id);
      enUsage.insert(cle);
      // Started ahead by its own start delay, its first picture and sound come out on the cut;
      // until then it waits at its first picture, so that its start needs no seek. Once started
      // it goes on, though the delay it measured on the way is shorter.
      const Video* slot = chercherSlot(_videos, cle);
      const bool lance = slot != nullptr && slot->pret && slot->lecteur->enLecture() && slot->clip == e.id;
      if (lecture && (lance || t + _pas >= e.debut - _delai(cle))) {
        _suivre(cle, e, true, t, volumePrincipal(j), finSonPrincipal(j));
      } else {
        _suivre(cle, e, false, e.debut, volumePrincipal(j), finSonPrincipal(j));
      }
      if (_libere) return;
    }

    for (const auto& piste : projet.pistes) {
      if (piste->type != TypePiste::superposition || piste->masquee) continue;
      for (const auto& e : piste->elements) {
        if (!joueUneVideo(*e)) continue;
        if (!(e->debut - 1 <= t && t < e->debut + e->duree)) continue;
        const QString cle = cleIncrustation(*e);
        enUsage.insert(cle);
        if (t >= e->debut) videosDues.insert(cle);
        if (t + (lecture ? _pas + _delai(cle) : 0) >= e->debut) _suivre(cle, *e, lecture, t, std::nullopt, pointDeSortie(*e));
        else _assurer(cle, *e->source, e->entree);
        if (_libere) return;
      }
    }

    // A sound due at the playhead does not leave before the pictures due there can: their players
    // still opening, it would run ahead of the playhead that waits for them.
    const bool imagesPasPretes = std::any_of(videosDues.begin(), videosDues.end(), [&](const QString& cle) {
      const Video* v = chercherSlot(_videos, cle);
      return v != nullptr && !v->pret && !v->echec;
    });
    std::set<QString> sonsEnUsage;
    for (const auto& piste : projet.pistes) {
      if (piste->type != TypePiste::audio || piste->muette) continue;
      for (const auto& e : piste->elements) {
        if (!e->source || e->muet || !(e->volume > 0) || e->audioDetache) continue;
        if (!(e->type == TypeElement::audio || (e->type == TypeElement::video && e->sourceAAudio))) continue;
        if (!(e->debut - 1 <= t && t < e->debut + e->duree)) continue;
        sonsEnUsage.insert(e->id);
        if (t >= e->debut) sonsDus.insert(e->id);
        const Son* son = chercherSlot(_sons, e->id);
        const double avance = son != nullptr && son->pret ? son->lecteur->delaiDemarrage() : 0;
        const bool retenu = t >= e->debut && imagesPasPretes && !(son != nullptr && son->lecteur->enLecture());
        _suivreSon(*e, lecture && t + _pas >= e->debut - avance && !retenu, t);
        if (_libere) return;
      }
    }

    _videosDues = std::move(videosDues);
    _sonsDus = std::move(sonsDus);
    auto videosPerimees = retirerPerimes(_videos, enUsage);
    auto sonsPerimes = retirerPerimes(_sons, sonsEnUsage);
    if (!videosPerimees.empty() || !sonsPerimes.empty()) {
      _relacher(std::move(videosPerimees), std::move(sonsPerimes));
      _incrementer();
    }
  } while (_resynchroniser && !_libere);
  _enSynchro = false;
  if (!_libere) _evaluerTenue();
}

void MoteurLecture::_evaluerTenue() {
  bool attendre = false;
  if (_c.enLecture.valeur()) {
    for (const QString& cle : _videosDues) {
      const Video* v = chercherSlot(_videos, cle);
      attendre = attendre || (v != nullptr && v->attendu && !v->echec);
    }
    for (const QString& id : _sonsDus) {
      const Son* s = chercherSlot(_sons, id);
      attendre = attendre || (s != nullptr && s->attendu);
    }
  }
  if (attendre) {
    const std::int64_t maintenant = _env.maintenantMs();
    if (!_debutTenue) _debutTenue = maintenant;
    if (maintenant - *_debutTenue < kAttenteDepartMs) return;
    // Given up: the playhead goes on, and these players join it when they can.
    for (const QString& cle : _videosDues) {
      if (Video* v = chercherSlot(_videos, cle)) v->attendu = false;
    }
    for (const QString& id : _sonsDus) {
      if (Son* s = chercherSlot(_sons, id)) s->attendu = false;
    }
  }
  // The first tick from here only marks the time: the playhead moves on from the moment it
  // was let go, never from before.
  if (_debutTenue) _dernierTic.reset();
  _debutTenue.reset();
}

void MoteurLecture::_relacher(std::vector<std::unique_ptr<Video>> videos, std::vector<std::unique_ptr<Son>> sons) {
  // Cut off at once, so that nothing they say reaches the engine; destroyed after the views that
  // showed them have been repainted without them.
  for (auto& v : videos) disconnect(v->lecteur.get(), nullptr, this, nullptr);
  for (auto& s : sons) disconnect(s->lecteur.get(), nullptr, this, nullptr);
  struct Relache {
    std::vector<std::unique_ptr<Video>> videos;
    std::vector<std::unique_ptr<Son>> sons;
  };
  auto relache = std::make_shared<Relache>(Relache{std::move(videos), std::move(sons)});
  // Bound to the engine: a release still queued at exit would otherwise be destroyed by the
  // application's own teardown under its event lock, which a player's destructor takes again.
  QTimer::singleShot(0, this, [relache] {
    relache->videos.clear();
    relache->sons.clear();
  });
}

MoteurLecture::Video& MoteurLecture::_assurer(const QString& cle, const QString& chemin, double place) {
  if (Video* slot = chercherSlot(_videos, cle)) return *slot;
  auto nouveau = std::make_unique<Video>();
  nouveau->lecteur = _env.fabrique->video(chemin);
  Video* slot = nouveau.get();
  LecteurVideo* lecteur = slot->lecteur.get();
  _videos.emplace_back(cle, std::move(nouveau));
  connect(lecteur, &LecteurVideo::initialise, this, [this, cle, slot](bool reussi) {
    if (_libere || chercherSlot(_videos, cle) != slot) return;
    if (reussi) {
      slot->pret = true;
      slot->lecteur->fixerVolume(0);
      _incrementer();
      _synchroniser();
    } else {
      slot->echec = true;
      _incrementer();
      _evaluerTenue();
    }
  });
  connect(lecteur, &LecteurVideo::demarre, this, [this, cle, slot] {
    if (_libere || chercherSlot(_videos, cle) != slot) return;
    slot->attendu = false;
    _evaluerTenue();
  });
  connect(lecteur, &LecteurVideo::rechercheFinie, this, [this, cle, slot] {
    if (_libere || chercherSlot(_videos, cle) != slot) return;
    slot->enRecherche = false;
    const auto suivante = slot->cibleEnAttente;
    slot->cibleEnAttente.reset();
    if (suivante) _chercher(*slot, *suivante);
  });
  connect(lecteur, &LecteurVideo::imageChangee, this, &MoteurLecture::imageVideo);
  lecteur->fixerPlaceOuverture(place);
  lecteur->initialiser();
  return *slot;
}

void MoteurLecture::_suivre(const QString& cle, const Element& clip, bool lecture, double t,
                            std::optional<double> volume, double finSon) {
  Video& slot = _assurer(cle, *clip.source,
                         clip.dureeSource > 0
                             ? std::min(clip.entree + clip.vitesse * std::max(t - clip.debut, 0.0), clip.dureeSource)
                             : clip.entree);
  if (!slot.pret) {
    if (lecture) slot.lecteur->presser();
    return;
  }
  slot.clip = clip.id;
  LecteurVideo& lecteur = *slot.lecteur;
  if (finSon != slot.finSon) {
    slot.finSon = finSon;
    lecteur.fixerFinSon(finSon);
  }
  const double local = t - clip.debut;
  // A player is never sought past its pictures: the file's sound may outlast them.
  const double fin = std::max(std::min(clip.dureeSource, lecteur.dernierePlaceImage().value_or(clip.dureeSource)), 0.0);
  const auto cibleA = [&](double l) { return std::clamp(clip.entree + clip.vitesse * std::max(l, 0.0), 0.0, fin); };
  const double cible = cibleA(local);
  const double pos = lecteur.position();
  const double v = std::clamp(volume.value_or(volumeA(clip, local)), 0.0, 1.0);
  if (std::abs(v - slot.volume) > 0.01) {
    slot.volume = v;
    lecteur.fixerVolume(v);
  }
  if (lecture) {
    if (std::abs(slot.vitesse - clip.vitesse) > 0.001) {
      slot.vitesse = clip.vitesse;
      lecteur.fixerVitesse(clip.vitesse);
    }
    if (!lecteur.enLecture()) {
      // A clip due now starts where the playhead stands, which waits for it to be heard; one
      // still ahead starts early by its own start delay, to be heard as the playhead reaches it.
      const double depart = local >= 0 ? cible : cibleA(local + lecteur.delaiDemarrage());
      if (slot.enRecherche || SynchroLecture::imagePasEnPlace(pos, depart)) _chercher(slot, depart);
      slot.attendu = true;
      lecteur.lire();
      slot.dernierRecalage = _env.maintenantMs();
      return;
    }
    if (!slot.attendu) {
      // The sound heard goes with the picture: the server's clock against the player's.
      const double image = lecteur.positionImage();
      if (SynchroLecture::sonLoinDeLImage(lecteur.positionSon(), image)) lecteur.recalerSon(image);
    }
    if (!SynchroLecture::imageLoinDeLaTete(pos, cible)) return;
    const std::int64_t maintenant = _env.maintenantMs();
    if (slot.dernierRecalage && maintenant - *slot.dernierRecalage <= SynchroLecture::kEcartRecalagesMs) return;
    slot.dernierRecalage = maintenant;
    _chercher(slot, cible);
    return;
  }
  if (lecteur.enLecture()) lecteur.pause();
  if (slot.premierCalage) {
    slot.premierCalage = false;
    // A player opened on the picture of its place needs no seek, and starts at once; otherwise a
    // first seek a little past the target, then the target: the decoder shows a picture only once
    // it has moved.
    if (lecteur.instantImage() >= 0 && std::abs(lecteur.instantImage() - cible) < kMemeImage &&
        std::abs(pos - cible) < kMemeImage) {
      return;
    }
    _chercher(slot, std::min(std::max(fin - 0.01, 0.0), cible + 0.05));
    _chercher(slot, cible);
    return;
  }
  if (!SynchroLecture::imagePasEnPlace(pos, cible)) return;
  _chercher(slot, cible);
}

double MoteurLecture::_delai(const QString& cle) {
  const Video* slot = chercherSlot(_videos, cle);
  return slot != nullptr && slot->pret ? slot->lecteur->delaiDemarrage() : 0;
}

void MoteurLecture::_chercher(Video& slot, double x) {
  if (slot.enRecherche) {
    slot.cibleEnAttente = x;
    return;
  }
  slot.enRecherche = true;
  slot.lecteur->chercher(microsecondes(x));
}

void MoteurLecture::_suivreSon(const Element& clip, bool lecture, double t) {
  Son* slot = chercherSlot(_sons, clip.id);
  if (slot == nullptr) {
    auto nouveau = std::make_unique<Son>();
    nouveau->lecteur = _env.fabrique->son(*clip.source);
    slot = nouveau.get();
    LecteurSon* lecteur = slot->lecteur.get();
    const QString id = clip.id;
    _sons.emplace_back(id, std::move(nouveau));
    connect(lecteur, &LecteurSon::pret, this, [this, id, slot](bool reussi) {
      if (_libere || chercherSlot(_sons, id) != slot) return;
      if (!reussi) {
        // Silent until dropped: nothing to wait for.
        slot->attendu = false;
        _evaluerTenue();
        return;
      }
      slot->pret = true;
      _synchroniser();
    });
    connect(lecteur, &LecteurSon::demarre, this, [this, id, slot] {
      if (_libere || chercherSlot(_sons, id) != slot) return;
      slot->attendu = false;
      _evaluerTenue();
    });
    lecteur->preparer(clip.boucle);
    // The answer may have come within `preparer` and run a synchronisation that dropped the slot.
    slot = chercherSlot(_sons, id);
    if (slot == nullptr) return;
  }
  if (!slot->pret) return;
  // A looped sound goes round its file: its end is the timeline's.
  const std::optional<double> fin = clip.boucle ? std::nullopt : std::optional(pointDeSortie(clip));
  if (fin != slot->finSon) {
    slot->finSon = fin;
    slot->lecteur->fixerFinSon(fin);
  }
  const double local = t - clip.debut;
  const double v = std::clamp(volumeA(clip, local), 0.0, 1.0);
  if (std::abs(v - slot->volume) > 0.01) {
    slot->volume = v;
    slot->lecteur->fixerVolume(v);
  }
  // Due now, from where the playhead stands, which waits for it; still ahead, early by its start
  // delay, from where the playhead will be once it is heard.
  const double depuis = local >= 0 ? local : local + slot->lecteur->delaiDemarrage();
  double pos = clip.entree + std::max(depuis, 0.0) * clip.vitesse;
  if (clip.boucle && clip.dureeSource > 0) pos = std::fmod(pos, clip.dureeSource);
  if (lecture && !slot->lecteur->enLecture()) {
    // Rate, place and start are queued in this order by the player itself, so a later start can
    // never be overtaken by an earlier one.
    if (std::abs(slot->vitesse - clip.vitesse) > 0.001) {
      slot->vitesse = clip.vitesse;
      slot->lecteur->fixerVitesse(clip.vitesse);
    }
    slot->lecteur->chercher(microsecondes(pos));
    slot->attendu = true;
    slot->lecteur->lire();
  } else if (!lecture && slot->lecteur->enLecture()) {
    slot->lecteur->pause();
  } else if (lecture && !slot->attendu) {
    // A sound alone keeps within the playhead's drift of it, round its file when it loops.
    const auto tour = clip.boucle ? std::optional(clip.dureeSource) : std::nullopt;
    if (SynchroLecture::sonLoinDeLaTete(slot->lecteur->positionSon(), pos, tour)) slot->lecteur->recalerSon(pos);
  }
}
