/*
 * Builds, writes, reads and searches a project, which owns its tracks and, through them, its
 * clips. Two constructors delegate to the one taking Valeurs, which fills in missing dates and
 * makes sure a main track exists. Reading gathers its values in a Valeurs, goes through that same
 * constructor, then renews duplicate ids; copying is a write followed by such a read. Lookups scan
 * tracks in order, then their clips, and return pointers the project still owns, or null when
 * nothing matches.
 */
#include "projet.h"

#include "identifiants.h"
#include "regles_lecture.h"

#include <QHashFunctions>


#include <algorithm>

Projet::Projet(QString identifiant) : Projet(std::move(identifiant), Valeurs{}) {}

Projet::Projet(QString identifiant, QString nom) : Projet(std::move(identifiant), Valeurs{}) {
  this->nom = std::move(nom);
}

Projet::Projet(QString identifiant, Valeurs valeurs)
    : id(std::move(identifiant)),
      nom(std::move(valeurs.nom)),
      format(valeurs.format),
      couleurFond(valeurs.couleurFond),
      medias(std::move(valeurs.medias)) {
  // The clock is read once, so a project made without dates has equal creation and modification
  // times.
  const HeureLocale maintenant = maintenantLocal();
  creeLe = valeurs.creeLe.value_or(maintenant);
  modifieLe = valeurs.modifieLe.value_or(maintenant);
  if (valeurs.pistes) pistes = std::move(*valeurs.pistes);
  // Runs after the given tracks are moved in, since it looks at them to decide whether one must be
  // inserted.
  assurerPrincipale();
}

void Projet::assurerPrincipale() {
  const bool aUnePrincipale =
      std::any_of(pistes.begin(), pistes.end(), [](const auto& p) { return p->type == TypePiste::principale; });
  if (!aUnePrincipale)
    pistes.insert(pistes.begin(), std::make_unique<Piste>(QStringLiteral("principale"), TypePiste::principale));
}

void Projet::toJson(EcrivainJson& s) const {
  s.debutObjet();
  // fromJson does not look at this number.
  s.cle("version"), s.entier(1);
  s.cle("id"), s.texte(id);
  s.cle("nom"), s.texte(nom);
  s.cle("format"), s.texteAscii(nomDe(format));
  s.cle("couleurFond"), s.entier(couleurFond);
  s.cle("creeLe"), s.texte(texteIso(creeLe));
  s.cle("modifieLe"), s.texte(texteIso(modifieLe));
  s.cle("pistes");
  s.debutListe();
  for (const auto& piste : pistes) piste->toJson(s);
  s.finListe();
  s.cle("medias");
  s.debutListe();
  for (const QString& media : medias) s.texte(media);
  s.finListe();
  s.finObjet();
}

Projet Projet::fromJson(ValeurJson carte) {
  if (!carte.estObjet()) throw ErreurLectureProjet("un projet n'est pas un objet");
  ObjetLu m(carte);
  Valeurs valeurs;
  const QString identifiant = m["id"].texteForme();
  valeurs.nom = lecture::nom(m["nom"], QStringLiteral("Sans titre"));
  valeurs.format = lecture::enumeration(m["format"], FormatProjet::original);
  valeurs.couleurFond = lecture::couleur(m["couleurFond"], 0xFF000000);
  // Only a missing date stays unset and becomes the current time in the constructor; a null one
  // still goes to lireIso in its text form.
  if (const ValeurJson v = m["creeLe"]; !v.estAbsente()) valeurs.creeLe = lireIso(v.texteForme());
  if (const ValeurJson v = m["modifieLe"]; !v.estAbsente()) valeurs.modifieLe = lireIso(v.texteForme());
  const auto pistes = lecture::liste(m["pistes"], "pistes");
  std::vector<std::unique_ptr<Piste>> lues;
  lues.reserve(pistes.size());
  for (const ValeurJson& piste : pistes) {
    if (!piste.estObjet()) throw ErreurLectureProjet("une piste n'est pas un objet");
    lues.push_back(Piste::fromJson(piste));
  }
  valeurs.pistes = std::move(lues);
  for (const ValeurJson& media : lecture::liste(m["medias"], "medias")) valeurs.medias.append(media.texteForme());
  Projet projet(identifiant, std::move(valeurs));
  // Comes after construction so that an inserted main track is checked too. If a file has no main
  // track but another one with the id "principale", the inserted one, being first, keeps that id
  // and the other is renamed.
  projet.renouvelerDoublons();
  return projet;
}

namespace {

// The holders after the first of each id, in list order. One open-addressing table of positions,
// at most half full, allocates once where a hash set would allocate for every id.
template <class T>
std::vector<T*> doublons(const std::vector<T*>& porteurs) {
  // A power of two lets a mask stand in for the modulo, and the free half guarantees that each
  // probe ends. For 20 holders the size goes 16, 32, 64, as 32 is below 40.
  std::size_t taille = 16;
  while (taille < 2 * porteurs.size()) taille *= 2;
  std::vector<std::size_t> table(taille, 0);  // 1 + the position of the first holder, 0 when free
  std::vector<T*> resultat;
  for (std::size_t i = 0; i < porteurs.size(); ++i) {
    const QString& id = porteurs[i]->id;
    for (std::size_t place = qHash(id) & (taille - 1);; place = (place + 1) & (taille - 1)) {
      if (table[place] == 0) {
        table[place] = i + 1;
        break;
      }
      // Another id may occupy this place, so the ids themselves are compared; when they differ,
      // the probe moves on to the next place.
      if (porteurs[table[place] - 1]->id == id) {
        resultat.push_back(porteurs[i]);
        break;
      }
    }
  }
  return resultat;
}

}  // namespace

// Edits find clips and tracks by id: a second holder of an id would be edited in place of the
// first, so it gets an id of its own.
void Projet::renouvelerDoublons() {
  std::vector<Piste*> lesPistes;
  for (auto& piste : pistes) lesPistes.push_back(piste.get());
  // Tracks and clips are checked separately, so a track and a clip may share an id. The first
  // holder keeps its own.
  for (Piste* piste : doublons(lesPistes)) piste->id = nouvelId(QStringLiteral("p"));
  for (Element* element : doublons(tousLesElements())) element->id = nouvelId(QStringLiteral("e"));
}

// The copy passes through the read rules, so duplicate ids in this project come out renewed in it.
Projet Projet::copie() const { return depuisTexteJson(texteJson()); }

QByteArray Projet::texteJson() const {
  EcrivainJson s;
  toJson(s);
  return s.texteFinal();
}

Projet Projet::depuisTexteJson(const QByteArray& texte) {
  const DocumentJson document(texte);
  return fromJson(document.racine());
}

Piste& Projet::principale() {
  for (auto& piste : pistes)
    if (piste->type == TypePiste::principale) return *piste;
  assurerPrincipale();
  // The loop found no main track, so the one just inserted is at the front. The insertion may move
  // the pointers in the list but not the tracks, so references to other tracks stay valid.
  return *pistes.front();
}

const Piste& Projet::principale() const {
  for (const auto& piste : pistes)
    if (piste->type == TypePiste::principale) return *piste;
  // A const project cannot insert a track, so an empty one shared by all projects stands in. It is
  // not in `pistes`, so looking it up by id does not find it.
  static const Piste vide(QStringLiteral("principale"), TypePiste::principale);
  return vide;
}

std::vector<Element*> Projet::tousLesElements() {
  std::vector<Element*> tous;
  for (auto& piste : pistes)
    for (auto& element : piste->elements) tous.push_back(element.get());
  return tous;
}

std::vector<const Element*> Projet::tousLesElements() const {
  std::vector<const Element*> tous;
  for (const auto& piste : pistes)
    for (const auto& element : piste->elements) tous.push_back(element.get());
  return tous;
}

double Projet::duree() const {
  double duree = 0;
  for (const auto& piste : pistes) duree = std::max(duree, piste->fin());
  return duree;
}

Piste* Projet::piste(const QString& identifiant) {
  // as_const selects the const overload; without it this method would call itself forever. Casting
  // const away is allowed because the project is not const here.
  return const_cast<Piste*>(std::as_const(*this).piste(identifiant));
}

const Piste* Projet::piste(const QString& identifiant) const {
  for (const auto& p : pistes)
    if (p->id == identifiant) return p.get();
  return nullptr;
}

Element* Projet::element(const QString& identifiant) {
  return const_cast<Element*>(std::as_const(*this).element(identifiant));
}

const Element* Projet::element(const QString& identifiant) const {
  for (const auto& p : pistes)
    for (const auto& e : p->elements)
      if (e->id == identifiant) return e.get();
  return nullptr;
}

Piste* Projet::pisteDe(const QString& identifiantElement) {
  return const_cast<Piste*>(std::as_const(*this).pisteDe(identifiantElement));
}

const Piste* Projet::pisteDe(const QString& identifiantElement) const {
  for (const auto& p : pistes)
    for (const auto& e : p->elements)
      if (e->id == identifiantElement) return p.get();
  return nullptr;
}
