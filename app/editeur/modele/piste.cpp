/*
 * Turns a track and its clips into JSON and back, and measures where the track ends. Reading
 * follows the rules in lecture: a flag or type of the wrong kind falls back to its default, while
 * a malformed clip list stops the whole read.
 */
#include "piste.h"

#include "regles_lecture.h"

#include <algorithm>

void Piste::toJson(EcrivainJson& s) const {
  s.debutObjet();
  s.cle("id"), s.texte(id);
  s.cle("type"), s.texteAscii(nomDe(type));
  s.cle("muette"), s.booleen(muette);
  s.cle("masquee"), s.booleen(masquee);
  s.cle("verrouillee"), s.booleen(verrouillee);
  s.cle("elements");
  s.debutListe();
  for (const auto& element : elements) element->toJson(s);
  s.finListe();
  s.finObjet();
}

std::unique_ptr<Piste> Piste::fromJson(ValeurJson carte) {
  ObjetLu m(carte);
  auto piste = std::make_unique<Piste>(m["id"].texteForme(), lecture::enumeration(m["type"], TypePiste::superposition));
  piste->muette = lecture::booleen(m["muette"]);
  piste->masquee = lecture::booleen(m["masquee"]);
  piste->verrouillee = lecture::booleen(m["verrouillee"]);
  const auto elements = lecture::liste(m["elements"], "elements");
  piste->elements.reserve(elements.size());
  for (const ValeurJson& element : elements) {
    if (!element.estObjet()) throw ErreurLectureProjet("un élément n'est pas un objet");
    auto lu = std::make_unique<Element>();
    lu->lire(element);
    piste->elements.push_back(std::move(lu));
  }
  return piste;
}

double Piste::fin() const {
  double fin = 0;
  // Clips may overlap, so the last in the list need not end last: 0 to 5 followed by 2 to 3 gives
  // 5.
  for (const auto& e : elements) fin = std::max(fin, e->debut + e->duree);
  return fin;
}
