#include "resume_projet.h"

#include "flux_json.h"
#include "piste.h"
#include "projet.h"
#include "regles_lecture.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace {

// The members of one object that a summary needs, gathered as the text of a smaller object, so
// that the model's own read rules read them. A key written twice keeps its first value, as in a
// full read.
class Membres {
 public:
  Membres(std::initializer_list<std::string_view> voulus) : _voulus(voulus) {}

  void vider() {
    _texte.resize(0);
    _texte.append('{');
    _vus = 0;
  }
  // Copies the member's value when its key is wanted and not yet seen.
  bool prendre(const std::string& cle, FluxJson& flux) {
    for (std::size_t i = 0; i < _voulus.size(); ++i) {
      if (_voulus[i] != cle || (_vus & (1u << i))) continue;
      _vus |= 1u << i;
      if (_texte.size() > 1) _texte.append(',');
      _texte.append('"').append(cle.data(), qsizetype(cle.size())).append("\":");
      flux.copier(_texte);
      return true;
    }
    return false;
  }
  QByteArray texte() const { return _texte + '}'; }

 private:
  std::vector<std::string_view> _voulus;
  QByteArray _texte = QByteArrayLiteral("{");
  unsigned _vus = 0;
};

// A list member read by the rule of a full read: a list is opened for the caller (true); the other
// values go through the rule itself, which fails the read.
bool ouvrirListe(FluxJson& flux, const char* cle) {
  if (flux.genreSuivant() == ValeurJson::Genre::liste) {
    flux.ouvrirListe();
    return true;
  }
  QByteArray valeur;
  flux.copier(valeur);
  const DocumentJson document(valeur);
  (void)lecture::liste(document.racine(), cle);
  return false;
}

void exigerObjet(FluxJson& flux, const char* message) {
  if (flux.genreSuivant() != ValeurJson::Genre::objet) throw ErreurLectureProjet(message);
}

struct PisteLue {
  bool principale = false;
  double fin = 0;
  std::optional<QString> source;
};

// One track: its type, the largest end of its clips and its first clip source.
PisteLue lirePiste(FluxJson& flux) {
  PisteLue lue;
  Membres entete{"type"};
  Membres clip{"debut", "duree", "source", "metadonnees", "sourceOriginale"};
  bool elementsVus = false;
  std::string cle;
  flux.ouvrirObjet();
  while (flux.membreSuivant(cle)) {
    if (entete.prendre(cle, flux)) continue;
    if (cle != "elements" || elementsVus) {
      flux.passer();
      continue;
    }
    elementsVus = true;
    if (!ouvrirListe(flux, "elements")) continue;
    while (flux.elementSuivant()) {
      exigerObjet(flux, "un élément n'est pas un objet");
      clip.vider();
      flux.ouvrirObjet();
      while (flux.membreSuivant(cle))
        if (!clip.prendre(cle, flux)) flux.passer();
      const DocumentJson document(clip.texte());
      const Element element = Element::fromJson(document.racine());
      lue.fin = std::max(lue.fin, element.debut + element.duree);
      if (!lue.source && element.source) lue.source = element.source;
    }
  }
  const DocumentJson document(entete.texte());
  lue.principale = Piste::fromJson(document.racine())->type == TypePiste::principale;
  return lue;
}

}  // namespace

ResumeProjet lireResume(QIODevice& fichier, std::size_t* retenuMax) {
  FluxJson flux(fichier);
  exigerObjet(flux, "un projet n'est pas un objet");
  Membres entete{"id", "nom", "modifieLe"};
  bool pistesVues = false;
  bool mediasVus = false;
  double duree = 0;
  bool principaleVue = false;
  std::optional<QString> source;
  std::string cle;
  flux.ouvrirObjet();
  while (flux.membreSuivant(cle)) {
    if (entete.prendre(cle, flux)) continue;
    if (cle == "pistes" && !pistesVues) {
      pistesVues = true;
      if (!ouvrirListe(flux, "pistes")) continue;
      while (flux.elementSuivant()) {
        exigerObjet(flux, "une piste n'est pas un objet");
        const PisteLue piste = lirePiste(flux);
        duree = std::max(duree, piste.fin);
        // The main track is the first of its type.
        if (piste.principale && !principaleVue) {
          principaleVue = true;
          source = piste.source;
        }
      }
    } else if (cle == "medias" && !mediasVus) {
      mediasVus = true;
      if (ouvrirListe(flux, "medias"))
        while (flux.elementSuivant()) flux.passer();
    } else {
      flux.passer();
    }
  }
  flux.terminer();
  const DocumentJson document(entete.texte());
  const Projet projet = Projet::fromJson(document.racine());
  if (retenuMax) *retenuMax = flux.retenuMax();
  return ResumeProjet{projet.id, projet.nom, projet.modifieLe, duree, source};
}
