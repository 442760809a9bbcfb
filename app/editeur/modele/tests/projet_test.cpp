/*
 * Checks how a project is read from JSON, written back and copied, and the dates, identifiers,
 * enum names and clip queries that go with it. A table of small JSON fragments covers the read
 * rules: each is wrapped into a whole project, read, written again and looked up in the result.
 * The broader tests share projetComplet, a project with three tracks and two clips, and compare
 * texts as well as fields. The last tests aim at the number, key and text handling of the JSON
 * reader and writer, with the standard conversions as the reference for numbers.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <app/editeur/modele/identifiants.h>
#include "modele_test_support.h"
#include <app/editeur/modele/projet.h>

using namespace std::chrono;

namespace {

// How deep the tested fragment sits. enveloppe and cheminComplet both switch on it and must agree,
// or the lookup lands on another part of the written project.
enum class Niveau { element, piste, projet };

// One read rule. contenu goes between braces that enveloppe adds, so it is a bare member list, and
// an empty one gives an empty map. nom becomes part of the test's name in googletest, so it has to
// be unique and made of letters, digits and underscores.
struct CasLecture {
  const char* nom;
  Niveau niveau;
  const char* contenu;   // the members of the clip, track or project map
  const char* chemin;    // where to look in the written project, below the clip or track
  const char* attendu;   // the written value as compact JSON; nullptr: the read fails
};

// Googletest finds this by argument lookup and prints the case by its name, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const CasLecture& c, std::ostream* out) { *out << c.nom; }

// Wraps the fragment into a full project text. At track level a main track comes first, so the
// reader has none to add and the tested track stays at index 1; at clip level the fragment is the
// first clip of the main track.
QByteArray enveloppe(const CasLecture& c) {
  switch (c.niveau) {
    case Niveau::element:
      return QByteArray(R"({"pistes":[{"id":"principale","type":"principale","elements":[{)") + c.contenu + "}]}]}";
    case Niveau::piste:
      return QByteArray(R"({"pistes":[{"id":"principale","type":"principale"},{)") + c.contenu + "}]}";
    case Niveau::projet: return QByteArray("{") + c.contenu + "}";
  }
  // Reached only by a value outside the three enumerators, since each case returns.
  return {};
}

// Prefixes the path with the place enveloppe gave the fragment: "duree" of a clip becomes
// "pistes/0/elements/0/duree", and "type" of a track becomes "pistes/1/type".
QString cheminComplet(const CasLecture& c) {
  switch (c.niveau) {
    case Niveau::element: return QStringLiteral("pistes/0/elements/0/") + c.chemin;
    case Niveau::piste: return QStringLiteral("pistes/1/") + c.chemin;
    case Niveau::projet: return QString::fromUtf8(c.chemin);
  }
  return {};
}

// The value at a path of the written text, read back by Qt's own parser so the writer's output is
// checked to be JSON too.
QByteArray valeurEcrite(const QByteArray& texte, const QString& chemin) {
  // Problems come back as text in angle brackets instead of stopping the test: no expected value
  // looks like that, so the comparison fails and shows what went wrong.
  QJsonParseError erreur{};
  const QJsonDocument document = QJsonDocument::fromJson(texte, &erreur);
  if (erreur.error != QJsonParseError::NoError) return "<texte invalide: " + erreur.errorString().toUtf8() + ">";
  QJsonValue v = document.object();
  for (const QString& partie : chemin.split(u'/')) {
    // A part that parses as a number is an index into a list, any other part a key. A map key made
    // of digits could therefore not be reached by this path.
    bool nombre = false;
    const int i = partie.toInt(&nombre);
    v = nombre ? v.toArray().at(i) : v.toObject().value(partie);
    // Qt answers undefined both for a missing key and for an index past the end, which keeps
    // "<absent>" apart from a written null.
    if (v.isUndefined()) return "<absent>";
  }
  // QJsonDocument takes only a list or a map at its top, so a bare value is put in a list of one
  // and the brackets are cut off again: [3] gives 3. Qt sorts the keys of a map, so the key order
  // of the written text is lost here.
  QJsonArray seul{v};
  const QByteArray liste = QJsonDocument(seul).toJson(QJsonDocument::Compact);
  return liste.mid(1, liste.size() - 2);
}

class Lecture : public testing::TestWithParam<CasLecture> {};

// The expected value is compared with what the project writes after reading, not with the field in
// memory, so a case passes only if reader and writer both handle the value. A null attendu asks
// for ErreurLectureProjet instead, and chemin then goes unused.
TEST_P(Lecture, FollowsTheReadRules) {
  const CasLecture& c = GetParam();
  if (!c.attendu) {
    EXPECT_THROW(Projet::depuisTexteJson(enveloppe(c)), ErreurLectureProjet);
    return;
  }
  const Projet projet = Projet::depuisTexteJson(enveloppe(c));
  EXPECT_EQ(valeurEcrite(projet.texteJson(), cheminComplet(c)), QByteArray(c.attendu));
}

// The keys are in alphabetical order because valeurEcrite returns them as Qt sorts them, not as
// the writer orders them. Colours are unsigned decimals: 4278190080 is 0xFF000000.
constexpr const char* kStyleParDefaut =
    R"({"alignement":"centre","contour":0,"couleur":4294967295,"couleurContour":4278190080,"couleurFond":3422552064,"fond":false,"gras":false,"italique":false,"ombre":false,"police":"","taille":0.07,"texte":""})";

// Most scalar fields forgive a wrong type and take their default, while source, metadonnees,
// sourceOriginale and the lists make the whole read fail. Numbers out of range are brought to the
// nearest limit, such as 0.25 to 4 for vitesse, but quartTours wraps by four: 7 and -1 both give
// 3, 5 gives 1. A number too large for a double, 1e400, counts as unreadable and gives the default
// 1, not the upper limit that 1e300 gets. Missing and null differ for pistes: missing gives a main
// track, null fails.
INSTANTIATE_TEST_SUITE_P(
    Regles, Lecture,
    testing::Values(
        CasLecture{"duree_missing", Niveau::element, "", "duree", "1"},
        CasLecture{"quartTours_7", Niveau::element, R"("quartTours":7)", "quartTours", "3"},
        CasLecture{"quartTours_minus_1", Niveau::element, R"("quartTours":-1)", "quartTours", "3"},
        CasLecture{"quartTours_5", Niveau::element, R"("quartTours":5)", "quartTours", "1"},
        CasLecture{"quartTours_real_truncated", Niveau::element, R"("quartTours":2.9)", "quartTours", "2"},
        CasLecture{"quartTours_text", Niveau::element, R"("quartTours":"2")", "quartTours", "0"},
        CasLecture{"type_unknown", Niveau::element, R"("type":"gif")", "type", R"("video")"},
        CasLecture{"type_not_text", Niveau::element, R"("type":3)", "type", R"("video")"},
        CasLecture{"type_texte", Niveau::element, R"("type":"texte")", "type", R"("texte")"},
        CasLecture{"texte_as_string", Niveau::element, R"("texte":"bonjour")", "texte", "null"},
        CasLecture{"texte_empty_object", Niveau::element, R"("texte":{})", "texte", kStyleParDefaut},
        CasLecture{"style_bold_text", Niveau::element, R"("texte":{"gras":"true","taille":"big","texte":7})",
                   "texte/texte", R"("7")"},
        CasLecture{"style_colour_masked", Niveau::element, R"("texte":{"couleur":-1})", "texte/couleur",
                   "4294967295"},
        CasLecture{"source_number_fails", Niveau::element, R"("source":12)", "", nullptr},
        CasLecture{"metadonnees_list_fails", Niveau::element, R"("metadonnees":[])", "", nullptr},
        CasLecture{"sourceOriginale_object_fails", Niveau::element, R"("sourceOriginale":{})", "", nullptr},
        CasLecture{"source_null", Niveau::element, R"("source":null)", "source", "null"},
        CasLecture{"source_text", Niveau::element, R"("source":"/v/a b.mp4")", "source", R"("/v/a b.mp4")"},
        CasLecture{"muet_text_true", Niveau::element, R"("muet":"true")", "muet", "false"},
        CasLecture{"muet_one", Niveau::element, R"("muet":1)", "muet", "false"},
        CasLecture{"muet_true", Niveau::element, R"("muet":true)", "muet", "true"},
        CasLecture{"id_number", Niveau::element, R"("id":12)", "id", R"("12")"},
        CasLecture{"id_missing", Niveau::element, "", "id", R"("null")"},
        CasLecture{"nom_null", Niveau::element, R"("nom":null)", "nom", R"("")"},
        CasLecture{"nom_number", Niveau::element, R"("nom":5)", "nom", R"("5")"},
        CasLecture{"vitesse_zero", Niveau::element, R"("vitesse":0)", "vitesse", "0.25"},
        CasLecture{"vitesse_negative", Niveau::element, R"("vitesse":-3)", "vitesse", "0.25"},
        CasLecture{"vitesse_large", Niveau::element, R"("vitesse":100)", "vitesse", "4"},
        CasLecture{"vitesse_text", Niveau::element, R"("vitesse":"2")", "vitesse", "1"},
        CasLecture{"duree_zero", Niveau::element, R"("duree":0)", "duree", "0.1"},
        CasLecture{"duree_huge", Niveau::element, R"("duree":1e300)", "duree", "1000000"},
        CasLecture{"duree_beyond_double", Niveau::element, R"("duree":1e400)", "duree", "1"},
        CasLecture{"debut_negative", Niveau::element, R"("debut":-5)", "debut", "0"},
        CasLecture{"entree_negative", Niveau::element, R"("entree":-1)", "entree", "0"},
        CasLecture{"fondu_negative", Niveau::element, R"("fonduSortie":-1)", "fonduSortie", "0"},
        CasLecture{"largeur_truncated", Niveau::element, R"("largeurSource":1920.7)", "largeurSource", "1920"},
        CasLecture{"largeur_negative", Niveau::element, R"("largeurSource":-5)", "largeurSource", "0"},
        CasLecture{"animation_by_label", Niveau::element, R"("animEntree":"Fondu")", "animEntree", R"("aucune")"},
        CasLecture{"transition_name", Niveau::element, R"("transition":"enchaine")", "transition",
                   R"("enchaine")"},
        CasLecture{"piste_type_unknown", Niveau::piste, R"("type":"video")", "type", R"("superposition")"},
        CasLecture{"muette_text_true", Niveau::piste, R"("muette":"true")", "muette", "false"},
        CasLecture{"elements_text_fails", Niveau::piste, R"("elements":"x")", "", nullptr},
        CasLecture{"element_not_object_fails", Niveau::piste, R"("elements":[1])", "", nullptr},
        CasLecture{"elements_null_fails", Niveau::piste, R"("elements":null)", "", nullptr},
        CasLecture{"empty_project_name", Niveau::projet, "", "nom", R"("Sans titre")"},
        CasLecture{"empty_project_format", Niveau::projet, "", "format", R"("original")"},
        CasLecture{"empty_project_background", Niveau::projet, "", "couleurFond", "4278190080"},
        CasLecture{"empty_project_main_track", Niveau::projet, "", "pistes",
                   R"([{"elements":[],"id":"principale","masquee":false,"muette":false,"type":"principale","verrouillee":false}])"},
        CasLecture{"empty_project_media", Niveau::projet, "", "medias", "[]"},
        CasLecture{"version_written", Niveau::projet, R"("version":7)", "version", "1"},
        CasLecture{"nom_null_project", Niveau::projet, R"("nom":null)", "nom", R"("Sans titre")"},
        CasLecture{"format_label", Niveau::projet, R"("format":"9:16")", "format", R"("original")"},
        CasLecture{"background_negative", Niveau::projet, R"("couleurFond":-1)", "couleurFond", "4294967295"},
        CasLecture{"overlay_only_gains_main", Niveau::projet, R"("pistes":[{"id":"s","type":"superposition"}])",
                   "pistes/0/id", R"("principale")"},
        CasLecture{"overlay_kept_second", Niveau::projet, R"("pistes":[{"id":"s","type":"superposition"}])",
                   "pistes/1/id", R"("s")"},
        CasLecture{"two_main_tracks_kept", Niveau::projet,
                   R"("pistes":[{"id":"a","type":"principale"},{"id":"b","type":"principale"}])", "pistes/1/type",
                   R"("principale")"},
        CasLecture{"pistes_number_fails", Niveau::projet, R"("pistes":5)", "", nullptr},
        CasLecture{"piste_not_object_fails", Niveau::projet, R"("pistes":[3])", "", nullptr},
        CasLecture{"medias_text_fails", Niveau::projet, R"("medias":"x")", "", nullptr},
        CasLecture{"pistes_null_fails", Niveau::projet, R"("pistes":null)", "", nullptr},
        CasLecture{"medias_null_fails", Niveau::projet, R"("medias":null)", "", nullptr},
        CasLecture{"medias_text_forms", Niveau::projet, R"("medias":[1,"a",null])", "medias", R"(["1","a","null"])"},
        CasLecture{"dates_microseconds", Niveau::projet, R"("creeLe":"2026-03-04T05:06:07.123456")", "creeLe",
                   R"("2026-03-04T05:06:07.123456")"},
        CasLecture{"dates_milliseconds", Niveau::projet, R"("creeLe":"2026-03-04T05:06:07.120")", "creeLe",
                   R"("2026-03-04T05:06:07.120")"},
        CasLecture{"dates_space_no_seconds", Niveau::projet, R"("modifieLe":"2026-03-04 05:06")", "modifieLe",
                   R"("2026-03-04T05:06:00.000")"}),
    [](const auto& info) { return std::string(info.param.nom); });

// Covers valid JSON whose root is not a map, a map cut short, a complete map followed by a stray
// character, and no text at all. The stray x shows that reading must go on to the end of the text,
// not stop at the closing brace.
TEST(LectureProjet, NotAnObjectOrNotJsonFails) {
  for (const char* texte : {"[]", "null", "\"projet\"", "{", "{\"id\":1}x", ""})
    EXPECT_THROW(Projet::depuisTexteJson(texte), ErreurLectureProjet) << texte;
}

// The brackets are balanced, so the text is well-formed JSON and depth is the only ground for
// refusing it. A reader that called itself for each of the 100000 levels without a limit could
// crash the test run instead of throwing.
TEST(LectureProjet, DeepNestingFailsInsteadOfExhaustingTheStack) {
  const QByteArray texte = "{\"x\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
  EXPECT_THROW(Projet::depuisTexteJson(texte), ErreurLectureProjet);
}

TEST(LectureProjet, MissingOrBadDatesAreNow) {
  // Taken before any read, so a date filled in by the reader cannot be earlier; the later call to
  // maintenantLocal gives the upper bound.
  const auto avant = maintenantLocal();
  // Three ways to have no usable date: absent, text that is not a date or names a day the calendar
  // lacks such as 30 February, and a value that is not text. None of them makes the read fail.
  for (const char* texte : {R"({})", R"({"creeLe":"hier","modifieLe":"2026-02-30T00:00:00"})",
                            R"({"creeLe":12,"modifieLe":null})"}) {
    const Projet projet = Projet::depuisTexteJson(texte);
    EXPECT_GE(projet.creeLe, avant) << texte;
    EXPECT_GE(projet.modifieLe, avant) << texte;
    EXPECT_LE(projet.creeLe, maintenantLocal()) << texte;
  }
}

// Identifiers must be unique over the whole project, not within a track: the third clip "a" sits
// on another track and still gets a new one. The second track also repeats "principale" and has to
// give it up.
TEST(LectureProjet, DuplicateIdentifiersGetFreshOnes) {
  const Projet projet = Projet::depuisTexteJson(
      R"({"pistes":[{"id":"principale","type":"principale","elements":[{"id":"a"},{"id":"a"}]},)"
      R"({"id":"principale","type":"superposition","elements":[{"id":"a"}]}]})");
  // An assertion that ends the test, since the lines below index both tracks.
  ASSERT_EQ(projet.pistes.size(), 2u);
  EXPECT_EQ(projet.pistes[0]->id, "principale");
  EXPECT_NE(projet.pistes[1]->id, "principale");
  QSet<QString> ids;
  for (const Element* e : projet.tousLesElements()) ids.insert(e->id);
  // The set drops repeats, so three entries for three clips means that no two share an identifier.
  EXPECT_EQ(ids.size(), 3);
  EXPECT_TRUE(ids.contains("a"));
  // The first holder in reading order keeps the identifier, and only the later ones are renamed.
  EXPECT_EQ(projet.principale().elements[0]->id, "a");
}

// Every field away from its default, texts that need escaping, doubles without a short decimal
// form, microsecond dates.
Projet projetComplet() {
  // The microseconds are not a whole number of milliseconds, so a date cut to milliseconds would
  // show. modifieLe is one microsecond later, which also reveals the two dates being swapped.
  const auto date = HeureLocale(local_days(year(2026) / 12 / 15) + hours(18) + minutes(4) + seconds(5) +
                                microseconds(123456));
  // pistes is left unset so that the constructor supplies the main track, which is fetched and
  // filled just below.
  Projet projet(QStringLiteral("m1"), {.nom = QStringLiteral("Démo \"été\" \\ \n\t\x01 😀"),
                                       .format = FormatProjet::portrait,
                                       .couleurFond = 0xFF102030,
                                       .creeLe = date,
                                       .modifieLe = date + microseconds(1),
                                       .pistes = std::nullopt,
                                       .medias = {QStringLiteral("/v/a.mp4"), QStringLiteral("/v/b é.png")}});
  Piste& principale = projet.principale();
  principale.muette = true;
  // 0.1 + 0.2 is the double 0.30000000000000004, not 0.3, so the writer must give all seventeen
  // digits for the length to come back exactly.
  Element video = FabriqueClip(QStringLiteral("e1"))
                      .de(QStringLiteral("/v/a.mp4"), {.duree = 123456.789,
                                                       .largeur = 1920,
                                                       .hauteur = 1080,
                                                       .cadence = 29.97002997,
                                                       .son = true})
                      .nomme(QStringLiteral("a.mp4"))
                      .sur(0, 0.1 + 0.2)
                      .depuis(1e-7);
  // Values here have to stay within the limits that reading applies, or the round trip could not
  // be an identity: a third is above the lowest vitesse of 0.25, whereas 0.2 would come back as
  // 0.25.
  video.vitesse = 1.0 / 3;
  video.volume = 1.5;
  video.muet = true;
  video.boucle = true;
  video.fonduEntree = 0.25;
  video.fonduSortie = 2;
  video.cx = -0.125;
  video.cy = 1.75;
  video.echelle = 2.5;
  video.rotation = -33.3;
  video.opacite = 0.4;
  video.quartTours = 3;
  video.miroirH = true;
  video.miroirV = true;
  video.audioDetache = true;
  video.animEntree = AnimationCalque::rebond;
  video.animSortie = AnimationCalque::machine;
  video.transition = TypeTransition::glissement;
  video.dureeTransition = 1.25;
  video.metadonnees = QStringLiteral("/v/a.orvane.json");
  video.sourceOriginale = QStringLiteral("/v/a-orig.mp4");
  video.effetsClic = true;
  video.suivreSouris = true;
  // poser takes the clip by value and moves that copy into the track, so the local one stays
  // intact.
  poser(principale, video);
  auto superposition = std::make_unique<Piste>(QStringLiteral("p2"), TypePiste::superposition);
  superposition->masquee = true;
  superposition->verrouillee = true;
  Element texte = FabriqueClip(QStringLiteral("e2"), TypeElement::texte).nomme(QStringLiteral("Titre")).sur(3.5, 4);
  StyleTexte style;
  // U+2028 is a line separator that JSON allows unescaped inside a text; the writer is expected to
  // leave it as it is, unlike the newline before it.
  style.texte = QStringLiteral("Ligne 1\nLigne « 2 » \u2028");
  style.police = QStringLiteral("DejaVu Sans");
  style.taille = 0.123;
  // The top bit is set, so this colour would turn negative in a signed 32-bit number; it must be
  // written as 2164195328.
  style.couleur = 0x80FF0000;
  style.gras = true;
  style.italique = true;
  style.alignement = AlignementTexte::droite;
  style.contour = 0.05;
  // Zero is a real value here and not the default, so it must not be taken for a missing colour.
  style.couleurContour = 0;
  style.ombre = true;
  style.fond = true;
  style.couleurFond = 0x11223344;
  texte.texte = style;
  poser(*superposition, texte);
  // Put before the main track, giving the order p2, principale, p3. Tests that call principale()
  // on this project thus depend on it finding the main track at index 1, not taking the first one.
  projet.pistes.insert(projet.pistes.begin(), std::move(superposition));
  projet.pistes.push_back(std::make_unique<Piste>(QStringLiteral("p3"), TypePiste::audio));
  return projet;
}

// Equal texts alone would miss a field the writer leaves out, since both texts would lack it. The
// fields of the project read back are therefore compared with the original as well.
TEST(FormeJson, WriteThenReadIsTheIdentity) {
  const Projet projet = projetComplet();
  const QByteArray texte = projet.texteJson();
  const Projet relu = Projet::depuisTexteJson(texte);
  EXPECT_EQ(relu.texteJson(), texte);
  EXPECT_EQ(relu.id, projet.id);
  EXPECT_EQ(relu.nom, projet.nom);
  EXPECT_EQ(relu.format, projet.format);
  EXPECT_EQ(relu.couleurFond, projet.couleurFond);
  EXPECT_EQ(relu.medias, projet.medias);
  EXPECT_EQ(relu.creeLe, projet.creeLe);
  EXPECT_EQ(relu.modifieLe, projet.modifieLe);
  // Ends the test on a mismatch, because the loop uses one index for both lists; the clip lists
  // get the same check.
  ASSERT_EQ(relu.pistes.size(), projet.pistes.size());
  for (std::size_t i = 0; i < projet.pistes.size(); ++i) {
    const Piste& a = *projet.pistes[i];
    const Piste& b = *relu.pistes[i];
    // The track's own fields are compared as one tuple. Its clips are left to the loop below,
    // which compares the objects and not the pointers that hold them.
    EXPECT_EQ(std::tie(a.id, a.type, a.muette, a.masquee, a.verrouillee),
              std::tie(b.id, b.type, b.muette, b.masquee, b.verrouillee));
    ASSERT_EQ(a.elements.size(), b.elements.size());
    for (std::size_t j = 0; j < a.elements.size(); ++j) EXPECT_EQ(*a.elements[j], *b.elements[j]) << a.elements[j]->id.toStdString();
  }
}

// Works on the raw text because parsing it with Qt would sort the keys and hide their order. The
// start, one whole track and the end are pinned, so adding or moving a key means changing these
// literals.
TEST(FormeJson, KeysInTheirOrderAndCompact) {
  Projet projet = projetComplet();
  const QByteArray texte = projet.texteJson();
  // The project name and the text clip both contain a newline, so this also shows that newlines
  // inside texts are written as escapes.
  EXPECT_FALSE(texte.contains('\n'));
  EXPECT_TRUE(texte.startsWith(
      R"({"version":1,"id":"m1","nom":"Démo \"été\" \\ \n\t\u0001 😀","format":"portrait","couleurFond":4279246896,)"
      R"("creeLe":"2026-12-15T18:04:05.123456","modifieLe":"2026-12-15T18:04:05.123457","pistes":[)"))
      << texte.left(300).toStdString();
  // The track p2 in full, including the fields left at their defaults and the nulls, which are
  // written and not skipped. The separator U+2028 stands in an ordinary literal between the raw
  // ones, since escapes are not expanded in a raw string.
  EXPECT_TRUE(texte.contains(
      R"({"id":"p2","type":"superposition","muette":false,"masquee":true,"verrouillee":true,"elements":[)"
      R"({"id":"e2","type":"texte","source":null,"nom":"Titre","debut":3.5,"duree":4,"entree":0,"dureeSource":0,)"
      R"("vitesse":1,"volume":1,"muet":false,"boucle":false,"fonduEntree":0,"fonduSortie":0,"cx":0.5,"cy":0.5,)"
      R"("echelle":1,"rotation":0,"opacite":1,"quartTours":0,"miroirH":false,"miroirV":false,"audioDetache":false,)"
      R"("sourceAAudio":false,"largeurSource":0,"hauteurSource":0,"cadenceSource":0,)"
      R"("texte":{"texte":"Ligne 1\nLigne « 2 » )"
      "\u2028"
      R"(","police":"DejaVu Sans","taille":0.123,"couleur":2164195328,"gras":true,"italique":true,)"
      R"("alignement":"droite","contour":0.05,"couleurContour":0,"ombre":true,"fond":true,"couleurFond":287454020},)"
      R"("animEntree":"aucune","animSortie":"aucune","transition":"aucune","dureeTransition":0.5,)"
      R"("metadonnees":null,"sourceOriginale":null,"effetsClic":false,"suivreSouris":false}]})"))
      << texte.toStdString();
  // Slashes and accented letters are expected as they are, not as escapes, and medias is the last
  // key.
  EXPECT_TRUE(texte.endsWith(R"("medias":["/v/a.mp4","/v/b é.png"]})"));
}

// Tracks and clips are held by pointer, so a shallow copy would give an equal text yet share its
// clips. Changing a clip of the copy and looking at the original is what tells the two apart.
TEST(FormeJson, CopiesShareNothingAndKeepTheirIds) {
  const Projet projet = projetComplet();
  Projet copie = projet.copie();
  EXPECT_EQ(copie.texteJson(), projet.texteJson());
  copie.principale().elements[0]->duree = 9;
  EXPECT_NE(projet.principale().elements[0]->duree, 9);

  const Element& video = *projet.principale().elements[0];
  const Element autre = video.copie(QStringLiteral("e9"));
  EXPECT_EQ(autre.id, "e9");
  // A plain copy with the identifier replaced is the reference, so the comparison fails if copie
  // changes or drops any other field that equality looks at.
  Element attendu = video;
  attendu.id = QStringLiteral("e9");
  EXPECT_EQ(autre, attendu);
  EXPECT_EQ(projet.element("e2")->texte->copie(), *projet.element("e2")->texte);
}

// Fields set in memory are not held to the limits that reading applies, but copie applies them: a
// vitesse of 0 rises to 0.25 and six quarter turns become 2. NaN has no nearest limit, so the
// length goes to its default 1 and not to the minimum 0.1.
TEST(FormeJson, CopyFollowsTheReadRules) {
  Element e;
  e.id = QStringLiteral("e1");
  e.vitesse = 0;
  e.duree = std::nan("");
  e.quartTours = 6;
  const Element copie = e.copie(QStringLiteral("e2"));
  EXPECT_EQ(copie.vitesse, 0.25);
  EXPECT_EQ(copie.duree, 1);
  EXPECT_EQ(copie.quartTours, 2);
}

struct CasDate {
  const char* texte;
  int microsecondes;  // within the second; -1: not a date
};

// Three decimals are written when the microseconds make whole milliseconds, six otherwise: 123000
// gives .123, and 1 gives .000001. A full second still gets .000. Each text is also read back to
// the same instant, so neither form loses anything.
TEST(Dates, MicrosecondsAreWrittenOnlyWhenSet) {
  const auto base = HeureLocale(local_days(year(2026) / 1 / 2) + hours(3) + minutes(4) + seconds(5));
  for (const CasDate& c : {CasDate{"2026-01-02T03:04:05.000", 0}, CasDate{"2026-01-02T03:04:05.123", 123000},
                           CasDate{"2026-01-02T03:04:05.123456", 123456}, CasDate{"2026-01-02T03:04:05.000001", 1}}) {
    const HeureLocale heure = base + microseconds(c.microsecondes);
    EXPECT_EQ(texteIso(heure), QString::fromLatin1(c.texte));
    EXPECT_EQ(lireIso(QString::fromLatin1(c.texte)), heure) << c.texte;
  }
}

TEST(Dates, IsoFormsThatRead) {
  const auto minuit = HeureLocale(local_days(year(2026) / 1 / 2));
  EXPECT_EQ(lireIso("2026-01-02"), minuit);
  EXPECT_EQ(lireIso("2026-01-02T03:04"), minuit + hours(3) + minutes(4));
  EXPECT_EQ(lireIso("20260102T030405"), minuit + hours(3) + minutes(4) + seconds(5));
  // Digits past the sixth are cut, not rounded: .1234569 gives 123456 microseconds, where rounding
  // would give 123457.
  EXPECT_EQ(lireIso("2026-01-02T03:04:05.1234569"), minuit + hours(3) + minutes(4) + seconds(5) + microseconds(123456));
  // Right shape is not enough: month 13, 29 February in the common year 2026 and hour 24 are
  // refused, and so is a letter after the decimals.
  for (const char* faux : {"", "demain", "2026-13-01", "2026-02-29", "2026-01-02T24:00", "2026-01-02T03:04:05.1x"})
    EXPECT_FALSE(lireIso(faux).has_value()) << faux;
  // With a zone, the same instant in local time.
  const QDateTime utc(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC);
  // The expected time goes through Qt's own conversion, so the test holds whatever time zone the
  // machine is in.
  const QDateTime local = utc.toLocalTime();
  // The minutes come from the local time too, as some zones are not whole hours from UTC. The 250
  // microseconds are added by hand because QTime stops at milliseconds.
  const auto attendu = HeureLocale(local_days(year(local.date().year()) / local.date().month() / local.date().day()) +
                                   hours(local.time().hour()) + minutes(local.time().minute()) + microseconds(250));
  EXPECT_EQ(lireIso("2026-07-01T12:00:00.000250Z"), attendu);
  // 14:30 at two and a half hours ahead of UTC is 12:00 UTC, the same instant as the line above.
  EXPECT_EQ(lireIso("2026-07-01T14:30:00.000250+02:30"), attendu);
  // QDateTime holds milliseconds, so the 250 microseconds disappear and the result equals local
  // exactly.
  EXPECT_EQ(enDateTime(*lireIso("2026-07-01T12:00:00.000250Z")), local);
}

// A tight loop can ask for several identifiers within one tick of the clock, so the time alone
// could not keep them apart. Repeats would collapse in the set and leave it with fewer than 2000
// entries.
TEST(Identifiants, DifferByTheirCounterWithinOneMicrosecond) {
  QSet<QString> vus;
  const QRegularExpression forme(QStringLiteral("^e[0-9a-z]+$"));
  for (int i = 0; i < 2000; ++i) {
    const QString id = nouvelId();
    EXPECT_TRUE(forme.match(id).hasMatch()) << id.toStdString();
    vus.insert(id);
  }
  EXPECT_EQ(vus.size(), 2000);
  // The prefix can be chosen; without an argument it is the e that the pattern above requires.
  EXPECT_TRUE(nouvelId(QStringLiteral("m")).startsWith(u'm'));
}

TEST(Element, OrientedSizeFreeLengthAndSound) {
  Element e;
  e.largeurSource = 1920;
  e.hauteurSource = 1080;
  // An odd number of quarter turns swaps width and height, an even one leaves them: 1920 by 1080
  // becomes 1080 by 1920 after one turn or three.
  for (const auto& [tours, taille] : {std::pair{0, QSize(1920, 1080)}, std::pair{1, QSize(1080, 1920)},
                                      std::pair{2, QSize(1920, 1080)}, std::pair{3, QSize(1080, 1920)}}) {
    e.quartTours = tours;
    EXPECT_EQ(e.tailleOrientee(), taille) << tours;
  }

  // A clip's length is free when it loops, when the source length is 0 and so not known, or when
  // it is an image or a text, even with a source length set. A video or audio clip of known length
  // that does not loop is bound by its source.
  struct CasLibre {
    TypeElement type;
    bool boucle;
    double dureeSource;
    bool libre;
  };
  for (const CasLibre& c : {CasLibre{TypeElement::video, true, 12, true}, CasLibre{TypeElement::video, false, 0, true},
                            CasLibre{TypeElement::image, false, 12, true}, CasLibre{TypeElement::texte, false, 12, true},
                            CasLibre{TypeElement::video, false, 12, false}, CasLibre{TypeElement::audio, false, 3, false}}) {
    Element x;
    x.type = c.type;
    x.boucle = c.boucle;
    x.dureeSource = c.dureeSource;
    EXPECT_EQ(x.dureeLibre(), c.libre) << nomDe(c.type) << c.boucle << c.dureeSource;
  }

  // Each silent case differs from the audible "video" or "audio" case in one field, so a failure
  // points at the rule that broke. An audio clip sounds even with sourceAAudio false, while a
  // video needs that flag and an image stays silent with it.
  struct CasSon {
    const char* nom;
    TypeElement type;
    bool detache;
    double volume;
    bool aAudio;
    bool muet;
    bool actif;
  };
  for (const CasSon& c : {CasSon{"detached", TypeElement::video, true, 1, true, false, false},
                          CasSon{"silent", TypeElement::video, false, 0, true, false, false},
                          CasSon{"no_stream", TypeElement::video, false, 1, false, false, false},
                          CasSon{"video", TypeElement::video, false, 1, true, false, true},
                          CasSon{"audio", TypeElement::audio, false, 0.4, false, false, true},
                          CasSon{"muted", TypeElement::audio, false, 0.4, false, true, false},
                          CasSon{"image", TypeElement::image, false, 1, true, false, false}}) {
    Element x;
    x.type = c.type;
    x.audioDetache = c.detache;
    x.volume = c.volume;
    x.sourceAAudio = c.aAudio;
    x.muet = c.muet;
    EXPECT_EQ(x.sonActif(), c.actif) << c.nom;
  }
}

TEST(Projet, LookupsAndDuration) {
  // A project built from an identifier alone already has its main track, so principale() can be
  // used at once, and its duration is 0.
  Projet vide(QStringLiteral("m"));
  EXPECT_EQ(vide.duree(), 0);
  EXPECT_EQ(vide.pistes.size(), 1u);
  EXPECT_EQ(vide.principale().id, "principale");

  const Projet projet = projetComplet();
  // The duration is the latest end over the tracks, not a sum and not the end of the main track:
  // the text clip ends at 3.5 + 4 = 7.5, the video at about 0.3.
  EXPECT_DOUBLE_EQ(projet.duree(), 7.5);
  EXPECT_EQ(projet.pisteDe("e2")->id, "p2");
  EXPECT_EQ(projet.element("e1")->nom, "a.mp4");
  EXPECT_EQ(projet.piste("p3")->type, TypePiste::audio);
  // An unknown identifier gives a null pointer and does not throw, so callers have to test the
  // result before using it.
  EXPECT_EQ(projet.element("zz"), nullptr);
  EXPECT_EQ(projet.pisteDe("zz"), nullptr);
  EXPECT_EQ(projet.piste("zz"), nullptr);
  std::vector<QString> ordre;
  for (const Element* e : projet.tousLesElements()) ordre.push_back(e->id);
  // Clips come in track order, and the overlay p2 stands before the main track, so e2 precedes e1.
  EXPECT_EQ(ordre, (std::vector<QString>{"e2", "e1"}));
}

// nomDe gives the name used in the JSON, etiquette the accented label for display. The two are not
// interchangeable: a file holding the label "9:16" as its format is read as original.
TEST(Enumerations, NamesLabelsAndRatios) {
  // Pins the number of animations, so adding one means updating this line.
  EXPECT_EQ(valeursDe<AnimationCalque>().size(), 10u);
  EXPECT_EQ(nomDe(AnimationCalque::zoomArriere), "zoomArriere");
  EXPECT_EQ(etiquette(AnimationCalque::machine), QStringLiteral("Machine à écrire"));
  EXPECT_EQ(etiquette(TypeTransition::enchaine), QStringLiteral("Fondu enchaîné"));
  EXPECT_EQ(etiquette(FormatProjet::portrait), QStringLiteral("4:5"));
  EXPECT_EQ(rapportLargeur(FormatProjet::vertical), 9);
  EXPECT_EQ(rapportHauteur(FormatProjet::vertical), 16);
  // The original format has no fixed ratio and answers 0, so a caller must rule it out before
  // dividing by a side.
  EXPECT_EQ(rapportLargeur(FormatProjet::original), 0);
  EXPECT_EQ(valeurNommee<TypePiste>("audio"), TypePiste::audio);
  // Names match by exact case, and an unknown one gives no value, leaving the choice of a default
  // to the caller.
  EXPECT_FALSE(valeurNommee<TypePiste>("Audio").has_value());
}

}  // namespace

namespace {

// Numbers go through short cuts on both sides; each must give what the general conversion gives.
TEST(FormeJson, NumbersAreWrittenShortestAndReadBackExactly) {
  // The values sit where a short cut could go wrong: negative zero, few decimals, both sides of
  // 100000, sums and fractions that need all their digits, and the smallest and largest doubles.
  for (const double x : {0.0, -0.0, 1.0, -1.0, 0.5, 0.1, 0.07, 2.25, -3.125, 0.001, 0.999, 99999.999, 99999.0, 100000.0,
                         120000.0, 123456.789, 1e-7, 1e21, 0.1 + 0.2, 1.0 / 3, 29.97002997, 4294967295.0, -12.5e-3,
                         31.733333, 5e-324, 1.7976931348623157e308}) {
    EcrivainJson ecrivain;
    // The number is written in a list of one, which gives the document a list as its root; it is
    // then fetched back as item 0.
    ecrivain.debutListe();
    ecrivain.nombre(x);
    ecrivain.finListe();
    const QByteArray texte = ecrivain.texteFinal();
    // Room enough: the shortest form of a double takes at most 24 characters, as in
    // -1.7976931348623157e+308.
    char attendu[40];
    // to_chars without a format gives the shortest text that reads back to the same double. It
    // adds no terminating zero, so the length has to come from the returned pointer.
    const auto fin = std::to_chars(attendu, attendu + sizeof attendu, x).ptr;
    EXPECT_EQ(texte, "[" + QByteArray(attendu, fin - attendu) + "]") << x;
    const DocumentJson document(texte);
    const double relu = document.racine().elements().at(0).nombre();
    // Compares bits, because -0.0 == 0.0 holds and a lost sign would otherwise pass.
    EXPECT_EQ(std::memcmp(&relu, &x, sizeof x), 0) << texte.toStdString();
  }
  // These forms come from other writers and strtod is the reference for them. 12345678901234567
  // lies above 2^53 and has no exact double, so it must round to 12345678901234568, and the tiny
  // tail of 1.000000000000000000001 must vanish.
  for (const char* litteral : {"0.1", "123.456", "-0.0", "1e5", "12345678901234567", "0.30000000000000004",
                               "123456789012345.6", "1.000000000000000000001", "-99.25", "7E-3"}) {
    const DocumentJson document(QByteArray("[") + litteral + "]");
    EXPECT_EQ(document.racine().elements().at(0).nombre(), std::strtod(litteral, nullptr)) << litteral;
  }
}

// A clip map as a hand-edited or foreign file may hold it: keys out of order, spaced, escaped or
// written twice, where the first value counts.
TEST(FormeJson, KeysAreFoundInAnyOrderAndTheFirstOfTwoCounts) {
  // The map to read, then the type, length and name expected from it.
  struct Cas {
    const char* carte;
    const char* type;
    double duree;
    const char* nom;
  };
  for (const Cas& c : {
           Cas{R"({"type":"audio","duree":2,"nom":"a"})", "audio", 2, "a"},
           Cas{R"({"nom":"a","duree":2,"type":"audio"})", "audio", 2, "a"},
           Cas{R"( { "duree" : 2 ,"type":	"audio" ,
                   "nom" :"a" } )", "audio", 2, "a"},
           Cas{R"({"d\u0075ree":2,"t\u0079pe":"audio","nom":"a"})", "audio", 2, "a"},
           Cas{R"({"type":"audio","type":"texte","duree":2,"duree":3})", "audio", 2, ""},
           Cas{R"({"type":"audio","id":"x","type":"texte","nom":"a","duree":2,"nom":"b"})", "audio", 2, "a"},
           Cas{R"({"duree":2,"id":"x","duree":3,"type":"audio","type":"texte"})", "audio", 2, ""},
           Cas{R"({"nom":"a","autre":{"duree":5,"type":"texte"},"duree":2})", "video", 2, "a"},
       }) {
    const DocumentJson document{QByteArray(c.carte)};
    const Element e = Element::fromJson(document.racine());
    EXPECT_EQ(nomDe(e.type), std::string_view(c.type)) << c.carte;
    EXPECT_EQ(e.duree, c.duree) << c.carte;
    EXPECT_EQ(e.nom, QString::fromUtf8(c.nom)) << c.carte;
  }
}

TEST(FormeJson, TextsOfEveryLengthSurviveTheFastScan) {
  // Quotes, backslashes and control characters at every place of a sixteen-byte block.
  for (int longueur = 0; longueur < 40; ++longueur) {
    // The characters take one, two or three bytes in UTF-8, which shifts what follows against the
    // blocks. 0xD83D is half of a surrogate pair with no valid UTF-8 form, and still has to come
    // back unchanged; U+FFFD, the usual replacement character, must do so as well.
    for (const char16_t special : {u'"', u'\\', u'\n', u'\x1f', u'é', u'\x7f', u'\xd83d', u'\xfffd', u'中'}) {
      // Three shares no factor with sixteen, so the special character meets new offsets in each
      // following block: 0, 3, up to 15, then 18, which is offset 2 of the second one.
      for (int place = 0; place < longueur; place += 3) {
        QString texte(longueur, u'a');
        texte[place] = QChar(special);
        Element e;
        e.nom = texte;
        EcrivainJson ecrivain;
        e.toJson(ecrivain);
        const DocumentJson document(ecrivain.texteFinal());
        // The text goes through a whole clip, so the scan is tested on both sides and with the
        // other fields written around it.
        EXPECT_EQ(Element::fromJson(document.racine()).nom, texte) << longueur << " " << place;
      }
    }
  }
}

}  // namespace
