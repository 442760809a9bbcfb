/*
 * Runs the project store against a real temporary folder and checks what is listed, what loads,
 * what a save leaves on disk and what is refused. The fixture gives each test its own folder and
 * store and turns the store's coroutines into blocking calls, so a test reads as a plain sequence
 * of saves, loads and listings. Files that a save would not produce are written directly beside
 * the store's own. An exception thrown inside a task is carried out of the coroutine as a value
 * and rethrown, so the usual exception checks see it.
 */
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <app/editeur/modele/edition.h>
#include <app/editeur/modele/fichiers_projets.h>
#include <app/editeur/modele/resume_projet.h>
#include <app/editeur/modele/stockage_projets.h>

#include <QBuffer>
#include <QFileInfo>

namespace {

// The folder must already exist, since QFile creates none. A failed ASSERT only leaves this
// helper: the test is marked as failed but goes on.
void ecrire(const QString& chemin, const QByteArray& contenu) {
  QFile fichier(chemin);
  ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
  fichier.write(contenu);
}

// A file that cannot be opened reads as empty, so comparing the result with non-empty content also
// proves that the file is there.
QByteArray lire(const QString& chemin) {
  QFile fichier(chemin);
  return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}

Projet projetNomme(const char* id, const char* nom) {
  return Projet(QString::fromLatin1(id), QString::fromUtf8(nom));
}

// Keeps the order of the listing, which several tests compare exactly.
QStringList idsDe(const QList<ResumeProjet>& resumes) {
  QStringList ids;
  for (const ResumeProjet& r : resumes) ids << r.id;
  return ids;
}

// QCoro::waitFor never returns from a task that threw: the failure is caught inside and thrown
// again here.
struct Issue {
  // Null when the task ended normally.
  std::exception_ptr erreur;
};

// Takes the task by value so that it lives in this coroutine's frame until it has finished,
// whatever the caller does with its own.
QCoro::Task<Issue> capturer(QCoro::Task<void> tache) {
  try {
    co_await std::move(tache);
  } catch (...) {
    co_return Issue{std::current_exception()};
  }
  co_return Issue{};
}

// Blocks until the task is done. The wait itself sees no exception, because capturer has already
// turned it into an Issue; the rethrow happens here, on the test's own stack.
void attendre(QCoro::Task<void> tache) {
  if (const Issue issue = QCoro::waitFor(capturer(std::move(tache))); issue.erreur)
    std::rethrow_exception(issue.erreur);
}

class Stockage : public testing::Test {
 protected:
  // These three members depend on their order: the folder path is built from racine, and the store
  // from dossier. The projets folder itself is not created here, so a test that writes into it by
  // hand must first save a project or make the folder.
  QTemporaryDir racine;
  QString dossier = racine.path() + QStringLiteral("/projets");
  StockageProjets stockage{dossier};

  // Takes a reference because tests go on to compare the same object, its modifieLe included, with
  // what was stored.
  void enregistrer(Projet& projet) { attendre(stockage.enregistrer(projet)); }
  // Drops the list of unreadable files; tests that need it ask the store directly.
  QList<ResumeProjet> recents() { return QCoro::waitFor(stockage.recents()).resumes; }
  std::optional<Projet> charger(const QString& id) { return QCoro::waitFor(stockage.charger(id)); }
};

TEST_F(Stockage, ListsOnlyReadableProjectFilesUnderTheirOwnName) {
  Projet a = projetNomme("a", "Premier");
  enregistrer(a);
  struct Fichier {
    const char* nom;
    QByteArray contenu;
  };
  // Three kinds of file that must not be listed. c.json.tmp, notes.txt and i.JSON lack the exact
  // .json ending and are passed over in silence. d.json holds a project whose inner id is x, and
  // "f g.json" agrees with its id but the id contains a space; both are reported as unreadable.
  // The others end in .json but do not hold a well-formed project.
  for (const Fichier& f : {Fichier{"b.json", "null"}, Fichier{"c.json.tmp", a.texteJson()},
                           Fichier{"notes.txt", "notes"}, Fichier{"d.json", projetNomme("x", "Autre").texteJson()},
                           Fichier{"e.json", "[1,2]"}, Fichier{"f g.json", projetNomme("f g", "Espace").texteJson()},
                           Fichier{"h.json", "{\"id\":\"h\",\"pistes\":7}"}, Fichier{"i.JSON", projetNomme("i", "I").texteJson()}})
    ecrire(dossier + u'/' + QString::fromLatin1(f.nom), f.contenu);
  // A folder with a fitting name is neither listed nor reported as unreadable.
  ASSERT_TRUE(QDir(dossier).mkdir(QStringLiteral("j.json")));

  const ProjetsRecents tout = QCoro::waitFor(stockage.recents());
  EXPECT_EQ(tout.illisibles, (QStringList{"b.json", "d.json", "e.json", "f g.json", "h.json"}));
  const QList<ResumeProjet>& liste = tout.resumes;
  EXPECT_EQ(idsDe(liste), QStringList{"a"});
  ASSERT_EQ(liste.size(), 1);
  EXPECT_EQ(liste[0].nom, "Premier");
  EXPECT_EQ(liste[0].modifieLe, a.modifieLe);
  // No x.json exists, although d.json claims that id; d has a file, but the id inside it
  // disagrees. Neither way leads to the project.
  EXPECT_FALSE(charger("x"));
  EXPECT_FALSE(charger("d"));
  EXPECT_FALSE(charger("e"));
  EXPECT_FALSE(charger("b"));
  EXPECT_FALSE(charger("inconnu"));
  // Fatal on failure, because the next line dereferences the optional.
  ASSERT_TRUE(charger("a"));
  EXPECT_EQ(charger("a")->texteJson(), a.texteJson());
}

// The home lists a file exactly when it would open, with what the loaded project says, though the
// listing reads it another way.
TEST_F(Stockage, AFileIsListedExactlyWhenItLoads) {
  // The id p0 is a placeholder too: the loop below replaces it with the id of the file being
  // written.
  Projet modele = projetNomme("p0", "Modèle");
  Element clip;
  clip.id = QStringLiteral("e1");
  clip.source = QStringLiteral("/v/a.mp4");
  clip.debut = 0;
  clip.duree = 2.5;
  insererPrincipale(modele, {clip});
  const QByteArray bon = modele.texteJson();
  const QByteArray piste = R"({"id":"t","type":"principale","elements":[{"source":"/v/a.mp4","debut":1,"duree":2}]})";
  // A comma follows the id, so reste must hold at least one key; the case without tracks is
  // therefore written out in full.
  const auto projet = [](const QByteArray& reste) { return "{\"id\":\"@\"," + reste + "}"; };
  struct Cas {
    const char* quoi;
    QByteArray texte;  // "@" stands for the file's own id
    bool lisible;
  };
  // Each verdict binds both readers, the full load and the listing. Absent tracks are accepted
  // while null ones are refused. For nesting, the outer object counts as one level: with 63 lists
  // inside it the depth is 64 and passes, with 64 lists it is 65 and fails.
  const Cas cas[] = {
      {"whole", bon, true},
      {"cut in half", bon.left(bon.size() / 2), false},
      {"cut before its last brace", bon.chopped(1), false},
      {"empty", "", false},
      {"white space only", "  \n", false},
      {"not JSON", "bonjour", false},
      {"a list", "[1,2]", false},
      {"tracks not a list", projet(R"("pistes":7)"), false},
      {"a track not an object", projet(R"("pistes":[1])"), false},
      {"clips not a list", projet(R"("pistes":[{"type":"principale","elements":"x"}])"), false},
      {"a clip not an object", projet(R"("pistes":[{"elements":[3]}])"), false},
      {"a source that is a number", projet(R"("pistes":[{"elements":[{"source":5}]}])"), false},
      {"a sidecar that is true", projet(R"("pistes":[{"elements":[{"metadonnees":true}]}])"), false},
      {"an original that is an object", projet(R"("pistes":[{"elements":[{"sourceOriginale":{}}]}])"), false},
      {"media not a list", projet(R"("medias":"x")"), false},
      {"text after the object", bon + " x", false},
      {"a number with a leading zero", projet(R"("volume":01)"), false},
      {"a bad escape", projet(R"("nom":"a\x")"), false},
      {"a line feed inside a text", projet("\"nom\":\"a\nb\""), false},
      {"nested too deep", projet(R"("x":)" + QByteArray(64, '[') + QByteArray(64, ']')), false},
      {"nested as deep as allowed", projet(R"("x":)" + QByteArray(63, '[') + QByteArray(63, ']')), true},
      {"another inner id", R"({"id":"autre"})", false},
      {"tracks null", projet(R"("pistes":null)"), false},
      {"clips null", projet(R"("pistes":[{"type":"principale","elements":null}])"), false},
      {"media null", projet(R"("medias":null)"), false},
      {"no tracks", R"({"id":"@","nom":"Vide"})", true},
      {"spaced out", "\n { \"id\" : \"@\" , \"nom\" : { \"a\" : [ 1 , 2 ] } ,\t\"pistes\" : [ " + piste + " ] } \r\n", true},
      {"escaped keys and texts", projet(R"("n\u006fm":"\u00c9t\u00e9","pistes":[{"typ\u0065":"principale","elements":[{"s\u006furce":"/v/\"b\".mp4"}]}])"), true},
      {"a name that is a number", projet(R"("nom":1.50)"), true},
      {"a key written twice keeps its first value", projet(R"("nom":"Un","nom":"Deux","pistes":[)" + piste + R"(],"pistes":7)"), true},
      {"the main track after an overlay", projet(R"("pistes":[{"type":"superposition","elements":[{"source":"/v/dessus.mp4","debut":0,"duree":9}]},)" + piste + "]"), true},
      {"the first of two main tracks", projet(R"("pistes":[)" + piste + R"(,{"type":"principale","elements":[{"source":"/v/z.mp4"}]}])"), true},
      {"times out of range or of the wrong kind", projet(R"("pistes":[{"type":"principale","elements":[{"debut":-5,"duree":0},{"debut":"3","duree":1e9},{"debut":1,"duree":true}]}])"), true},
      {"a clip without a source first", projet(R"("pistes":[{"type":"principale","elements":[{"type":"texte","source":null},{"source":"/v/c.mp4"}]}])"), true},
  };
  // Nothing is saved through the store in this test, so the folder has to be made by hand.
  ASSERT_TRUE(QDir().mkpath(dossier));
  int i = 0;
  for (const Cas& c : cas) {
    // Every case gets its own file and the files pile up, which is why the checks look for one id
    // instead of comparing whole lists.
    const QString id = QStringLiteral("p%1").arg(i++);
    QByteArray texte = c.texte;
    // The quotes are part of the match, so only a complete string is replaced. The fourth case,
    // for example, belongs in p3.json, and an "@" in it would become "p3". The case with another
    // inner id contains neither placeholder and keeps its mismatch.
    texte.replace("\"@\"", "\"" + id.toUtf8() + "\"").replace("\"p0\"", "\"" + id.toUtf8() + "\"");
    ecrire(dossier + u'/' + id + QStringLiteral(".json"), texte);
    const std::optional<Projet> charge = charger(id);
    EXPECT_EQ(charge.has_value(), c.lisible) << c.quoi;
    const ProjetsRecents liste = QCoro::waitFor(stockage.recents());
    const auto resume = std::find_if(liste.resumes.begin(), liste.resumes.end(), [&](const ResumeProjet& r) { return r.id == id; });
    EXPECT_EQ(resume != liste.resumes.end(), c.lisible) << c.quoi;
    // A file must be on exactly one side: summarised when it loads, reported as unreadable when it
    // does not.
    EXPECT_EQ(liste.illisibles.contains(id + QStringLiteral(".json")), !c.lisible) << c.quoi;
    // The fields can be compared only when both readers accepted the file; going on otherwise
    // would dereference an empty optional or the end iterator.
    if (!charge || resume == liste.resumes.end()) continue;
    EXPECT_EQ(resume->nom, charge->nom) << c.quoi;
    EXPECT_EQ(resume->duree, charge->duree()) << c.quoi;
    // Works out the expected source from the loaded project: the first clip of the main track that
    // has one. In the last case the text clip's source is null, so the answer is /v/c.mp4 from the
    // second clip.
    std::optional<QString> source;
    for (const auto& element : charge->principale().elements)
      if (element->source) {
        source = element->source;
        break;
      }
    EXPECT_EQ(resume->source, source) << c.quoi;
    // Without the key there is no stored time on which the two readers could agree.
    if (texte.contains("modifieLe")) {
      EXPECT_EQ(resume->modifieLe, charge->modifieLe) << c.quoi;
    }
  }
}

// A file of many clips is listed through a window of fixed size: the listing of the fault held the
// whole text and every clip at once.
TEST_F(Stockage, AProjectOfManyClipsIsListedThroughAWindow) {
  Projet grand = projetNomme("grand", "Grand");
  // Becomes the track at index 1, beside the one the project starts with, so that the loop can
  // alternate between the two.
  grand.pistes.push_back(std::make_unique<Piste>(QStringLiteral("dessus"), TypePiste::superposition));
  for (int i = 0; i < 40000; ++i) {
    auto clip = std::make_unique<Element>();
    clip->id = QStringLiteral("e%1").arg(i);
    clip->source = QStringLiteral("/videos/prise-%1.mp4").arg(i);
    // Clips follow each other every 2 units across both tracks. The last, number 39999, starts at
    // 79998 and ends at 80000, the duration expected below; it lies on the overlay, so the
    // duration has to take in both tracks.
    clip->debut = i * 2.0;
    clip->duree = 2;
    grand.pistes[std::size_t(i % 2)]->elements.push_back(std::move(clip));
  }
  const QByteArray texte = grand.texteJson();
  // The bounds below mean something only if the text is far larger than they are.
  ASSERT_GT(texte.size(), 20 * 1024 * 1024);
  // The file as a device that notes the largest read asked of it.
  struct Fichier : QBuffer {
    qint64 plusGrandeLecture = 0;
    qint64 readData(char* octets, qint64 taille) override {
      plusGrandeLecture = std::max(plusGrandeLecture, taille);
      return QBuffer::readData(octets, taille);
    }
  } fichier;
  fichier.setData(texte);
  // Unbuffered lets the reader's own requests reach readData; otherwise QIODevice's internal
  // buffer would decide the sizes noted there.
  ASSERT_TRUE(fichier.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
  std::size_t retenu = 0;
  const ResumeProjet resume = lireResume(fichier, &retenu);
  EXPECT_LE(fichier.plusGrandeLecture, 64 * 1024);
  // The reader reports through the pointer how much it held; 128 KiB is a tiny share of a text
  // above 20 MiB.
  EXPECT_LE(retenu, std::size_t(128 * 1024));
  EXPECT_EQ(resume.id, "grand");
  EXPECT_EQ(resume.duree, 80000);
  EXPECT_EQ(resume.source, "/videos/prise-0.mp4");
  EXPECT_EQ(resume.modifieLe, grand.modifieLe);
}

// A file above the store's limit is neither listed nor loaded, nor changed.
TEST_F(Stockage, AFileAboveTheLimitIsRefusedUnread) {
  Projet petit = projetNomme("petit", "Petit");
  enregistrer(petit);
  const QString chemin = dossier + QStringLiteral("/enorme.json");
  {
    // The inner scope closes the file before its size and time are read and before the store looks
    // at it.
    QFile fichier(chemin);
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    fichier.write(R"({"id":"enorme","nom":")");
    // One byte over, the smallest size that must be refused.
    ASSERT_TRUE(fichier.resize(StockageProjets::kTailleMax + 1));  // sparse: no disk is filled
  }
  const QDateTime modifie = QFileInfo(chemin).lastModified();
  const ProjetsRecents liste = QCoro::waitFor(stockage.recents());
  EXPECT_EQ(idsDe(liste.resumes), QStringList{"petit"});
  EXPECT_EQ(liste.illisibles, QStringList{"enorme.json"});
  EXPECT_FALSE(charger("enorme"));
  EXPECT_EQ(QFileInfo(chemin).size(), StockageProjets::kTailleMax + 1);
  EXPECT_EQ(QFileInfo(chemin).lastModified(), modifie);

  // A project that has grown beyond it is not saved: the last readable file stays.
  const QString nomLong(64 * 1024, u'x');  // shared by every clip
  // 1100 names of 65,536 characters make about 72 million characters of JSON. The test relies on
  // that exceeding kTailleMax, so a higher limit needs more clips here.
  for (int i = 0; i < 1100; ++i) {
    Element clip;
    clip.id = QStringLiteral("e%1").arg(i);
    clip.nom = nomLong;
    petit.principale().elements.push_back(std::make_unique<Element>(std::move(clip)));
  }
  EXPECT_THROW(enregistrer(petit), ErreurStockage);
  ASSERT_TRUE(charger("petit"));
  // The file still holds the first save, made before any clip was added.
  EXPECT_TRUE(charger("petit")->principale().elements.empty());
}

TEST_F(Stockage, LatestChangeFirstAndARenameMovesToTheTop) {
  Projet ancien = projetNomme("m1", "Ancien");
  enregistrer(ancien);
  Projet recent = projetNomme("m2", "Récent");
  enregistrer(recent);
  // Strictly later, even for two saves in quick succession: the order checked next rests on it.
  EXPECT_GT(recent.modifieLe, ancien.modifieLe);
  EXPECT_EQ(idsDe(recents()), (QStringList{"m2", "m1"}));

  // A rename counts as a change, so the older project moves ahead of the newer one.
  attendre(stockage.renommer(QStringLiteral("m1"), QStringLiteral("Renommé")));
  const QList<ResumeProjet> liste = recents();
  EXPECT_EQ(idsDe(liste), (QStringList{"m1", "m2"}));
  EXPECT_EQ(liste[0].nom, "Renommé");
  // Renaming an unknown project neither throws nor creates a file.
  attendre(stockage.renommer(QStringLiteral("absent"), QStringLiteral("x")));
  EXPECT_EQ(recents().size(), 2);
}

TEST_F(Stockage, SavingReplacesTheFileAndLeavesNothingElse) {
  Projet projet = projetNomme("m1", "Avant");
  enregistrer(projet);
  projet.nom = QStringLiteral("Après");
  enregistrer(projet);
  // Hidden entries are included so that a leftover temporary file would show up.
  EXPECT_EQ(QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"m1.json"});
  const QByteArray texte = lire(dossier + QStringLiteral("/m1.json"));
  EXPECT_EQ(texte, projet.texteJson());
  EXPECT_FALSE(texte.contains('\n'));
  EXPECT_EQ(charger("m1")->nom, "Après");
}

TEST_F(Stockage, SummarySourceIsTheFirstMainTrackSource) {
  Projet sansSource = projetNomme("m1", "Sans");
  Element video;
  video.id = QStringLiteral("e1");
  video.source = QStringLiteral("/v/dessus.mp4");
  // The clip sits on an overlay only, so the main track offers no source, yet the clip still
  // counts towards the duration.
  ajouterSecondaire(sansSource, video, 0);
  enregistrer(sansSource);
  Projet avecSource = projetNomme("m2", "Avec");
  Element texte;
  texte.id = QStringLiteral("t");
  texte.type = TypeElement::texte;
  Element clip = video;
  clip.source = QStringLiteral("/v/principale.mp4");
  clip.duree = 4;
  // The text clip comes first and has no source, so the summary must look past it. Its duree stays
  // at the default, and the expected 5 is that 1 plus the clip's 4.
  insererPrincipale(avecSource, {texte, clip});
  enregistrer(avecSource);

  for (const ResumeProjet& r : recents()) {
    if (r.id == "m1") {
      EXPECT_FALSE(r.source.has_value());
      EXPECT_EQ(r.duree, 1);
    } else {
      EXPECT_EQ(r.source, QStringLiteral("/v/principale.mp4"));
      EXPECT_EQ(r.duree, 5);
    }
  }
}

TEST_F(Stockage, DeleteRemovesOnlyItsFile) {
  Projet projet = projetNomme("m1", "P");
  enregistrer(projet);
  // Deleting an unknown project is accepted without an error.
  attendre(stockage.supprimer(QStringLiteral("absent")));
  attendre(stockage.supprimer(QStringLiteral("m1")));
  EXPECT_TRUE(recents().isEmpty());
  EXPECT_FALSE(charger("m1"));
}

TEST_F(Stockage, IdentifiersThatLeaveTheFolderAreRefused) {
  // Lies just outside the store's folder, exactly where the id "../x" would lead once .json is
  // appended.
  const QString dehors = racine.path() + QStringLiteral("/x.json");
  const QByteArray contenu = projetNomme("x", "Dehors").texteJson();
  ecrire(dehors, contenu);
  // Covers parent folders, both separators, an absolute path, a dot, an empty id and a letter
  // outside ASCII. Only the save throws; loading gives nothing, while deleting and renaming return
  // without effect.
  for (const char* id : {"../x", "..", "a/b", "", "a.b", "é", "a\\b", "/tmp/x"}) {
    Projet projet(QString::fromUtf8(id));
    EXPECT_THROW(enregistrer(projet), ErreurStockage) << id;
    EXPECT_FALSE(charger(QString::fromUtf8(id))) << id;
    attendre(stockage.supprimer(QString::fromUtf8(id)));
    attendre(stockage.renommer(QString::fromUtf8(id), QStringLiteral("Nouveau")));
  }
  EXPECT_EQ(lire(dehors), contenu);
  for (const char* id : {"m1", "A-b_9"}) EXPECT_TRUE(StockageProjets::identifiantValide(QString::fromLatin1(id)));
}

TEST_F(Stockage, ACrashBetweenTheWriteAndTheRenameLosesNothing) {
  Projet projet = projetNomme("m1", "Sauvé");
  enregistrer(projet);
  const QString chemin = dossier + QStringLiteral("/m1.json");
  const QByteArray ancien = lire(chemin);
  projet.nom = QStringLiteral("Jamais écrit");
  // A type of its own, so that an error raised by the store cannot be mistaken for the simulated
  // crash.
  struct Panne {};
  bool vu = false;
  // The state a crash at this moment leaves: the old file whole, and the only project listed.
  EXPECT_THROW(ecrireParRemplacement(chemin, projet.texteJson(),
                                     [&] {
                                       // The callback runs after the new text is written and
                                       // before it replaces the file, so the old bytes must still
                                       // be at chemin.
                                       vu = true;
                                       EXPECT_EQ(lire(chemin), ancien);
                                       throw Panne{};
                                     }),
               Panne);
  EXPECT_TRUE(vu);
  EXPECT_EQ(lire(chemin), ancien);
  EXPECT_EQ(charger("m1")->nom, "Sauvé");
  // Whatever the interrupted write left behind must not appear as a project.
  EXPECT_EQ(idsDe(recents()), QStringList{"m1"});
  // The next save goes through as usual.
  enregistrer(projet);
  EXPECT_EQ(charger("m1")->nom, "Jamais écrit");
}

TEST_F(Stockage, AFailedWriteIsReported) {
  // A plain file stands where a parent folder is needed, so the folder cannot be created whatever
  // the rights of the user running the test.
  ecrire(racine.path() + QStringLiteral("/fichier"), "x");
  const StockageProjets bloque(racine.path() + QStringLiteral("/fichier/projets"));
  Projet projet = projetNomme("m1", "P");
  const HeureLocale avant = projet.modifieLe;
  // A try block instead of EXPECT_THROW, because the message is checked as well.
  try {
    attendre(bloque.enregistrer(projet));
    ADD_FAILURE() << "the save did not fail";
  } catch (const ErreurStockage& erreur) {
    EXPECT_TRUE(erreur.message().startsWith(QStringLiteral("Impossible"))) << erreur.what();
  }
  // Allows a failed save to move the time forward or leave it alone, but not to set it back.
  EXPECT_GE(projet.modifieLe, avant);
  // Reading from a folder that cannot exist gives an empty result, not an error.
  EXPECT_TRUE(QCoro::waitFor(bloque.recents()).resumes.isEmpty());
  EXPECT_FALSE(QCoro::waitFor(bloque.charger(QStringLiteral("m1"))));
}

TEST_F(Stockage, SavesStartedTogetherRunOneAfterAnotherInOrder) {
  Projet projet = projetNomme("m1", "P");
  for (int i = 0; i < 200; ++i) insererPrincipale(projet, {Element{}});
  // QCoro tasks start when called, so the saves begin here without being waited for, and the name
  // changes while earlier ones may still be pending.
  std::vector<QCoro::Task<void>> sauvegardes;
  for (int i = 0; i < 12; ++i) {
    projet.nom = QStringLiteral("Version %1").arg(i);
    sauvegardes.push_back(stockage.enregistrer(projet));
  }
  for (auto& sauvegarde : sauvegardes) attendre(std::move(sauvegarde));
  // The save started last must win, and the twelve together must leave a single file.
  EXPECT_EQ(charger("m1")->nom, "Version 11");
  EXPECT_EQ(QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"m1.json"});
}

}  // namespace
