/*
 * Writes a clip to JSON, reads it back with defaults and, for many fields, limits, and answers a
 * few questions that depend on several fields at once. Copying is done by writing and reading, so
 * the two field lists must stay in step: a field missing from either is lost in the JSON round
 * trip and so in each duplicated or divided clip.
 */
#include "element.h"

#include "regles_lecture.h"

using lecture::kTempsMax;

void Element::toJson(EcrivainJson& s) const { ecrire(s, id); }

// The id is a parameter so that copie can write the same fields under another one.
void Element::ecrire(EcrivainJson& s, const QString& identifiant) const {
  s.debutObjet();
  // The comma operator evaluates left to right, so the key is written before its value.
  s.cle("id"), s.texte(identifiant);
  s.cle("type"), s.texteAscii(nomDe(type));
  // An absent source is passed as a null pointer rather than as an empty text.
  s.cle("source"), s.texteOuNul(source ? &*source : nullptr);
  s.cle("nom"), s.texte(nom);
  s.cle("debut"), s.nombre(debut);
  s.cle("duree"), s.nombre(duree);
  s.cle("entree"), s.nombre(entree);
  s.cle("dureeSource"), s.nombre(dureeSource);
  s.cle("vitesse"), s.nombre(vitesse);
  s.cle("volume"), s.nombre(volume);
  s.cle("muet"), s.booleen(muet);
  s.cle("boucle"), s.booleen(boucle);
  s.cle("fonduEntree"), s.nombre(fonduEntree);
  s.cle("fonduSortie"), s.nombre(fonduSortie);
  s.cle("cx"), s.nombre(cx);
  s.cle("cy"), s.nombre(cy);
  s.cle("echelle"), s.nombre(echelle);
  s.cle("rotation"), s.nombre(rotation);
  s.cle("opacite"), s.nombre(opacite);
  s.cle("quartTours"), s.entier(quartTours);
  s.cle("miroirH"), s.booleen(miroirH);
  s.cle("miroirV"), s.booleen(miroirV);
  s.cle("audioDetache"), s.booleen(audioDetache);
  s.cle("sourceAAudio"), s.booleen(sourceAAudio);
  s.cle("largeurSource"), s.entier(largeurSource);
  s.cle("hauteurSource"), s.entier(hauteurSource);
  s.cle("cadenceSource"), s.nombre(cadenceSource);
  s.cle("texte");
  if (texte) texte->toJson(s);
  else s.nul();
  s.cle("animEntree"), s.texteAscii(nomDe(animEntree));
  s.cle("animSortie"), s.texteAscii(nomDe(animSortie));
  s.cle("transition"), s.texteAscii(nomDe(transition));
  s.cle("dureeTransition"), s.nombre(dureeTransition);
  s.cle("metadonnees"), s.texteOuNul(metadonnees ? &*metadonnees : nullptr);
  s.cle("sourceOriginale"), s.texteOuNul(sourceOriginale ? &*sourceOriginale : nullptr);
  s.cle("effetsClic"), s.booleen(effetsClic);
  s.cle("suivreSouris"), s.booleen(suivreSouris);
  s.finObjet();
}

Element Element::fromJson(ValeurJson carte) {
  Element e;
  e.lire(carte);
  return e;
}

void Element::lire(ValeurJson carte) {
  ObjetLu m(carte);
  Element& e = *this;
  e.id = m["id"].texteForme();
  e.type = lecture::enumeration(m["type"], TypeElement::video);
  e.source = lecture::chemin(m["source"], "source");
  e.nom = lecture::nom(m["nom"], {});
  // Times are kept finite, non-negative and within kTempsMax; a clip lasts at least 0.1 s and its
  // speed stays within 0.25..4, the range the edits and the render divide by.
  e.debut = lecture::reel(m["debut"], 0, 0, kTempsMax);
  e.duree = lecture::reel(m["duree"], 1, 0.1, kTempsMax);
  e.entree = lecture::reel(m["entree"], 0, 0, kTempsMax);
  e.dureeSource = lecture::reel(m["dureeSource"], 0, 0, kTempsMax);
  e.vitesse = lecture::reel(m["vitesse"], 1, 0.25, 4);
  e.volume = lecture::reel(m["volume"], 1);
  e.muet = lecture::booleen(m["muet"]);
  e.boucle = lecture::booleen(m["boucle"]);
  e.fonduEntree = lecture::reel(m["fonduEntree"], 0, 0, kTempsMax);
  e.fonduSortie = lecture::reel(m["fonduSortie"], 0, 0, kTempsMax);
  e.cx = lecture::reel(m["cx"], 0.5);
  e.cy = lecture::reel(m["cy"], 0.5);
  e.echelle = lecture::reel(m["echelle"], 1);
  e.rotation = lecture::reel(m["rotation"], 0);
  e.opacite = lecture::reel(m["opacite"], 1);
  // Keeps the low two bits, so 5 quarter turns are read as 1 and −1 as 3.
  e.quartTours = int(lecture::entier(m["quartTours"], 0) & 3);
  e.miroirH = lecture::booleen(m["miroirH"]);
  e.miroirV = lecture::booleen(m["miroirV"]);
  e.audioDetache = lecture::booleen(m["audioDetache"]);
  e.sourceAAudio = lecture::booleen(m["sourceAAudio"]);
  // A negative size is as unknown as 0; no picture is wider than 65536 pixels.
  e.largeurSource = lecture::entierBorne(m["largeurSource"], 0, 0, 65536);
  e.hauteurSource = lecture::entierBorne(m["hauteurSource"], 0, 0, 65536);
  e.cadenceSource = lecture::reel(m["cadenceSource"], 0, 0, 1000);
  // Anything but an object, null included, leaves the clip without a text style.
  if (const ValeurJson style = m["texte"]; style.estObjet()) e.texte = StyleTexte::fromJson(style);
  e.animEntree = lecture::enumeration(m["animEntree"], AnimationCalque::aucune);
  e.animSortie = lecture::enumeration(m["animSortie"], AnimationCalque::aucune);
  e.transition = lecture::enumeration(m["transition"], TypeTransition::aucune);
  // May lie below the minimum set by poserTransition; for clips long enough,
  // dureeTransitionEffective raises it to 0.05 s at layout.
  e.dureeTransition = lecture::reel(m["dureeTransition"], 0.5, 0, kTempsMax);
  e.metadonnees = lecture::chemin(m["metadonnees"], "metadonnees");
  e.sourceOriginale = lecture::chemin(m["sourceOriginale"], "sourceOriginale");
  e.effetsClic = lecture::booleen(m["effetsClic"]);
  e.suivreSouris = lecture::booleen(m["suivreSouris"]);
}

// Goes through lire, so the copy is also brought within the limits for loaded clips and can differ
// from an original holding values outside them.
Element Element::copie(const QString& nouvelIdentifiant) const {
  EcrivainJson s;
  ecrire(s, nouvelIdentifiant);
  // Named so that the parsed document outlives the reading of its root.
  const DocumentJson document(s.texteFinal());
  return fromJson(document.racine());
}

// An odd number of quarter turns swaps the sides: 1920 × 1080 with one turn gives 1080 × 1920.
QSize Element::tailleOrientee() const {
  return quartTours % 2 == 1 ? QSize(hauteurSource, largeurSource) : QSize(largeurSource, hauteurSource);
}

// True when the source sets no limit to the clip's length; a source length of 0 counts as unknown
// and so as no limit. rognerFin caps an extension by the source only when this is false.
bool Element::dureeLibre() const {
  return (type != TypeElement::video && type != TypeElement::audio) || boucle || dureeSource <= 0;
}

// A video whose sound was detached counts as silent, since detacherAudio gave that sound a clip of
// its own.
bool Element::sonActif() const {
  if (muet || volume <= 0 || audioDetache) return false;
  return type == TypeElement::audio || (type == TypeElement::video && sourceAAudio);
}
