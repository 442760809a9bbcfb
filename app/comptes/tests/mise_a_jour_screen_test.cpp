/*
 * Checks the update screen, its confirmation, the announcement dialogue and the line breaking of
 * selectable text, with no service and no real installer. Verificateur builds a checker on lambdas
 * that answer from a JSON object in memory and count the requests. A test brings that checker to a
 * phase, by a check or by setting the phase directly, then reads the button, the bar and the
 * message the screen shows. Nothing gets installed: the offered address is plain http, which the
 * checker refuses, and the launcher reports failure. One test saves pictures of seven phases and
 * of the announcement in both themes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <app/comptes/auth_button.h>
#include <app/comptes/compte_pieces.h>
#include <app/apparence/polices.h>
#include <app/apparence/controles/themed_text.h>
#include <app/services/infos_orvane.h>
#include <app/services/machine_orvane.h>
#include <app/comptes/mise_a_jour_screen.h>
#include <app/navigation/navigateur.h>
#include <app/test_support/ui_test_support.h>

namespace {

const QString kDossier = QStringLiteral(ORVANE_SCREENSHOTS_DIR);

// A checker whose service offers build 7 (or nothing), with nothing started for real.
struct Verificateur {
  QTemporaryDir dossier;
  QJsonObject reponse;
  int requetes = 0;
  // Declared last, so the checker is destroyed first, while the folder, the reply and the counter
  // its lambdas use are still there.
  std::unique_ptr<MiseAJourOrvane> maj;

  // The lambdas below hold this, so the object has to stay where it was built. The default address
  // is http on purpose: an installation that starts ends in an error that names https, and the
  // tests take that error as proof that it ran.
  explicit Verificateur(bool offre = true, QString url = QStringLiteral("http://orvane.example/Orvane-Setup.exe")) {
    // These are static and shared by the process, so each Verificateur sets them again and no test
    // depends on what an earlier one left.
    InfosOrvane::version = QStringLiteral("1.1.2");
    InfosOrvane::build = QStringLiteral("5");
    // The size is chosen for its display: 3565158 bytes over 1048576 is just under 3.4, which the
    // screen shows as "3.4 Mo". Without an offer the reply says a_jour and has no version at all.
    reponse = offre ? QJsonObject{{QStringLiteral("ok"), true},
                                  {QStringLiteral("a_jour"), false},
                                  {QStringLiteral("version"), "1.2.0"},
                                  {QStringLiteral("build"), 7},
                                  {QStringLiteral("url"), url},
                                  {QStringLiteral("taille"), 3565158},
                                  {QStringLiteral("sha256"), QString(64, u'a')},
                                  {QStringLiteral("notes"), "Exports deux fois plus rapides.\nNouveau thème clair."}}
                    : QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("a_jour"), true}};
    MiseAJourOrvane::Dependances d;
    // A coroutine lambda reads its captures from the lambda object, not from its own frame. That
    // object is moved into the checker with the other dependencies, so it lives as long as the
    // checker does.
    d.lire = [this](QString) -> QCoro::Task<QJsonObject> {
      ++requetes;
      QJsonObject copie = reponse;  // co_return moves from what it is given
      co_return copie;
    };
    d.plateforme = [] { return MachineOrvane::kPlateforme; };
    const QString prefs = dossier.filePath(QStringLiteral("prefs.ini"));
    // A new QSettings on each call, all on the same file; the path is captured by value because
    // the local variable ends with the constructor.
    d.preferences = [prefs] { return std::make_unique<QSettings>(prefs, QSettings::IniFormat); };
    d.dossier = [this] { return dossier.filePath(QStringLiteral("maj")); };
    d.travailEnCours = [] { return QString(); };
    d.lanceur = [](const QString&, const QStringList&, QString&) { return false; };
    d.sortie = [] {};
    maj = std::make_unique<MiseAJourOrvane>(std::move(d));
  }

  // Makes one real check, so requetes goes up by 1, and the tests below count from there. It needs
  // a checker built with an offer: without one the phase goes to aJour and the wait runs out.
  void connaitre() {
    QCoro::connect(maj->verifierManuel(), maj.get(), [] {});
    EXPECT_TRUE(QTest::qWaitFor([this] { return maj->phase() == PhaseMaj::disponible; }));
  }
};

// Which button the screen shows.
QString bouton(const MiseAJourScreen& ecran) {
  // The first visible button wins, in this order. isVisibleTo asks whether the button would show
  // if the screen did, so it also works on a screen that has not been shown.
  if (ecran.annulerBouton()->isVisibleTo(&ecran)) return QStringLiteral("annuler");
  if (ecran.mettreAJourBouton()->isVisibleTo(&ecran)) return QStringLiteral("mettreAJour");
  if (ecran.rechercherBouton()->isVisibleTo(&ecran)) return QStringLiteral("rechercher");
  return QStringLiteral("aucun");
}

TEST(MiseAJourScreen, UnBoutonSelonLaPhase) {
  Verificateur v;
  // The screen is not shown in this test, so the check made at first view does not run and the
  // phase changes when the test says so.
  MiseAJourScreen ecran(false, v.maj.get());
  EXPECT_EQ(bouton(ecran), QStringLiteral("rechercher"));
  EXPECT_EQ(ecran.installee()->text(), QStringLiteral("Version installée : 1.1.2 (build 5)"));
  EXPECT_FALSE(ecran.nouvelle()->isVisibleTo(&ecran));

  v.connaitre();
  EXPECT_EQ(bouton(ecran), QStringLiteral("mettreAJour"));
  EXPECT_EQ(ecran.nouvelle()->text(), QStringLiteral("Nouvelle version : 1.2.0 (build 7) · 3.4 Mo"));
  EXPECT_TRUE(ecran.notes()->isVisibleTo(&ecran));
  EXPECT_EQ(ecran.notes()->texte(), QStringLiteral("Exports deux fois plus rapides.\nNouveau thème clair."));

  struct Cas {
    PhaseMaj phase;
    const char* bouton;
    bool barre;
  };
  // Cancelling is offered during the download alone; the check, the file control and the
  // installation show a bar and no button. After an error the update button comes back, because
  // the version found earlier is still known.
  for (const Cas& cas : {Cas{PhaseMaj::telechargement, "annuler", true}, Cas{PhaseMaj::controle, "aucun", true},
                         Cas{PhaseMaj::installation, "aucun", true}, Cas{PhaseMaj::verification, "aucun", true},
                         Cas{PhaseMaj::erreur, "mettreAJour", false}, Cas{PhaseMaj::disponible, "mettreAJour", false}}) {
    // Sets the phase, the message and the progress without doing any of the work, and the screen
    // follows through the checker.
    v.maj->_poser(cas.phase, QStringLiteral("…"), 0.5);
    EXPECT_EQ(bouton(ecran), QString::fromUtf8(cas.bouton)) << static_cast<int>(cas.phase);
    EXPECT_EQ(ecran.barre()->isVisibleTo(&ecran), cas.barre) << static_cast<int>(cas.phase);
  }
  v.maj->_poser(PhaseMaj::telechargement, QStringLiteral("Téléchargement : 1.0 Mo"), std::nullopt);
  EXPECT_EQ(ecran.barre()->maximum(), 0);  // runs without a value
  v.maj->_poser(PhaseMaj::erreur, QStringLiteral("La mise à jour n'a pas abouti : x"));
  EXPECT_EQ(ecran.messageVue()->texte(), QStringLiteral("La mise à jour n'a pas abouti : x"));
}

TEST(MiseAJourScreen, PremiereVueVerifieOuInstalle) {
  {
    // With nothing known yet, showing the screen runs one check; the service offers nothing, so it
    // ends up to date, with the icon in the success colour.
    Verificateur v(false);
    MiseAJourScreen ecran(false, v.maj.get());
    ecran.show();
    ASSERT_TRUE(QTest::qWaitFor([&v] { return v.maj->phase() == PhaseMaj::aJour; }));
    EXPECT_EQ(v.requetes, 1);
    EXPECT_EQ(ecran.messageVue()->texte(), QStringLiteral("Orvane est à jour (version 1.1.2)."));
    EXPECT_EQ(ecran.icone()->colour(), CouleursCompte::succes());
  }
  {
    // Installing at once starts the download: here its http address is refused, which shows it ran.
    Verificateur v;
    v.connaitre();
    MiseAJourScreen ecran(true, v.maj.get());
    ecran.show();
    ASSERT_TRUE(QTest::qWaitFor([&v] { return v.maj->phase() == PhaseMaj::erreur; }));
    // The single request is the one made by connaitre: with a version already known, installing at
    // once does not ask again.
    EXPECT_EQ(v.requetes, 1);
    EXPECT_TRUE(v.maj->message().contains(QStringLiteral("https exigé")));
  }
  {
    // A download under way goes on: the screen starts nothing.
    Verificateur v;
    v.connaitre();
    // Sets the phase alone; no transfer is running behind it, so anything that moves afterwards
    // was started by the screen.
    v.maj->_poser(PhaseMaj::telechargement, QStringLiteral("Téléchargement : 1.0 Mo sur 3.4 Mo"), 0.3);
    MiseAJourScreen ecran(false, v.maj.get());
    ecran.show();
    // Leaves time for a check to show itself if the screen wrongly began one. The count of 1 below
    // is again that of connaitre.
    QTest::qWait(50);
    EXPECT_EQ(v.requetes, 1);
    EXPECT_EQ(v.maj->phase(), PhaseMaj::telechargement);
    EXPECT_EQ(bouton(ecran), QStringLiteral("annuler"));
  }
}

DialogueOrvane* dialogue(const QString& nom) { return orvane_ui_test::fenetreVisible<DialogueOrvane>(nom); }

TEST(MiseAJourScreen, MettreAJourDemandeConfirmation) {
  Verificateur v;
  // Makes the first request; opening the screen below makes the second, which is why the wait asks
  // for 2.
  v.connaitre();
  QWidget fenetre;
  fenetre.resize(560, 800);
  Navigateur navigateur(std::make_unique<QWidget>(), &fenetre);
  navigateur.resize(fenetre.size());
  fenetre.show();
  QCoro::connect(ouvrirMiseAJour(&navigateur, false, v.maj.get()), &navigateur, [] {});
  auto* ecran = qobject_cast<MiseAJourScreen*>(navigateur.pageCourante());
  ASSERT_NE(ecran, nullptr);
  // Both conditions are needed: the phase was already disponible before the screen opened, so on
  // its own it would be true at once, before the screen's check had come back.
  const bool verifie = QTest::qWaitFor([&v] { return v.maj->phase() == PhaseMaj::disponible && v.requetes == 2; });
  ASSERT_TRUE(verifie) << v.maj->message().toStdString();

  QTest::mouseClick(ecran->mettreAJourBouton(), Qt::LeftButton);
  DialogueOrvane* question = dialogue(QStringLiteral("confirmerMiseAJour"));
  ASSERT_NE(question, nullptr);
  QTest::mouseClick(question->findChild<QAbstractButton*>(QStringLiteral("non")), Qt::LeftButton);
  // A refusal should change nothing, so there is no event to wait for; a short pause gives a
  // download started by mistake the time to change the phase.
  QTest::qWait(20);
  EXPECT_EQ(v.maj->phase(), PhaseMaj::disponible);

  QTest::mouseClick(ecran->mettreAJourBouton(), Qt::LeftButton);
  // The first dialogue has been answered, so the second click opens another one and the pointer
  // has to be looked up again.
  question = dialogue(QStringLiteral("confirmerMiseAJour"));
  ASSERT_NE(question, nullptr);
  QTest::mouseClick(question->findChild<QAbstractButton*>(QStringLiteral("oui")), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&v] { return v.maj->phase() == PhaseMaj::erreur; }));
  // The error about https shows that "oui" really went as far as the download step.
  EXPECT_TRUE(v.maj->message().contains(QStringLiteral("https exigé")));

  QTest::mouseClick(ecran->retour(), Qt::LeftButton);
  EXPECT_EQ(navigateur.profondeur(), 1);
}

// The announcement has three answers: false for later, true for yes, and no value when it is
// closed with Escape.
TEST(MiseAJourScreen, LAnnonceRepondSelonLeBouton) {
  QWidget fenetre;
  fenetre.resize(560, 800);
  fenetre.show();
  VersionDistante version;
  version.version = QStringLiteral("1.2.0");
  version.build = 7;
  version.notes = QStringLiteral("Plus rapide.");
  struct Cas {
    const char* bouton;
    std::optional<bool> reponse;
  };
  for (const Cas& cas : {Cas{"plusTard", false}, Cas{"oui", true}, Cas{nullptr, std::nullopt}}) {
    // Two levels of optional: the outer one tells whether an answer has come, the inner one is the
    // answer. After Escape the outer one holds a value that is itself empty, which a single
    // optional could not tell from no answer yet.
    std::optional<std::optional<bool>> recue;
    QCoro::connect(annoncerMiseAJour(&fenetre, version), &fenetre,
                   [&recue](std::optional<bool> reponse) { recue = reponse; });
    DialogueOrvane* annonce = dialogue(QStringLiteral("annonceMiseAJour"));
    ASSERT_NE(annonce, nullptr);
    EXPECT_EQ(annonce->findChild<ThemedText*>(QStringLiteral("titreDialogue"))->text(),
              QStringLiteral("Orvane 1.2.0 est disponible"));
    if (cas.bouton != nullptr) {
      QTest::mouseClick(annonce->findChild<QAbstractButton*>(QString::fromUtf8(cas.bouton)), Qt::LeftButton);
    } else {
      QTest::keyClick(annonce, Qt::Key_Escape);
    }
    ASSERT_TRUE(QTest::qWaitFor([&recue] { return recue.has_value(); }));
    EXPECT_EQ(*recue, cas.reponse);
  }
}

TEST(CapturesMiseAJour, ChaquePhaseDansLesDeuxPalettes) {
  ASSERT_TRUE(QDir().mkpath(kDossier));
  struct Vue {
    const char* nom;
    std::function<void(MiseAJourOrvane&)> poser;
  };
  // Each entry sets a phase with a message like the one a user would read. The 0.41 agrees with
  // its text: 1.4 over 3.4 is about 0.41.
  const Vue vues[] = {
      {"verification", [](MiseAJourOrvane& m) { m._poser(PhaseMaj::verification, QStringLiteral("Recherche d'une nouvelle version…")); }},
      {"a_jour", [](MiseAJourOrvane& m) { m._poser(PhaseMaj::aJour, QStringLiteral("Orvane est à jour (version 1.1.2).")); }},
      {"disponible", [](MiseAJourOrvane& m) { m._poser(PhaseMaj::disponible, QStringLiteral("La version 1.2.0 est disponible.")); }},
      {"telechargement", [](MiseAJourOrvane& m) {
         m._poser(PhaseMaj::telechargement, QStringLiteral("Téléchargement : 1.4 Mo sur 3.4 Mo"), 0.41);
       }},
      {"controle", [](MiseAJourOrvane& m) { m._poser(PhaseMaj::controle, QStringLiteral("Vérification du fichier…")); }},
      {"installation", [](MiseAJourOrvane& m) {
         m._poser(PhaseMaj::installation, QStringLiteral("Installation : Orvane va se fermer puis se rouvrir."));
       }},
      {"erreur", [](MiseAJourOrvane& m) {
         m._poser(PhaseMaj::erreur, QStringLiteral("La mise à jour n'a pas abouti : Exception: empreinte du fichier différente"));
       }},
  };
  for (const bool clair : {false, true}) {
    orvane_ui_test::poserTheme(clair);
    for (const Vue& vue : vues) {
      // The a_jour picture needs a checker with no offer; the others first learn of version 1.2.0,
      // so that its number and notes are on the screen. The names are compared as string_view,
      // since == on two char pointers would compare addresses.
      Verificateur v(std::string_view(vue.nom) != "a_jour");
      if (std::string_view(vue.nom) != "a_jour") v.connaitre();
      MiseAJourScreen ecran(false, v.maj.get());
      ecran.resize(560, 760);
      vue.poser(*v.maj);
      // Lets the screen take in the phase just set. The screen is grabbed without being shown, so
      // no first-view check comes to change that phase.
      QCoreApplication::processEvents();
      const QImage image = ecran.grab().toImage();
      EXPECT_TRUE(image.save(QDir(kDossier).filePath(
          QStringLiteral("maj_%1_%2.png").arg(QLatin1String(vue.nom), clair ? "clair" : "sombre"))));
    }
    // The announcement over a window.
    QWidget fenetre;
    fenetre.resize(560, 700);
    fenetre.show();
    VersionDistante version;
    version.version = QStringLiteral("1.2.0");
    version.notes = QStringLiteral("Exports deux fois plus rapides.\nNouveau thème clair.");
    bool fini = false;
    QCoro::connect(annoncerMiseAJour(&fenetre, version), &fenetre, [&fini](std::optional<bool>) { fini = true; });
    DialogueOrvane* annonce = dialogue(QStringLiteral("annonceMiseAJour"));
    ASSERT_NE(annonce, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(annonce->grab().toImage().save(
        QDir(kDossier).filePath(QStringLiteral("maj_annonce_%1.png").arg(clair ? "clair" : "sombre"))));
    // Closes the dialogue, and the wait below lets its task finish while fini and the window still
    // exist, since the lambda writes to fini by reference.
    QTest::keyClick(annonce, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&fini] { return fini; }));
  }
  orvane_ui_test::poserTheme(false);
}

// A selectable text breaks its lines the French way too, its rich text included; its text stays as given.
TEST(TexteSelectionnable, ItsLinesBreakTheFrenchWay) {
  // Holds the places where French puts a space that must not end a line: before the colon, the
  // semicolon, the exclamation mark and the per cent sign, and inside the quotation marks.
  const QString texte = QStringLiteral("Votre version est à jour : rien à installer ; revenez plus tard ! 100 % fait, « Orvane » prêt.");
  for (const double hauteur : {0.0, 1.5}) {
    // Six widths, with and without a set line height, move the line ends to different words, so a
    // bad break that one width hides can show at another.
    for (const int largeur : {160, 190, 220, 250, 280, 320}) {
      QWidget fenetre;
      auto* colonne = new QVBoxLayout(&fenetre);
      auto* libelle = new TexteSelectionnable(Polices::texte(13), [] { return QColor(Qt::black); }, &fenetre);
      libelle->setHauteurLigne(hauteur);
      libelle->setTexte(texte);
      colonne->addWidget(libelle);
      fenetre.resize(largeur, 240);
      fenetre.show();
      QCoreApplication::processEvents();
      EXPECT_EQ(orvane_ui_test::lignesMalCoupees(fenetre), QStringList()) << largeur << " " << hauteur;
      // Whatever the label does to hold words together stays inside it: the text read back is the
      // one that was given.
      EXPECT_EQ(libelle->texte(), texte);
    }
  }
}

}  // namespace
