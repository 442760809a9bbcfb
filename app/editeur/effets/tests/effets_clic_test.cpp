/*
 * Exercises sidecar lookup, cache naming and the request for a rendered recording against a
 * scripted plugin, so nothing is really encoded. The fixture writes a fake recording and its
 * sidecar, starts the coroutine, then plays the plugin's part: it writes the output file, sends
 * progress and answers the held call. A test that passes an answer must hold "exportTake" first,
 * because the answer is given to that pending call. Cache hits are recognised by the number of
 * export calls staying the same.
 */
#include <app/editeur/effets/effets_clic.h>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <app/editeur/ffmpeg/erreur_montage.h>
#include <orvane_capture/tests/scripted_plugin.h>
#include <app/travaux/travaux_en_cours.h>

namespace {

using capture_testing::ClientHost;
using capture_testing::EncodableMap;
using capture_testing::EncodableValue;

// Replaces what the file held, and closes it on return so that its new size is visible to the code
// under test. A failed assertion leaves only this helper: the calling test goes on.
void ecrire(const QString& chemin, const QByteArray& contenu) {
  QFile f(chemin);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(contenu);
}

TEST(MetadonneesDe, TheExtensionIsAfterTheLastSlashAndDoesNotOpenTheName) {
  QTemporaryDir dossier;
  const QString d = dossier.path();
  QDir().mkpath(d + "/v.d");
  ecrire(d + "/prise.orvane.json", "{}");
  ecrire(d + "/v.orvane.json", "{}");  // would be found for "v.d/take" by the first "."
  // Makes the ".mp4" case meaningful: taking the leading dot for an extension would leave "v.d/"
  // as the stem and find this file.
  ecrire(d + "/v.d/.orvane.json", "{}");
  ecrire(d + "/a.b.orvane.json", "{}");
  const std::pair<QString, std::optional<QString>> cas[] = {
      {d + "/prise.mp4", d + "/prise.orvane.json"},
      {d + "/prise", std::nullopt},
      {d + "/v.d/take", std::nullopt},
      {d + "/v.d/.mp4", std::nullopt},
      {d + "/a.b.mp4", d + "/a.b.orvane.json"},
      {d + "/absente.mp4", std::nullopt},
  };
  for (const auto& [video, attendu] : cas) EXPECT_EQ(metadonneesDe(video), attendu) << video.toStdString();
}

class EffetsClic : public ClientHost {
 protected:
  // The bytes are no real video. The recording's size and date go into the key, and both files
  // must exist or the request fails before the plugin is reached.
  void SetUp() override {
    ecrire(video, QByteArray(1000, 'v'));
    ecrire(metadonnees, "{\"clicks\":[]}");
  }

  // Runs a request to its end; the plugin, when held, is answered by `repondre`.
  struct Issue {
    std::optional<QString> chemin;
    std::optional<QString> erreur;
  };
  // Without `repondre` nobody answers a held call, so that form suits requests that end by
  // themselves: a cache hit, a scripted failure or a missing file.
  Issue demander(bool clics, bool souris, std::function<void()> repondre = {}) {
    Issue issue;
    bool fini = false;
    // The lambda captures nothing and takes everything as parameters: a coroutine's captures live
    // in the closure, which is a temporary here and is gone after this statement, while the
    // coroutine may still be suspended.
    auto tache = [](EffetsClic& t, bool c, bool s, Issue& sortie, bool& termine) -> QCoro::Task<> {
      try {
        sortie.chemin = co_await preparerEffetsClic(c, t.metadonnees, t.video,
                                                    [&t](double f) { t.progression.push_back(f); }, s);
      } catch (const ErreurMontage& e) {
        // Only this failure ends the request in the normal way. Another exception would stay in
        // the task and leave `termine` false, so the last wait below would fail the test.
        sortie.erreur = e.message;
      }
      termine = true;
    }(*this, clics, souris, issue, fini);
    if (repondre) {
      // The request may suspend before it reaches the plugin, so the answer waits until there is a
      // call to answer.
      EXPECT_TRUE(capture_testing::spinUntil([this] { return plugin.held != nullptr; }));
      repondre();
    }
    EXPECT_TRUE(capture_testing::spinUntil([&fini] { return fini; }));
    return issue;
  }

  // The plugin's part: the file written at the asked path, progress events, then the answer.
  std::function<void()> exporter(QByteArray contenu = "rendu", std::optional<QString> ailleurs = std::nullopt) {
    // The arguments are read when the answer is played, not when it is built, since the asked path
    // is known only once the call has arrived.
    return [this, contenu, ailleurs] {
      const auto* arguments = plugin.last("exportTake")->arguments().GetIf<EncodableMap>();
      const QString sortie =
          ailleurs.value_or(QString::fromStdString(*arguments->Find("outputPath")->GetIf<std::string>()));
      // The file comes before the success answer, as the caller may look for it as soon as it
      // resumes.
      ecrire(sortie, contenu);
      events.send(EncodableMap{{"event", "exportProgress"}, {"fraction", 0.5}});
      // Lets the progress event be delivered while the request is still pending; answered at once,
      // it could finish before hearing of it.
      capture_testing::settle();
      plugin.held->Success(EncodableMap{{"videoPath", sortie.toStdString()}, {"durationSeconds", 2.0}, {"width", 1920},
                                        {"height", 1080}});
      // Cleared so that the next request waits for its own call instead of finding this one.
      plugin.held.reset();
    };
  }
  // Counts since the start of the test, so a test with two renders expects 2 and not 1 after the
  // second.
  int appels() const {
    int n = 0;
    for (const auto& m : plugin.methods()) n += m == "exportTake";
    return n;
  }

  // Declared before the two paths, whose initialisers use it: members are initialised in order of
  // declaration.
  QTemporaryDir dossier;
  QString video = dossier.filePath("prise.mp4");
  QString metadonnees = dossier.filePath("prise.orvane.json");
  std::vector<double> progression;
};

TEST_F(EffetsClic, ARenderIsAskedOnceThenFoundInTheCache) {
  plugin.hold("exportTake");
  // While the plugin renders, an update would have to wait.
  QString pendant;
  const Issue premier = demander(true, false, [this, &pendant] {
    // Read while the call is held and unanswered; the same question after the request must give an
    // empty string.
    pendant = TravauxEnCours::enCours();
    exporter()();
  });
  ASSERT_TRUE(premier.chemin.has_value()) << premier.erreur.value_or("").toStdString();
  EXPECT_EQ(pendant, QStringLiteral("la préparation des effets de clic en cours"));
  EXPECT_EQ(TravauxEnCours::enCours(), QString());
  EXPECT_EQ(progression, std::vector<double>{0.5});
  const auto* arguments = plugin.last("exportTake")->arguments().GetIf<EncodableMap>();
  EXPECT_EQ(*arguments->Find("quality"), EncodableValue("maximum"));
  EXPECT_EQ(*arguments->Find("zoom"), EncodableValue(1.0));
  EXPECT_EQ(*arguments->Find("clickEffect"), EncodableValue(true));
  EXPECT_EQ(QFileInfo(*premier.chemin).fileName(), cleEffetsClic(video, metadonnees, true, false) + ".mp4");

  // No answer is supplied: if the cache were missed, the held call would stay pending and the wait
  // would fail.
  const Issue second = demander(true, false);
  EXPECT_EQ(second.chemin, premier.chemin);
  EXPECT_EQ(appels(), 1);
}

TEST_F(EffetsClic, EachFlagAndEachChangeOfTheRecordingGivesAnotherKey) {
  QSet<QString> cles;
  for (bool clics : {false, true})
    for (bool souris : {false, true}) cles.insert(cleEffetsClic(video, metadonnees, clics, souris));
  EXPECT_EQ(cles.size(), 4);
  const QString avant = cleEffetsClic(video, metadonnees, true, true);
  EXPECT_EQ(cleEffetsClic(video, metadonnees, true, true), avant);
  // One byte longer, 14 instead of 13. The key knows the sidecar by its length alone, so an edit
  // of equal length would not change it.
  ecrire(metadonnees, "{\"clicks\":[1]}");
  EXPECT_NE(cleEffetsClic(video, metadonnees, true, true), avant);
  const QString apresSidecar = cleEffetsClic(video, metadonnees, true, true);
  QFile f(video);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // Moves only the modification time, by an hour; the size stays at 1000 bytes, so the date alone
  // must change the key.
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  f.close();
  EXPECT_NE(cleEffetsClic(video, metadonnees, true, true), apresSidecar);
  EXPECT_EQ(avant.size(), 32);
  // A mouse-follow render of the earlier scheme shows the recording unzoomed: its key is not reused.
  const QFileInfo prise(video);
  // Rebuilds the earlier key from "path|1000|time|14|true|false|v1". Rings alone must still give
  // that key, so renders already in the cache stay usable, whereas following the mouse must give
  // another.
  const auto ancienne = [&](bool clics, bool souris) {
    const QString texte = QStringList{video, QString::number(prise.size()),
                                      QString::number(prise.lastModified().toMSecsSinceEpoch()),
                                      QString::number(QFileInfo(metadonnees).size()), clics ? "true" : "false",
                                      souris ? "true" : "false", "v1"}
                              .join('|');
    return QString::fromLatin1(QCryptographicHash::hash(texte.toUtf8(), QCryptographicHash::Md5).toHex());
  };
  EXPECT_EQ(cleEffetsClic(video, metadonnees, true, false), ancienne(true, false));
  EXPECT_NE(cleEffetsClic(video, metadonnees, true, true), ancienne(true, true));

  plugin.hold("exportTake");
  const Issue suivi = demander(false, true, exporter());
  ASSERT_TRUE(suivi.chemin.has_value());
  // Following the mouse asks for a zoom of 1.5, where rings alone ask for 1.0.
  EXPECT_EQ(*plugin.last("exportTake")->arguments().GetIf<EncodableMap>()->Find("zoom"), EncodableValue(1.5));
  const Issue anneaux = demander(true, false, exporter());
  ASSERT_TRUE(anneaux.chemin.has_value());
  EXPECT_NE(suivi.chemin, anneaux.chemin);
  EXPECT_EQ(appels(), 2);
}

TEST_F(EffetsClic, AnEmptyFileInTheCacheIsAskedForAgain) {
  plugin.hold("exportTake");
  // The empty file is accepted as this request's result; its emptiness counts only at the next
  // lookup, which must ask again and reach the same path.
  const Issue premier = demander(true, true, exporter(""));
  ASSERT_TRUE(premier.chemin.has_value());
  EXPECT_EQ(QFileInfo(*premier.chemin).size(), 0);
  const Issue second = demander(true, true, exporter("rendu"));
  EXPECT_EQ(second.chemin, premier.chemin);
  EXPECT_EQ(appels(), 2);
  EXPECT_EQ(QFileInfo(*second.chemin).size(), 5);
}

TEST_F(EffetsClic, AFileWrittenElsewhereIsMovedIntoTheCache) {
  plugin.hold("exportTake");
  // The plugin may answer with a path other than the one it was given. The render must end up in
  // the cache and leave nothing at that path.
  const QString ailleurs = dossier.filePath("prise - export.mp4");
  const Issue issue = demander(true, false, exporter("rendu", ailleurs));
  ASSERT_TRUE(issue.chemin.has_value());
  EXPECT_EQ(QFileInfo(*issue.chemin).size(), 5);
  EXPECT_FALSE(QFile::exists(ailleurs));
}

TEST_F(EffetsClic, FailuresAreToldInFrench) {
  struct Cas {
    const char* code;
    const char* message;
    QString attendu;
  };
  // The first three codes have their own sentence and ignore the message "x". Other failures quote
  // the plugin's message, or the code when the message is empty.
  const Cas cas[] = {
      {"already_exporting", "x", "Un export est déjà en cours. Réessayez quand il sera terminé."},
      {"master_not_found", "x", "La vidéo d'origine est introuvable."},
      {"export_cancelled", "x", "Préparation des effets annulée."},
      {"export_failed", "Disque plein.", "Les effets de clic n'ont pas pu être préparés : Disque plein."},
      {"export_failed", "", "Les effets de clic n'ont pas pu être préparés : export_failed"},
  };
  // The same request is repeated for each case, which works because a failure leaves nothing in
  // the cache to be found by the next.
  for (const Cas& c : cas) {
    plugin.fail("exportTake", c.code, c.message);
    EXPECT_EQ(demander(true, false).erreur, c.attendu) << c.code;
  }
  plugin.refuse("exportTake");
  EXPECT_EQ(demander(true, false).erreur, QStringLiteral("Les effets de clic ne sont pas disponibles sur cette plateforme."));
  // A success that carries no value is still a failure for the caller; only the start of the
  // sentence is checked.
  plugin.answer("exportTake", EncodableValue());
  EXPECT_TRUE(demander(true, false).erreur.value_or("").startsWith("Les effets de clic n'ont pas pu être préparés : "));
}

TEST_F(EffetsClic, MissingFilesAreNamedBeforeThePluginIsAsked) {
  ASSERT_TRUE(QFile::remove(metadonnees));
  EXPECT_EQ(demander(true, false).erreur, QStringLiteral("Le fichier des clics de cette prise est introuvable."));
  // Both files are now missing and the recording is the one named, so it is checked before the
  // sidecar.
  ASSERT_TRUE(QFile::remove(video));
  EXPECT_EQ(demander(true, false).erreur, QStringLiteral("La vidéo d'origine est introuvable : ") + video);
  EXPECT_EQ(appels(), 0);
}

}  // namespace
