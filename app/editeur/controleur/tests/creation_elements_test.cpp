/*
 * Checks how paths become timeline elements: the kind told from the extension, the name cut from
 * the path, the text presets, and the elements built for each kind of media. The tests are tables
 * of cases run in a loop, with the case named in failure messages. Presets and elements are
 * compared as whole objects, so a field that changes unexpectedly fails the test even when no case
 * mentions it.
 */
#include <gtest/gtest.h>

#include <app/editeur/controleur/creation_elements.h>
#include <app/editeur/modele/tests/modele_test_support.h>

namespace {

TEST(GenreDe, TellsAFileByItsLastExtensionInAnyCase) {
  struct Cas {
    const char* chemin;
    GenreFichier genre;
  };
  // Only what follows the last dot counts: "son.wav.mp4" is a video and "film.mp4.txt" is unknown.
  // A bare ".mp4" still counts as a video, while a missing dot, a final dot or an empty path gives
  // `inconnu`.
  for (const Cas& cas : {
           Cas{"/home/moi/Vidéos/Clip.MP4", GenreFichier::video},
           Cas{"photo.jpeg", GenreFichier::image},
           Cas{"C:\\Musique\\piste.Flac", GenreFichier::audio},
           Cas{"/home/moi/sans-point", GenreFichier::inconnu},
           Cas{"archive.tar.gz", GenreFichier::inconnu},
           Cas{"film.mp4.txt", GenreFichier::inconnu},
           Cas{"son.wav.mp4", GenreFichier::video},
           Cas{".mp4", GenreFichier::video},
           Cas{"fin-en-point.", GenreFichier::inconnu},
           Cas{"", GenreFichier::inconnu},
       }) {
    EXPECT_EQ(genreDe(QString::fromUtf8(cas.chemin)), cas.genre) << cas.chemin;
  }
}

TEST(GenreDe, KnowsEachExtensionOfItsTable) {
  struct Cas {
    GenreFichier genre;
    std::vector<const char*> extensions;
  };
  // The last row holds near misses: "mp" and "mp44" show that an extension must match whole, not
  // by a prefix. An extension newly supported by genreDe needs adding to its row here, since
  // nothing else in this test would notice it.
  for (const Cas& cas : {
           Cas{GenreFichier::video, {"mp4", "mov", "m4v", "mkv", "avi", "webm", "wmv", "mpg", "mpeg", "3gp"}},
           Cas{GenreFichier::image, {"png", "jpg", "jpeg", "webp", "bmp", "gif"}},
           Cas{GenreFichier::audio, {"mp3", "wav", "m4a", "aac", "ogg", "oga", "flac", "wma", "opus"}},
           Cas{GenreFichier::inconnu, {"txt", "tiff", "svg", "json", "mp", "mp44", "orvane"}},
       }) {
    for (const char* extension : cas.extensions) {
      const QString chemin = QStringLiteral("/d/fichier.") + QString::fromLatin1(extension);
      EXPECT_EQ(genreDe(chemin), cas.genre) << extension;
      // Upper-casing the whole path gives, for example, "/D/FICHIER.MP4", which must be classed
      // like its lower-case form.
      EXPECT_EQ(genreDe(chemin.toUpper()), cas.genre) << extension;
    }
  }
}

TEST(NomDeFichier, SplitsAtEitherKindOfSlash) {
  struct Cas {
    const char* chemin;
    const char* nom;
  };
  // The last separator of either kind wins, whatever the platform: "/a/b\c.wav" gives "c.wav". A
  // path without a separator comes back whole, and one ending in a slash gives an empty name.
  for (const Cas& cas : {Cas{"C:\\Users/moi\\Vidéos/prise.mp4", "prise.mp4"}, Cas{"/a/b\\c.wav", "c.wav"},
                         Cas{"D:\\x/y\\z.png", "z.png"}, Cas{"seul.mp3", "seul.mp3"}, Cas{"/dossier/", ""}}) {
    EXPECT_EQ(nomDeFichier(QString::fromUtf8(cas.chemin)), QString::fromUtf8(cas.nom)) << cas.chemin;
  }
}

TEST(StylesTexte, AreTheEightPresetsInTheirOrder) {
  struct Attendu {
    const char* nom;
    const char* texte;
    const char* police;
    double taille;
    // Colours need 64 bits here because 0xFFFFFFFF, or 4294967295, doesn't fit a signed 32-bit
    // integer.
    std::int64_t couleur;
    bool gras, italique;
    double contour;
    std::int64_t couleurContour;
    bool ombre, fond;
    std::int64_t couleurFond;
  };
  const Attendu table[] = {
      {"Classique", "Votre texte", "", 0.07, 0xFFFFFFFF, true, false, 0, 0xFF000000, true, false, 0xCC000000},
      {"Titre", "TITRE", "Impact", 0.11, 0xFFFFFFFF, false, false, 0.06, 0xFF000000, true, false, 0xCC000000},
      {"Sous-titre", "Sous-titre", "", 0.05, 0xFFFFFFFF, false, false, 0, 0xFF000000, false, true, 0xCC000000},
      {"Étiquette", "Nouveau", "", 0.06, 0xFFFFFFFF, true, false, 0, 0xFF000000, false, true, 0xFF7C5CFF},
      {"Néon", "Néon", "", 0.09, 0xFF7CF7FF, true, false, 0.04, 0xFF6A00FF, true, false, 0xCC000000},
      {"Machine", "Note technique", "Courier New", 0.05, 0xFF111111, false, false, 0, 0xFF000000, false, true,
       0xE6FFFFFF},
      {"Élégant", "Élégant", "Georgia", 0.08, 0xFFFFFFFF, false, true, 0, 0xFF000000, true, false, 0xCC000000},
      {"Alerte", "ATTENTION", "", 0.08, 0xFFFFD60A, true, false, 0.05, 0xFF000000, true, false, 0xCC000000},
  };
  // This has to be an ASSERT: the loop below is bounded by kStylesTexte but also indexes `table`,
  // so a longer preset list would read past its end.
  ASSERT_EQ(std::size(table), kStylesTexte.size());
  for (std::size_t i = 0; i < kStylesTexte.size(); ++i) {
    const Attendu& a = table[i];
    SCOPED_TRACE(a.nom);
    EXPECT_EQ(kStylesTexte[i].nom, QString::fromUtf8(a.nom));
    // Starts from the default style, so any field not assigned below must keep its default in the
    // preset too.
    StyleTexte attendu;
    attendu.texte = QString::fromUtf8(a.texte);
    attendu.police = QString::fromUtf8(a.police);
    attendu.taille = a.taille;
    attendu.couleur = a.couleur;
    attendu.gras = a.gras;
    attendu.italique = a.italique;
    // Not a column of the table because every preset is expected to be centred.
    attendu.alignement = AlignementTexte::centre;
    attendu.contour = a.contour;
    attendu.couleurContour = a.couleurContour;
    attendu.ombre = a.ombre;
    attendu.fond = a.fond;
    attendu.couleurFond = a.couleurFond;
    EXPECT_EQ(kStylesTexte[i].style(), attendu);
  }
}

// Every field of a new clip, as read from an empty map, then what each kind sets.
Element base(TypeElement type, const QString& id) {
  Element e;
  e.id = id;
  e.type = type;
  // Image and text cases don't override this, so 3 is the length expected of elements whose source
  // gives no duration.
  e.duree = 3;
  return e;
}

TEST(ElementsNouveaux, SetEveryFieldOfTheirKind) {
  InfosMedia video{12.5, true, true, 1920, 1080, 30, false};
  // The measured duration is 0, yet the image elements must still get the length of 3 set by
  // `base`.
  InfosMedia image{0, false, false, 800, 600, 0, true};
  // What the expected clips keep of the video.
  const MesuresSource prise{.duree = 12.5, .largeur = 1920, .hauteur = 1080, .cadence = 30, .son = true};

  struct Cas {
    const char* nom;
    Element obtenu;
    // Turns the element made by `base` into the expected one, so each case lists only what differs
    // from a default video clip.
    std::function<void(Element&)> attendu;
  };
  const Cas table[] = {
      {"video", elementVideo(QStringLiteral("/v/prise.mp4"), video, false, QStringLiteral("/v/prise.orvane.json")),
       [&](Element& e) {
         fixerSource(e, QStringLiteral("/v/prise.mp4"), prise);
         e.nom = QStringLiteral("prise.mp4");
         e.duree = 12.5;
         e.metadonnees = QStringLiteral("/v/prise.orvane.json");
       }},
      {"video overlay", elementVideo(QStringLiteral("/v/prise.mp4"), video, true),
       [&](Element& e) {
         fixerSource(e, QStringLiteral("/v/prise.mp4"), prise);
         e.nom = QStringLiteral("prise.mp4");
         e.duree = 12.5;
         // An overlay is shifted off the default position and shrunk, while its source, name and
         // length stay those of the plain video.
         e.cx = 0.75;
         e.cy = 0.72;
         e.echelle = 0.4;
       }},
      {"video shorter than a clip", elementVideo(QStringLiteral("court.mp4"), InfosMedia{0.04, true}, false),
       [](Element& e) {
         fixerSource(e, QStringLiteral("court.mp4"), {.duree = 0.04});
         e.nom = QStringLiteral("court.mp4");
         // The clip is lengthened to a minimum of 0.1, but the source keeps its measured 0.04, so
         // the two durations differ on purpose.
         e.duree = 0.1;
       }},
      {"image", elementImage(QStringLiteral("C:\\p\\photo.png"), image, false),
       [](Element& e) {
         e.type = TypeElement::image;
         fixerSource(e, QStringLiteral("C:\\p\\photo.png"), {.largeur = 800, .hauteur = 600});
         e.nom = QStringLiteral("photo.png");
       }},
      {"image overlay", elementImage(QStringLiteral("photo.png"), image, true),
       [](Element& e) {
         e.type = TypeElement::image;
         fixerSource(e, QStringLiteral("photo.png"), {.largeur = 800, .hauteur = 600});
         e.nom = QStringLiteral("photo.png");
         // Unlike a video overlay, an image overlay changes only its scale: `cx` and `cy` must
         // keep their defaults.
         e.echelle = 0.5;
       }},
      {"sound", elementSon(QStringLiteral("/s/voix.wav"), InfosMedia{4, false, true}),
       [](Element& e) {
         e.type = TypeElement::audio;
         fixerSource(e, QStringLiteral("/s/voix.wav"), {.duree = 4, .son = true});
         e.nom = QStringLiteral("voix.wav");
         e.duree = 4;
       }},
      {"text", elementTexte(kStylesTexte[1].style(), 2.5),
       [](Element& e) {
         e.type = TypeElement::texte;
         e.nom = QStringLiteral("Texte");
         // The start comes from the second argument of elementTexte; the length stays at 3.
         e.debut = 2.5;
         e.texte = kStylesTexte[1].style();
       }},
      {"music", elementMusique(QStringLiteral("Aube"), QStringLiteral("/m/aube.mp3"), 95, 10, 50, 1.5),
       [](Element& e) {
         e.type = TypeElement::audio;
         fixerSource(e, QStringLiteral("/m/aube.mp3"), {.duree = 95, .son = true});
         e.nom = QStringLiteral("Aube");
         e.debut = 10;
         // The clip takes the requested 50 while its source keeps the full 95. Looping is expected
         // even here, where the track is longer than the clip.
         e.duree = 50;
         e.volume = 0.5;
         e.boucle = true;
         e.fonduSortie = 1.5;
       }},
  };
  for (const Cas& cas : table) {
    SCOPED_TRACE(cas.nom);
    EXPECT_TRUE(cas.obtenu.id.startsWith(u'e'));
    // The id differs from one element to the next, so it is copied from the result; otherwise the
    // whole-object comparison could never match. Only its leading 'e' is checked separately.
    Element attendu = base(TypeElement::video, cas.obtenu.id);
    cas.attendu(attendu);
    EXPECT_EQ(cas.obtenu, attendu);
  }
  // Two calls with identical arguments must still give different ids, so ids can't be derived from
  // the content.
  EXPECT_NE(elementTexte(kStylesTexte[0].style(), 0).id, elementTexte(kStylesTexte[0].style(), 0).id);
}

}  // namespace
