/*
 * Turns a text clip's style into a JSON object and back. Writer and reader share their key names,
 * and copying chains the two, so a field left out of either one is lost on copy as well as on
 * save.
 */
#include "style_texte.h"

#include "regles_lecture.h"

void StyleTexte::toJson(EcrivainJson& s) const {
  s.debutObjet();
  s.cle("texte"), s.texte(texte);
  s.cle("police"), s.texte(police);
  s.cle("taille"), s.nombre(taille);
  s.cle("couleur"), s.entier(couleur);
  s.cle("gras"), s.booleen(gras);
  s.cle("italique"), s.booleen(italique);
  s.cle("alignement"), s.texteAscii(nomDe(alignement));
  s.cle("contour"), s.nombre(contour);
  s.cle("couleurContour"), s.entier(couleurContour);
  s.cle("ombre"), s.booleen(ombre);
  s.cle("fond"), s.booleen(fond);
  s.cle("couleurFond"), s.entier(couleurFond);
  s.finObjet();
}

StyleTexte StyleTexte::fromJson(ValeurJson carte) {
  ObjetLu m(carte);
  StyleTexte style;
  style.texte = lecture::nom(m["texte"], {});
  style.police = lecture::nom(m["police"], {});
  // The fallbacks repeat the member initialisers in the struct; change both together, or an absent
  // key and a fresh style will disagree.
  style.taille = lecture::reel(m["taille"], 0.07);
  style.couleur = lecture::couleur(m["couleur"], 0xFFFFFFFF);
  style.gras = lecture::booleen(m["gras"]);
  style.italique = lecture::booleen(m["italique"]);
  style.alignement = lecture::enumeration(m["alignement"], AlignementTexte::centre);
  style.contour = lecture::reel(m["contour"], 0);
  style.couleurContour = lecture::couleur(m["couleurContour"], 0xFF000000);
  style.ombre = lecture::booleen(m["ombre"]);
  style.fond = lecture::booleen(m["fond"]);
  style.couleurFond = lecture::couleur(m["couleurFond"], 0xCC000000);
  return style;
}

// The parsed document stays a named local until fromJson has returned, so the root value is read
// while its document still exists.
StyleTexte StyleTexte::copie() const {
  EcrivainJson s;
  toJson(s);
  const DocumentJson document(s.texteFinal());
  return fromJson(document.racine());
}
