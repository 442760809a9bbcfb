/*
 * Sorts media paths by extension and builds the Element values that become clips. The creators all
 * start from `nouveau`, which gives an id, a type, a name and 3 s, then overwrite what their kind
 * needs from the probed facts or the arguments. Nothing is inserted here: the caller receives a
 * value and places it. Pictures, videos and sounds made from files keep the default `debut`, while
 * text and music take theirs as an argument. The preset table holds functions rather than styles,
 * so each use makes a fresh StyleTexte that can be changed without touching the table.
 */
#include "creation_elements.h"

#include <app/editeur/modele/edition.h>
#include <app/editeur/modele/identifiants.h>
#include <app/editeur/ffmpeg/image_droite.h>

#include <QStringView>

#include <algorithm>
#include <initializer_list>

namespace {

// The comparison is exact, so the extension must arrive in lower case and without its point.
bool parmi(QStringView extension, std::initializer_list<const char*> liste) {
  return std::any_of(liste.begin(), liste.end(),
                     [extension](const char* e) { return extension == QLatin1String(e); });
}

// The fields every new clip shares; the creators set the rest.
Element nouveau(TypeElement type, QString nom) {
  Element e;
  e.id = nouvelId();
  e.type = type;
  e.nom = std::move(nom);
  e.duree = 3;
  return e;
}

// Every preset is centred with a black outline and, unless it says otherwise, a dark box.
StyleTexte preset(QString texte, QString police, double taille, std::int64_t couleur, bool gras, bool italique,
                  double contour, bool ombre, bool fond, std::int64_t couleurFond = 0xCC000000) {
  StyleTexte s;
  s.texte = std::move(texte);
  s.police = std::move(police);
  s.taille = taille;
  s.couleur = couleur;
  s.gras = gras;
  s.italique = italique;
  s.alignement = AlignementTexte::centre;
  s.contour = contour;
  // Fixed for all callers: a preset that wants another outline colour sets it on the returned
  // style, as "Néon" does.
  s.couleurContour = 0xFF000000;
  s.ombre = ombre;
  s.fond = fond;
  s.couleurFond = couleurFond;
  return s;
}

}  // namespace

GenreFichier genreDe(const QString& chemin) {
  // The search covers the whole path: "/a.b/clip" gives "b/clip", which is in no list, so the
  // answer is `inconnu`. A path ending in a point gives an empty extension and ends the same way.
  const qsizetype point = chemin.lastIndexOf(u'.');
  if (point < 0) return GenreFichier::inconnu;
  const QString extension = chemin.mid(point + 1).toLower();
  if (parmi(extension, {"mp4", "mov", "m4v", "mkv", "avi", "webm", "wmv", "mpg", "mpeg", "3gp"}))
    return GenreFichier::video;
  if (parmi(extension, {"png", "jpg", "jpeg", "webp", "bmp", "gif"})) return GenreFichier::image;
  if (parmi(extension, {"mp3", "wav", "m4a", "aac", "ogg", "oga", "flac", "wma", "opus"}))
    return GenreFichier::audio;
  return GenreFichier::inconnu;
}

QString nomDeFichier(const QString& chemin) {
  // The larger index is the last separator of either kind. When both searches answer -1, the cut
  // starts at 0 and the whole path is the name.
  const qsizetype separateur = std::max(chemin.lastIndexOf(u'/'), chemin.lastIndexOf(u'\\'));
  return chemin.mid(separateur + 1);
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointer of
// PresetTexte.
const std::array<PresetTexte, 8> kStylesTexte = {{
    {QStringLiteral("Classique"),
     [] { return preset(QStringLiteral("Votre texte"), {}, 0.07, 0xFFFFFFFF, true, false, 0, true, false); }},
    {QStringLiteral("Titre"),
     [] {
       return preset(QStringLiteral("TITRE"), QStringLiteral("Impact"), 0.11, 0xFFFFFFFF, false, false, 0.06, true,
                     false);
     }},
    {QStringLiteral("Sous-titre"),
     [] { return preset(QStringLiteral("Sous-titre"), {}, 0.05, 0xFFFFFFFF, false, false, 0, false, true); }},
    {QStringLiteral("Étiquette"),
     [] {
       return preset(QStringLiteral("Nouveau"), {}, 0.06, 0xFFFFFFFF, true, false, 0, false, true, 0xFF7C5CFF);
     }},
    {QStringLiteral("Néon"),
     [] {
       StyleTexte s = preset(QStringLiteral("Néon"), {}, 0.09, 0xFF7CF7FF, true, false, 0.04, true, false);
       s.couleurContour = 0xFF6A00FF;
       return s;
     }},
    {QStringLiteral("Machine"),
     [] {
       return preset(QStringLiteral("Note technique"), QStringLiteral("Courier New"), 0.05, 0xFF111111, false, false,
                     0, false, true, 0xE6FFFFFF);
     }},
    {QStringLiteral("Élégant"),
     [] {
       return preset(QStringLiteral("Élégant"), QStringLiteral("Georgia"), 0.08, 0xFFFFFFFF, false, true, 0, true,
                     false);
     }},
    {QStringLiteral("Alerte"),
     [] { return preset(QStringLiteral("ATTENTION"), {}, 0.08, 0xFFFFD60A, true, false, 0.05, true, false); }},
}};

Element elementImage(const QString& chemin, const InfosMedia& infos, bool superposition) {
  Element e = nouveau(TypeElement::image, nomDeFichier(chemin));
  e.source = chemin;
  e.duree = 3;
  if (superposition) e.echelle = 0.5;
  // The probe reads the picture the way the file stores it, before a camera's turn is applied.
  const QSize droite = tailleImageDroite(chemin);
  // Both sides use the same test, so width and height never come from two different readings. A
  // photo stored as 4000 x 3000 with a quarter turn gets 3000 x 4000.
  e.largeurSource = droite.isValid() ? droite.width() : infos.largeur;
  e.hauteurSource = droite.isValid() ? droite.height() : infos.hauteur;
  return e;
}

Element elementVideo(const QString& chemin, const InfosMedia& infos, bool superposition,
                     std::optional<QString> metadonnees) {
  Element e = nouveau(TypeElement::video, nomDeFichier(chemin));
  e.source = chemin;
  // Only the clip's length is raised to the minimum; `dureeSource` keeps the probed value, so a
  // file probed at 0 s still says 0 there.
  e.duree = std::max(limites::kDureeMin, infos.duree);
  e.dureeSource = infos.duree;
  // Without `superposition` these three fields keep the defaults of Element.
  if (superposition) {
    e.cx = 0.75;
    e.cy = 0.72;
    e.echelle = 0.4;
  }
  e.sourceAAudio = infos.aAudio;
  e.largeurSource = infos.largeur;
  e.hauteurSource = infos.hauteur;
  e.cadenceSource = infos.cadence;
  e.metadonnees = std::move(metadonnees);
  return e;
}

Element elementSon(const QString& chemin, const InfosMedia& infos) {
  Element e = nouveau(TypeElement::audio, nomDeFichier(chemin));
  e.source = chemin;
  e.duree = std::max(limites::kDureeMin, infos.duree);
  e.dureeSource = infos.duree;
  // Set without reading `infos.aAudio`: the caller must already know that the file holds sound.
  e.sourceAAudio = true;
  return e;
}

Element elementTexte(StyleTexte style, double debut) {
  Element e = nouveau(TypeElement::texte, QStringLiteral("Texte"));
  e.debut = debut;
  e.duree = 3;
  e.texte = std::move(style);
  return e;
}

Element elementMusique(const QString& titre, const QString& chemin, double dureePiece, double debut, double duree,
                       double fonduSortie) {
  Element e = nouveau(TypeElement::audio, titre);
  e.source = chemin;
  e.debut = debut;
  // With `boucle` set, the clip may be longer than its source: a 60 s piece under a 150 s project
  // has `dureeSource` 60 and `duree` 150. The length is taken as given, without the minimum
  // applied to file sounds.
  e.duree = duree;
  e.dureeSource = dureePiece;
  e.volume = 0.5;
  e.boucle = true;
  e.fonduSortie = fonduSortie;
  e.sourceAAudio = true;
  return e;
}
