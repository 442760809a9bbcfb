/*
 * Holds a table of named sample projects and turns one into the input of a render. Each entry is a
 * function that fills an empty project and, for elements drawn as pictures, a map from element id
 * to layer files. construireCas runs that function on a fresh case, then notes which source files
 * count as opaque; parametresDuCas adds that set to the fixed output settings of parametresTypes.
 * Media paths are only put together from the roots here, so the lengths and sizes of the clips are
 * declared and must agree with the files a test makes.
 */
#include "projets_types.h"

#include <app/editeur/modele/edition.h>
#include <app/editeur/modele/tests/modele_test_support.h>

namespace {

QString source(const Racines& r, const char* nom) { return r.clips + QLatin1Char('/') + QLatin1String(nom); }

// The number is filled in before the suffixes are appended: "%04d" must reach the command as it
// stands, and QString::arg would take it for a place marker. Layer 0 with an entry gives
// "calque_0.png" and the sequence "calque_0_e_%04d.png".
CalqueRendu calque(const Racines& r, int j, bool entree = false, bool sortie = false) {
  const QString base = r.calques + QStringLiteral("/calque_%1").arg(j);
  CalqueRendu c{base + QStringLiteral(".png"), std::nullopt, std::nullopt, std::nullopt};
  if (entree) c.entree = base + QStringLiteral("_e_%04d.png");
  if (sortie) c.sortie = base + QStringLiteral("_s_%04d.png");
  return c;
}

// Goes in at the front, so the latest overlay comes before the earlier ones. The id takes the
// track count before the insertion, which keeps ids distinct while tracks are only added. The
// returned reference outlives later insertions, since the list moves pointers and not tracks.
Piste& superposition(Projet& p) {
  p.pistes.insert(p.pistes.begin(), std::make_unique<Piste>(QStringLiteral("p%1").arg(p.pistes.size()), TypePiste::superposition));
  return *p.pistes.front();
}

// Appended at the end, away from the overlays, with an id from the same count.
Piste& audio(Projet& p) {
  p.pistes.push_back(std::make_unique<Piste>(QStringLiteral("p%1").arg(p.pistes.size()), TypePiste::audio));
  return *p.pistes.back();
}

// The style has to be set before its text can be reached through it.
Element texte(const QString& id, double debut, double duree) {
  Element e = clipCalque(id, TypeElement::texte, debut, duree);
  e.texte = StyleTexte{};
  e.texte->texte = QStringLiteral("Bonjour");
  return e;
}

}  // namespace

// `duree` is the time taken on the timeline; the source is declared as 3 s whatever its value. A
// longer clip at normal speed therefore needs `boucle`.
Element clipVideo(const QString& id, const QString& chemin, double debut, double duree) {
  return FabriqueClip(id)
      .de(chemin, {.duree = 3, .largeur = 320, .hauteur = 180, .cadence = 30, .son = true})
      .nomme(id)
      .sur(debut, duree);
}

Element clipCalque(const QString& id, TypeElement type, double debut, double duree) {
  return FabriqueClip(id, type).nomme(id).sur(debut, duree);
}

// Built on the first call and kept until the program ends, so references to its entries stay
// valid.
const std::vector<ProjetType>& projetsTypes() {
  static const std::vector<ProjetType> types = {
      {"vide", [](Projet& p, CalquesRendu&, const Racines&) { p.couleurFond = 0xFF102030; }},
      {"deux_clips_et_texte_plus_long",
       [](Projet& p, CalquesRendu& calques, const Racines& r) {
         // Both clips ask for 0 as their start, their place on the main track being left to
         // insererPrincipale. They last 2 + 1.5 = 3.5 s, while the text ends at 1 + 4 = 5 s, after
         // the last clip.
         insererPrincipale(p, {clipVideo("a", source(r, "rouge.mp4"), 0, 2), clipVideo("b", source(r, "bleu.mp4"), 0, 1.5)});
         Element t = texte("t", 1, 4);
         t.animEntree = AnimationCalque::fondu;
         t.fonduEntree = 0.5;
         poser(superposition(p), t);
         calques.insert("t", calque(r, 0));
       }},
      {"fondu_enchaine",
       [](Projet& p, CalquesRendu&, const Racines& r) {
         // The transition is set on the second clip and so belongs to the cut before it.
         Element b = clipVideo("b", source(r, "bleu.mp4"), 0, 3);
         b.transition = TypeTransition::enchaine;
         b.dureeTransition = 1;
         insererPrincipale(p, {clipVideo("a", source(r, "rouge.mp4"), 0, 3), b});
       }},
      {"glissement_et_noir",
       [](Projet& p, CalquesRendu&, const Racines& r) {
         // Two cuts in a row with different transitions and lengths, the last clip also being
         // muted.
         Element b = clipVideo("b", source(r, "bleu.mp4"), 0, 2);
         b.transition = TypeTransition::glissement;
         b.dureeTransition = 0.5;
         Element c = clipVideo("c", source(r, "vert.mp4"), 0, 2);
         c.transition = TypeTransition::noir;
         c.dureeTransition = 1;
         c.muet = true;
         insererPrincipale(p, {clipVideo("a", source(r, "rouge.mp4"), 0, 2), b, c});
       }},
      {"vitesses",
       [](Projet& p, CalquesRendu&, const Racines& r) {
         // Speed multiplies the source used: 0.5 s at 4 takes 2 s of it, and 3 s at 0.3 takes 0.9
         // s, from 1 to 1.9. Both stay within the 3 s there are.
         Element a = clipVideo("a", source(r, "rouge.mp4"), 0, 0.5);
         a.vitesse = 4;
         Element b = clipVideo("b", source(r, "bleu.mp4"), 0, 3);
         b.vitesse = 0.3;
         b.entree = 1;
         Element c = clipVideo("c", source(r, "vert.mp4"), 0, 1);
         c.quartTours = 1;
         c.miroirH = true;
         c.volume = 0.5;
         c.fonduEntree = 0.25;
         insererPrincipale(p, {a, b, c});
       }},
      {"texte_machine_puis_fondu",
       [](Projet& p, CalquesRendu& calques, const Racines& r) {
         // The text runs from 1 to 6 s, past the 3 s clip. Its typed entry is given a picture
         // sequence, its closing fade only the still picture.
         insererPrincipale(p, {clipVideo("a", source(r, "rouge.mp4"), 0, 3)});
         Element t = texte("t", 1, 5);
         t.animEntree = AnimationCalque::machine;
         t.fonduEntree = 1;
         t.animSortie = AnimationCalque::fondu;
         t.fonduSortie = 0.5;
         poser(superposition(p), t);
         calques.insert("t", calque(r, 0, true));
       }},
      {"animations_plus_longues_que_le_texte",
       [](Projet& p, CalquesRendu& calques, const Racines& r) {
         // The two animations ask for 0.6 + 0.6 = 1.2 s of a text that lasts 1 s, so they can't
         // both have their full length. No main clip is added, and both ends have a sequence.
         Element t = texte("t", 0.5, 1);
         t.animEntree = AnimationCalque::zoomAvant;
         t.fonduEntree = 0.6;
         t.animSortie = AnimationCalque::rebond;
         t.fonduSortie = 0.6;
         poser(superposition(p), t);
         calques.insert("t", calque(r, 0, true, true));
       }},
      {"opacites_et_glissements",
       [](Projet& p, CalquesRendu& calques, const Racines& r) {
         insererPrincipale(p, {clipVideo("a", source(r, "rouge.mp4"), 0, 3)});
         Piste& haut = superposition(p);
         // The two clips share a track without overlapping: the first ends at 1.5 s, where the
         // second begins.
         Element pleine = clipVideo("o1", source(r, "bleu.mp4"), 0, 1.5);
         pleine.echelle = 0.5;
         pleine.cx = 0.25;
         pleine.animEntree = AnimationCalque::glisserGauche;
         pleine.fonduEntree = 0.5;
         pleine.muet = true;
         Element presque = clipVideo("o2", source(r, "vert.mp4"), 1.5, 1.5);
         // Just short of full: a test for opacity below 1 holds, although 0.9985 of 255 is 254.6,
         // which rounds to 255.
         presque.opacite = 0.9985;
         presque.echelle = 0.5;
         presque.cy = 0.75;
         presque.animSortie = AnimationCalque::glisserBas;
         presque.fonduSortie = 0.5;
         // The first clip is silenced by `muet`, this one by declaring that its source has no
         // sound.
         presque.sourceAAudio = false;
         poser(haut, pleine);
         poser(haut, presque);
         Element image = clipCalque("i", TypeElement::image, 0, 3);
         image.source = source(r, "image.png");
         poser(superposition(p), image);  // drawn over the other overlay track
         calques.insert("i", calque(r, 0));
       }},
      {"principale_masquee",
       [](Projet& p, CalquesRendu&, const Racines& r) {
         // With the only clip on a hidden track, the background is what is left to see, hence its
         // own colour.
         p.couleurFond = 0xFF00FF00;
         insererPrincipale(p, {clipVideo("a", source(r, "rouge.mp4"), 0, 2)});
         p.principale().masquee = true;
       }},
      {"segments_blancs",
       [](Projet& p, CalquesRendu& calques, const Racines& r) {
         p.couleurFond = 0x80FFFFFF;
         // Of the three elements only "k" has a layer: "i" has a source but no entry in the map,
         // and "v" loses its source. They keep their second each on the track.
         Element image = clipCalque("i", TypeElement::image, 0, 1);
         image.source = source(r, "image.png");
         Element video = clipVideo("v", source(r, "rouge.mp4"), 0, 1);
         video.source.reset();
         Element peinte = clipCalque("k", TypeElement::image, 0, 1);
         peinte.source = source(r, "image.png");
         peinte.fonduSortie = 0.5;
         insererPrincipale(p, {image, video, peinte});
         calques.insert("k", calque(r, 1));
       }},
      {"duree_arrondie",
       [](Projet& p, CalquesRendu& calques, const Racines& r) {
         insererPrincipale(p, {clipVideo("a", source(r, "rouge.mp4"), 0, 1)});
         // The text ends at 0.5 + 11.84567 = 12.34567 s, or 370.37 frames at 30 fps, so the length
         // falls between two frames.
         poser(superposition(p), texte("t", 0.5, 11.84567));
         calques.insert("t", calque(r, 0));
       }},
      {"calque_recadre_qui_glisse",
       [](Projet& p, CalquesRendu& calques, const Racines& r) {
         insererPrincipale(p, {clipVideo("a", source(r, "rouge.mp4"), 0, 3)});
         Element t = texte("t", 0, 3);
         t.animEntree = AnimationCalque::glisserHaut;
         t.fonduEntree = 0.5;
         t.animSortie = AnimationCalque::fondu;
         t.fonduSortie = 0.5;
         poser(superposition(p), t);
         // calque() leaves the position empty; a picture cut to its content needs one to be put
         // back in its place on the canvas.
         CalqueRendu c = calque(r, 0);
         c.position = QPoint(110, 70);  // the test layers' white box
         calques.insert("t", c);
       }},
      // Opaque clips that fill the canvas go without a background; one turned a quarter does not fill it.
      {"clips_sans_fond",
       [](Projet& p, CalquesRendu&, const Racines& r) {
         // 1.9 s at speed 1.5 uses 2.85 s of source, just within its 3 s.
         Element b = clipVideo("b", source(r, "bleu.mp4"), 0, 1.9);
         b.transition = TypeTransition::noir;
         b.dureeTransition = 0.5;
         b.vitesse = 1.5;
         Element c = clipVideo("c", source(r, "vert.mp4"), 0, 1);
         c.quartTours = 1;
         insererPrincipale(p, {clipVideo("a", source(r, "rouge.mp4"), 0, 2), b, c});
       },
       true},
      {"sons_et_boucles",
       [](Projet& p, CalquesRendu&, const Racines& r) {
         // 4 s from a 3 s source: the loop supplies the last second.
         Element a = clipVideo("a", source(r, "rouge.mp4"), 0, 4);
         a.boucle = true;
         insererPrincipale(p, {a});
         Element o = clipVideo("o", source(r, "bleu.mp4"), 1, 2);
         o.echelle = 0.4;
         o.volume = 0.7;
         poser(superposition(p), o);
         Piste& musique = audio(p);
         // Made as a video clip for its declared length and sound, then turned into audio before
         // it is placed. It too loops, to fill 5 s.
         Element fond = clipVideo("m", source(r, "son.m4a"), 0, 5);
         fond.type = TypeElement::audio;
         fond.boucle = true;
         fond.fonduSortie = 1.5;
         fond.volume = 0.5;
         poser(musique, fond);
         // Plays from 2.5 to 3.5 s over the looping sound, hence a track of its own. At speed 2 it
         // uses the source from 0.5 to 2.5 s.
         Element rapide = clipVideo("r", source(r, "son.m4a"), 0, 1);
         rapide.type = TypeElement::audio;
         rapide.vitesse = 2;
         rapide.debut = 2.5;
         rapide.entree = 0.5;
         poser(audio(p), rapide);
         // Here the track is muted and not the clip, which keeps its normal volume.
         Piste& coupee = audio(p);
         coupee.muette = true;
         Element coupe = clipVideo("x", source(r, "son.m4a"), 0, 2);
         coupe.type = TypeElement::audio;
         poser(coupee, coupe);
       }},
  };
  return types;
}

CasRendu construireCas(const ProjetType& type, const Racines& racines) {
  CasRendu cas;
  type.construire(cas.projet, cas.calques, racines);
  // Only video elements of the main track that have a source are looked at; overlays add nothing.
  // A file used by several clips enters the set once.
  if (type.sourcesOpaques) {
    for (const auto& e : cas.projet.principale().elements)
      if (e->type == TypeElement::video && e->source) cas.sourcesOpaques.insert(*e->source);
  }
  return cas;
}

// For a case without the opaque mark the set is empty, and the result equals that of
// parametresTypes.
ParametresRendu parametresDuCas(const CasRendu& cas, const QString& sortie, const QString& scriptGraphe) {
  ParametresRendu p = parametresTypes(sortie, scriptGraphe);
  p.sourcesOpaques = cas.sourcesOpaques;
  return p;
}

// Everything but the two paths is constant, encoder included, so the command can be compared as
// text. The size and rate match those declared by clipVideo.
ParametresRendu parametresTypes(const QString& sortie, const QString& scriptGraphe) {
  ParametresRendu p;
  p.cadence = 30;
  p.largeur = 320;
  p.hauteur = 180;
  p.encodeur = EncodeurH264::libx264;
  p.fils = 2;
  p.qualite = QualiteExport::standard;
  p.sortie = sortie;
  p.scriptGraphe = scriptGraphe;
  return p;
}
