#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "edition.h"
#include "fichiers_projets.h"
#include "stockage_projets.h"

namespace {

void ecrire(const QString& chemin, const QByteArray& contenu) {
  QFile fichier(chemin);
  ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
  fichier.write(contenu);
}

QByteArray lire(const QString& chemin) {
  QFile fichier(chemin);
  return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}

Projet projetNomme(const char* id, const char* nom) {
  return Projet(QString::fromLatin1(id), QString::fromUtf8(nom));
}

QStringList idsDe(const QList<ResumeProjet>& resumes) {
  QStringList ids;
  for (const ResumeProjet& r : resumes) ids << r.id;
  return ids;
}

// QCoro::waitFor never returns from a task that threw: the failure is caught inside and thrown
// again here.
struct Issue {
  std::exception_ptr erreur;
};

QCoro::Task<Issue> capturer(QCoro::Task<void> tache) {
  try {
    co_await std::move(tache);
  } catch (...) {
    co_return Issue{std::current_exception()};
  }
  co_return Issue{};
}

void attendre(QCoro::Task<void> tache) {
  if (const Issue issue = QCoro::waitFor(capturer(std::move(tache))); issue.erreur)
    std::rethrow_exception(issue.erreur);
}

class Stockage : public testing::Test {
 protected:
  QTemporaryDir racine;
  QString dossier = racine.path() + QStringLiteral("/projets");
  StockageProjets stockage{dossier};

  void enregistrer(Projet& projet) { attendre(stockage.enregistrer(projet)); }
  QList<ResumeProjet> recents() { return QCoro::waitFor(stockage.recents()); }
  std::optional<Projet> charger(const QString& id) { return QCoro::waitFor(stockage.charger(id)); }
};

TEST_F(Stockage, ListsOnlyReadableProjectFilesUnderTheirOwnName) {
  Projet a = projetNomme("a", "Premier");
  enregistrer(a);
  struct Fichier {
    const char* nom;
    QByteArray contenu;
  };
  for (const Fichier& f : {Fichier{"b.json", "null"}, Fichier{"c.json.tmp", a.texteJson()},
                           Fichier{"notes.txt", "notes"}, Fichier{"d.json", projetNomme("x", "Autre").texteJson()},
                           Fichier{"e.json", "[1,2]"}, Fichier{"f g.json", projetNomme("f g", "Espace").texteJson()},
                           Fichier{"h.json", "{\"id\":\"h\",\"pistes\":7}"}, Fichier{"i.JSON", projetNomme("i", "I").texteJson()}})
    ecrire(dossier + u'/' + QString::fromLatin1(f.nom), f.contenu);
  ASSERT_TRUE(QDir(dossier).mkdir(QStringLiteral("j.json")));

  const QList<ResumeProjet> liste = recents();
  EXPECT_EQ(idsDe(liste), QStringList{"a"});
  ASSERT_EQ(liste.size(), 1);
  EXPECT_EQ(liste[0].nom, "Premier");
  EXPECT_EQ(liste[0].modifieLe, a.modifieLe);
  EXPECT_FALSE(charger("x"));
  EXPECT_FALSE(charger("d"));
  EXPECT_FALSE(charger("e"));
  EXPECT_FALSE(charger("b"));
  EXPECT_FALSE(charger("inconnu"));
  ASSERT_TRUE(charger("a"));
  EXPECT_EQ(charger("a")->texteJson(), a.texteJson());
}

TEST_F(Stockage, LatestChangeFirstAndARenameMovesToTheTop) {
  Projet ancien = projetNomme("m1", "Ancien");
  enregistrer(ancien);
  Projet recent = projetNomme("m2", "Récent");
  enregistrer(recent);
  EXPECT_GT(recent.modifieLe, ancien.modifieLe);
  EXPECT_EQ(idsDe(recents()), (QStringList{"m2", "m1"}));

  attendre(stockage.renommer(QStringLiteral("m1"), QStringLiteral("Renommé")));
  const QList<ResumeProjet> liste = recents();
  EXPECT_EQ(idsDe(liste), (QStringList{"m1", "m2"}));
  EXPECT_EQ(liste[0].nom, "Renommé");
  attendre(stockage.renommer(QStringLiteral("absent"), QStringLiteral("x")));
  EXPECT_EQ(recents().size(), 2);
}

TEST_F(Stockage, SavingReplacesTheFileAndLeavesNothingElse) {
  Projet projet = projetNomme("m1", "Avant");
  enregistrer(projet);
  projet.nom = QStringLiteral("Après");
  enregistrer(projet);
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
  ajouterSecondaire(sansSource, video, 0);
  enregistrer(sansSource);
  Projet avecSource = projetNomme("m2", "Avec");
  Element texte;
  texte.id = QStringLiteral("t");
  texte.type = TypeElement::texte;
  Element clip = video;
  clip.source = QStringLiteral("/v/principale.mp4");
  clip.duree = 4;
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
  attendre(stockage.supprimer(QStringLiteral("absent")));
  attendre(stockage.supprimer(QStringLiteral("m1")));
  EXPECT_TRUE(recents().isEmpty());
  EXPECT_FALSE(charger("m1"));
}

TEST_F(Stockage, IdentifiersThatLeaveTheFolderAreRefused) {
  const QString dehors = racine.path() + QStringLiteral("/x.json");
  const QByteArray contenu = projetNomme("x", "Dehors").texteJson();
  ecrire(dehors, contenu);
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
  struct Panne {};
  bool vu = false;
  // The state a crash at this moment leaves: the old file whole, and the only project listed.
  EXPECT_THROW(ecrireParRemplacement(chemin, projet.texteJson(),
                                     [&] {
                                       vu = true;
                                       EXPECT_EQ(lire(chemin), ancien);
                                       throw Panne{};
                                     }),
               Panne);
  EXPECT_TRUE(vu);
  EXPECT_EQ(lire(chemin), ancien);
  EXPECT_EQ(charger("m1")->nom, "Sauvé");
  EXPECT_EQ(idsDe(recents()), QStringList{"m1"});
  // The next save goes through as usual.
  enregistrer(projet);
  EXPECT_EQ(charger("m1")->nom, "Jamais écrit");
}

TEST_F(Stockage, AFailedWriteIsReported) {
  ecrire(racine.path() + QStringLiteral("/fichier"), "x");
  const StockageProjets bloque(racine.path() + QStringLiteral("/fichier/projets"));
  Projet projet = projetNomme("m1", "P");
  const HeureLocale avant = projet.modifieLe;
  try {
    attendre(bloque.enregistrer(projet));
    ADD_FAILURE() << "the save did not fail";
  } catch (const ErreurStockage& erreur) {
    EXPECT_TRUE(erreur.message().startsWith(QStringLiteral("Impossible"))) << erreur.what();
  }
  EXPECT_GE(projet.modifieLe, avant);
  EXPECT_TRUE(QCoro::waitFor(bloque.recents()).isEmpty());
  EXPECT_FALSE(QCoro::waitFor(bloque.charger(QStringLiteral("m1"))));
}

TEST_F(Stockage, SavesStartedTogetherRunOneAfterAnotherInOrder) {
  Projet projet = projetNomme("m1", "P");
  for (int i = 0; i < 200; ++i) insererPrincipale(projet, {Element{}});
  std::vector<QCoro::Task<void>> sauvegardes;
  for (int i = 0; i < 12; ++i) {
    projet.nom = QStringLiteral("Version %1").arg(i);
    sauvegardes.push_back(stockage.enregistrer(projet));
  }
  for (auto& sauvegarde : sauvegardes) attendre(std::move(sauvegarde));
  EXPECT_EQ(charger("m1")->nom, "Version 11");
  EXPECT_EQ(QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"m1.json"});
}

}  // namespace
