/*
 * Tests the update checker with no network, dialog or installer: what it asks the service, which
 * offers it keeps, when it announces them and what it stores. A Banc feeds a MiseAJourOrvane
 * through injected functions; a test changes the bench's reply, clock or choice, runs a check
 * through resoudre, then reads the counters, the phase and the preferences file. Automatic checks
 * depend on stored times, so the order of clock changes and checks matters. Reply parsing, size
 * texts, address and digest rules and the busy phases are tested directly, without a bench.
 */
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <app/services/erreur_orvane.h>
#include <app/services/infos_orvane.h>
#include <app/services/machine_orvane.h>
#include <app/comptes/mise_a_jour_orvane.h>
#include <app/services/tests/service_local.h>

namespace {

// Both are in milliseconds, the unit of Banc::maintenant, so a test adds them to the clock as they
// are.
constexpr qint64 kMinute = 60'000;
constexpr qint64 kHeure = 60 * kMinute;

// A checker over a scripted service reply, a clock, preferences and an announcement of the test's.
struct Banc {
  // Declared before fichierPrefs, whose initializer asks it for a path: members are built in
  // declaration order. Each bench has its own directory, so no test sees the times another one
  // stored.
  QTemporaryDir dossier;
  QString fichierPrefs = dossier.filePath(QStringLiteral("prefs.ini"));
  qint64 maintenant = 1'765'000'000'000;
  QJsonObject reponse{{QStringLiteral("ok"), true}, {QStringLiteral("a_jour"), true}};
  bool horsLigne = false;
  QStringList chemins;
  int annonces = 0;
  // false puts the offer off, true opens the update screen, and no value stands for an
  // announcement closed without an answer.
  std::optional<bool> choix = false;
  int ecrans = 0;
  QWidget contexte;
  // Declared last, hence destroyed first: the functions it holds point back to the other fields of
  // this bench.
  std::unique_ptr<MiseAJourOrvane> maj;

  Banc() {
    // These two are static and outlive the bench, so each bench sets them again. A test that wants
    // another local build must set it after building its bench, as Interrogation does.
    InfosOrvane::version = QStringLiteral("1.1.2");
    InfosOrvane::build = QStringLiteral("5");
    MiseAJourOrvane::Dependances d;
    d.lire = [this](QString chemin) -> QCoro::Task<QJsonObject> {
      // Noted before the offline throw, so a failed query still counts in chemins.
      chemins.append(chemin);
      if (horsLigne) throw ErreurOrvane(QStringLiteral("Pas de connexion Internet."), QStringLiteral("reseau"));
      QJsonObject copie = reponse;  // co_return moves from what it is given
      co_return copie;
    };
    d.plateforme = [] { return MachineOrvane::kPlateforme; };
    const QString fichier = fichierPrefs;
    // Each call opens a new QSettings on the same file, so what a test writes through prefs()
    // reaches the checker, and the other way round.
    d.preferences = [fichier] { return std::make_unique<QSettings>(fichier, QSettings::IniFormat); };
    d.maintenant = [this] { return maintenant; };
    d.dossier = [this] { return dossier.filePath(QStringLiteral("maj")); };
    d.contexte = [this] { return &contexte; };
    d.annoncer = [this](QWidget*, VersionDistante) -> QCoro::Task<std::optional<bool>> {
      ++annonces;
      co_return choix;
    };
    d.ouvrirEcran = [this](QWidget*) -> QCoro::Task<> {
      ++ecrans;
      co_return;
    };
    d.lanceur = [](const QString&, const QStringList&, QString&) { return false; };
    d.sortie = [] {};
    maj = std::make_unique<MiseAJourOrvane>(std::move(d));
  }

  // The offer is newer only for a build above 5, the local build set in the constructor.
  void offrir(qint64 build) {
    reponse = {{QStringLiteral("ok"), true},         {QStringLiteral("a_jour"), false},
               {QStringLiteral("version"), "1.3.0"}, {QStringLiteral("build"), build},
               {QStringLiteral("url"), "https://orvane.example/Orvane-Setup.exe"}};
  }
  QSettings prefs() const { return QSettings(fichierPrefs, QSettings::IniFormat); }
};

TEST(VersionDistante, LitLesChampsDeLaReponse) {
  const VersionDistante version = VersionDistante::depuis(
      {{QStringLiteral("version"), "1.3.0"}, {QStringLiteral("build"), "12"}, {QStringLiteral("url"), "https://a/b"},
       {QStringLiteral("taille"), 3565158}, {QStringLiteral("sha256"), "ABCDEF"},
       {QStringLiteral("notes"), "  Plus rapide.\n"}});
  EXPECT_EQ(version.version, QStringLiteral("1.3.0"));
  // The build may come as text: "12" reads as the number 12.
  EXPECT_EQ(version.build, 12);
  EXPECT_EQ(version.url, QStringLiteral("https://a/b"));
  EXPECT_EQ(version.taille, 3565158);
  // The digest comes out in lower case, and the notes lose the spaces and line break around them.
  EXPECT_EQ(version.sha256, QStringLiteral("abcdef"));
  EXPECT_EQ(version.notes, QStringLiteral("Plus rapide."));

  // A fractional build is refused whole rather than cut to 12: it reads as 0, like the absent
  // taille.
  const VersionDistante vide = VersionDistante::depuis({{QStringLiteral("build"), 12.5}});
  EXPECT_EQ(vide.build, 0);
  EXPECT_EQ(vide.taille, 0);
  EXPECT_TRUE(vide.url.isEmpty());
  EXPECT_TRUE(vide.sha256.isEmpty());
}

struct CasInterrogation {
  const char* nom;
  const char* buildLocal;
  QJsonObject reponse;
  const char* chemin;
  std::optional<qint64> build;  // none: nothing newer
};

// The case reads as its name in the test's listing, not as its bytes.
void PrintTo(const CasInterrogation& c, std::ostream* out) { *out << c.nom; }

class Interrogation : public ::testing::TestWithParam<CasInterrogation> {};

TEST_P(Interrogation, DonneLaVersionPlusRecenteSeulement) {
  Banc banc;
  InfosOrvane::build = QString::fromUtf8(GetParam().buildLocal);
  banc.reponse = GetParam().reponse;
  const std::optional<VersionDistante> trouvee = resoudre(banc.maj->_interroger());
  ASSERT_EQ(banc.chemins.size(), 1);
  EXPECT_EQ(banc.chemins[0], QString::fromUtf8(GetParam().chemin));
  // Stops the test on a mismatch, so the expected build is dereferenced below only when there is
  // one.
  ASSERT_EQ(trouvee.has_value(), GetParam().build.has_value());
  if (trouvee) {
    EXPECT_EQ(trouvee->build, *GetParam().build);
  }
}

// Takes a QJsonValue so that a case can send the build as a whole number, a text or a fraction.
QJsonObject offre(QJsonValue build, QString url = QStringLiteral("https://orvane.example/i.exe"), bool aJour = false) {
  return {{QStringLiteral("ok"), true}, {QStringLiteral("a_jour"), aJour}, {QStringLiteral("version"), "1.3.0"},
          {QStringLiteral("build"), build}, {QStringLiteral("url"), url}};
}

// Against local build 5, build 6 is newer and an equal 5 is not. A true a_jour wins even over
// build 9, and an empty url voids a higher build. A local build of "abc" counts as 0, which shows
// in depuis=0 and makes build 1 newer.
INSTANTIATE_TEST_SUITE_P(
    MiseAJour, Interrogation,
    ::testing::Values(
        CasInterrogation{"plus_recente", "5", offre(6), "versions.php?plateforme=linux&depuis=5", 6},
        CasInterrogation{"a_jour_malgre_un_build_plus_haut", "5", offre(9, "https://o.example/i", true),
                         "versions.php?plateforme=linux&depuis=5", std::nullopt},
        CasInterrogation{"meme_build", "5", offre(5), "versions.php?plateforme=linux&depuis=5", std::nullopt},
        CasInterrogation{"build_en_texte", "5", offre("12"), "versions.php?plateforme=linux&depuis=5", 12},
        CasInterrogation{"build_fractionnaire", "5", offre(12.5), "versions.php?plateforme=linux&depuis=5",
                         std::nullopt},
        CasInterrogation{"url_vide", "5", offre(9, QString()), "versions.php?plateforme=linux&depuis=5", std::nullopt},
        CasInterrogation{"build_local_non_numerique", "abc", offre(1), "versions.php?plateforme=linux&depuis=0", 1}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST(MiseAJourAuto, RespecteLesSixHeuresEntreDeuxVerifications) {
  Banc banc;
  // 359 minutes since the last check, one short of the wait, so no query leaves. The minute added
  // below makes 360, and the bound itself is enough.
  banc.prefs().setValue(MiseAJourOrvane::kCleDerniereVerif, banc.maintenant - (5 * kHeure + 59 * kMinute));
  resoudre(banc.maj->verifierAuto());
  EXPECT_TRUE(banc.chemins.isEmpty());

  banc.maintenant += kMinute;  // exactly six hours
  resoudre(banc.maj->verifierAuto());
  EXPECT_EQ(banc.chemins.size(), 1);
  EXPECT_EQ(banc.prefs().value(MiseAJourOrvane::kCleDerniereVerif).toLongLong(), banc.maintenant);
  EXPECT_EQ(banc.maj->phase(), PhaseMaj::repos);

  // A failed query writes nothing, so the next tick tries again.
  banc.maintenant += 7 * kHeure;
  banc.horsLigne = true;
  resoudre(banc.maj->verifierAuto());
  EXPECT_EQ(banc.chemins.size(), 2);
  // The time kept is that of the last successful check, seven hours back. A failed automatic check
  // also stays silent, with the phase at rest and no message, where a manual one shows an error.
  EXPECT_EQ(banc.prefs().value(MiseAJourOrvane::kCleDerniereVerif).toLongLong(), banc.maintenant - 7 * kHeure);
  EXPECT_EQ(banc.maj->phase(), PhaseMaj::repos);
  EXPECT_TRUE(banc.maj->message().isEmpty());
}

TEST(MiseAJourAuto, PlusTardTaitLAnnonceDeCeBuildPendantVingtQuatreHeures) {
  Banc banc;
  banc.offrir(7);
  resoudre(banc.maj->verifierAuto());
  EXPECT_EQ(banc.maj->phase(), PhaseMaj::disponible);
  EXPECT_EQ(banc.annonces, 1);
  // The stored report joins the build and the time of the answer, here "7@1765000000000".
  EXPECT_EQ(banc.prefs().value(MiseAJourOrvane::kCleReport).toString(), QStringLiteral("7@%1").arg(banc.maintenant));

  // 23 hours exceed the six-hour wait, so a query leaves, but not the 24 hours of the report, so
  // nothing is announced. The phase still says that a version is available.
  banc.maintenant += 23 * kHeure;
  resoudre(banc.maj->verifierAuto());
  EXPECT_EQ(banc.chemins.size(), 2);
  EXPECT_EQ(banc.annonces, 1);
  EXPECT_EQ(banc.maj->phase(), PhaseMaj::disponible);

  // The clock now stands 30 hours after the report and seven after the last query, and build 8 is
  // not the one put off.
  banc.maintenant += 7 * kHeure;
  banc.offrir(8);
  resoudre(banc.maj->verifierAuto());
  EXPECT_EQ(banc.annonces, 2);
  EXPECT_EQ(banc.maj->distante()->build, 8);
}

TEST(MiseAJourAuto, UnReportIllisibleCompteCommeAncien) {
  Banc banc;
  banc.offrir(7);
  // The build matches the offer, so it is the unreadable time that lets the announcement through.
  // The new answer then replaces it with a readable one.
  banc.prefs().setValue(MiseAJourOrvane::kCleReport, QStringLiteral("7@demain"));
  banc.choix = std::nullopt;  // dismissed without a choice: put off as well
  resoudre(banc.maj->verifierAuto());
  EXPECT_EQ(banc.annonces, 1);
  EXPECT_EQ(banc.prefs().value(MiseAJourOrvane::kCleReport).toString(), QStringLiteral("7@%1").arg(banc.maintenant));
}

TEST(MiseAJourAuto, MettreAJourOuvreLEcranSansReporter) {
  Banc banc;
  banc.offrir(7);
  banc.choix = true;
  resoudre(banc.maj->verifierAuto());
  EXPECT_EQ(banc.ecrans, 1);
  EXPECT_FALSE(banc.prefs().contains(MiseAJourOrvane::kCleReport));
}

TEST(MiseAJourManuel, RienDeNeufEffaceLaVersionConnue) {
  Banc banc;
  banc.offrir(7);
  banc.choix = false;
  resoudre(banc.maj->verifierAuto());
  ASSERT_TRUE(banc.maj->distante());

  banc.reponse = offre(9, QString(), true);
  // Runs at the same clock time as the automatic check above: a manual check does not wait six
  // hours. Since a_jour is true, the known build 7 is dropped although the reply carries build 9.
  resoudre(banc.maj->verifierManuel());
  EXPECT_EQ(banc.maj->phase(), PhaseMaj::aJour);
  EXPECT_FALSE(banc.maj->distante());
  EXPECT_EQ(banc.maj->message(), QStringLiteral("Orvane est à jour (version 1.1.2)."));

  banc.offrir(9);
  resoudre(banc.maj->verifierManuel());
  EXPECT_EQ(banc.maj->phase(), PhaseMaj::disponible);
  EXPECT_EQ(banc.maj->message(), QStringLiteral("La version 1.3.0 est disponible."));
}

TEST(MiseAJourManuel, UnEchecGardeLaVersionEtLHeure) {
  Banc banc;
  banc.offrir(7);
  resoudre(banc.maj->verifierManuel());
  const qint64 heure = banc.prefs().value(MiseAJourOrvane::kCleDerniereVerif).toLongLong();
  // Moves the clock so that a time stored by the failed check would differ from heure.
  banc.maintenant += kHeure;
  banc.horsLigne = true;
  resoudre(banc.maj->verifierManuel());
  EXPECT_EQ(banc.maj->phase(), PhaseMaj::erreur);
  EXPECT_EQ(banc.maj->message(), QStringLiteral("Vérification impossible : Pas de connexion Internet."));
  ASSERT_TRUE(banc.maj->distante());
  EXPECT_EQ(banc.maj->distante()->build, 7);
  EXPECT_EQ(banc.prefs().value(MiseAJourOrvane::kCleDerniereVerif).toLongLong(), heure);
}

TEST(MiseAJour, MegaOctetsAUneDecimale) {
  // The unit is 1,048,576 bytes: 3,565,158 bytes make just under 3.4, where a division by a
  // million would give 3.6.
  EXPECT_EQ(MiseAJourOrvane::_mo(3'565'158), QStringLiteral("3.4 Mo"));
  EXPECT_EQ(MiseAJourOrvane::_mo(0), QStringLiteral("0.0 Mo"));
  EXPECT_EQ(MiseAJourOrvane::_mo(1'048'576), QStringLiteral("1.0 Mo"));
  // Barely above 1.05 units, so it rounds up to 1.1.
  EXPECT_EQ(MiseAJourOrvane::_mo(1'101'005), QStringLiteral("1.1 Mo"));
}

TEST(MiseAJour, AdressesEtEmpreintesAcceptees) {
  struct Cas {
    const char* url;
    bool sure;
  };
  for (const Cas& cas : {Cas{"https://orvane.example/i.exe", true}, Cas{"http://127.0.0.1:8787/i", true},
                         Cas{"http://localhost/i", true}, Cas{"http://[::1]:9/i", true},
                         Cas{"http://orvane.example/i.exe", false}, Cas{"ftp://orvane.example/i", false},
                         Cas{"", false}, Cas{"https://moi@orvane.example/i", false}, Cas{"file:///tmp/i", false}}) {
    EXPECT_EQ(MiseAJourOrvane::adresseTelechargementSure(QString::fromUtf8(cas.url)), cas.sure) << cas.url;
  }
  EXPECT_TRUE(MiseAJourOrvane::empreinteValable(QString(64, u'a')));
  EXPECT_FALSE(MiseAJourOrvane::empreinteValable(QString(63, u'a')));
  EXPECT_FALSE(MiseAJourOrvane::empreinteValable(QString(65, u'a')));
  EXPECT_FALSE(MiseAJourOrvane::empreinteValable(QString()));
  // The length is the right 64 here, so the refusal comes from the g, which is not a hexadecimal
  // digit.
  EXPECT_FALSE(MiseAJourOrvane::empreinteValable(QString(63, u'a') + u'g'));
}

TEST(MiseAJour, LesPhasesOccupees) {
  for (PhaseMaj phase : {PhaseMaj::verification, PhaseMaj::telechargement, PhaseMaj::controle, PhaseMaj::installation}) {
    EXPECT_TRUE(phaseOccupee(phase));
  }
  for (PhaseMaj phase : {PhaseMaj::repos, PhaseMaj::aJour, PhaseMaj::disponible, PhaseMaj::erreur}) {
    EXPECT_FALSE(phaseOccupee(phase));
  }
}

}  // namespace
