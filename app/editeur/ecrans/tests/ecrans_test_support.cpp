/*
 * Builds what the screen tests share: a one-clip project, an editor environment kept in a
 * temporary folder with scripted file dialogs, and ways to let the event loop run. A listener
 * registered at start-up also uses patienter to wait for detached tasks when a test ends.
 */
#include "ecrans_test_support.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <memory>

#include <app/editeur/modele/identifiants.h>

Projet projetAvecVideo(const QString& nom, const QString& source, double duree, double cadence) {
  Projet p(nouvelId(QStringLiteral("m")), nom);
  auto e = std::make_unique<Element>();
  e->id = nouvelId();
  e->type = TypeElement::video;
  e->source = source;
  e->nom = nom;
  e->duree = duree;
  // The clip is as long as its source, so it starts untrimmed. The path is stored without being
  // opened, so it need not exist.
  e->dureeSource = duree;
  e->largeurSource = 1920;
  e->hauteurSource = 1080;
  e->cadenceSource = cadence;
  e->sourceAAudio = true;
  p.principale().elements.push_back(std::move(e));
  return p;
}

QCoro::Task<> attendreUnPeu() {
  QTimer minuterie;
  minuterie.setSingleShot(true);
  minuterie.start(5);
  co_await minuterie;
}

#include <QDir>

MondeMontage::MondeMontage(bool tourVu) {
  QDir().mkpath(projets);
  if (tourVu) {
    // Leaving this block destroys the QSettings, which writes the key to the file before a screen
    // reads it.
    QSettings s(preferences, QSettings::IniFormat);
    s.setValue(MemoireDecouverte::kCle, true);
  }
}

EnvironnementMontage MondeMontage::environnement() const {
  EnvironnementMontage env;
  env.stockage = StockageProjets(projets);
  const QString fichier = preferences;
  env.memoire = MemoireDecouverte([fichier] { return std::make_unique<QSettings>(fichier, QSettings::IniFormat); });
  // The dialogs answer from a copy, so choisis must be filled before this call; later changes do
  // not reach them.
  const QStringList reponse = choisis;
  env.choisirVideos = [reponse](QWidget*) -> QCoro::Task<QStringList> { co_return reponse; };
  env.choisir = [reponse](QWidget*, QString, QStringList) -> QCoro::Task<QStringList> { co_return reponse; };
  return env;
}

#include <QTest>
#include <gtest/gtest.h>

#include <app/editeur/ecrans/commun_montage.h>

bool patienter(const std::function<bool()>& fait, int ms) { return QTest::qWaitFor(fait, ms); }

namespace {

// A screen gone at a test's end may leave an operation it started still running (its last save
// among them): the test is over once that has ended, before the next one starts or the run exits.
class FinDesTachesDetachees : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    patienter([] { return tachesDetacheesEnCours() == 0; });
  }
};

// Initialising this constant registers the listener before main runs; Google Test then owns and
// deletes it.
const bool ecouteurPose = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FinDesTachesDetachees);
  return true;
}();

}  // namespace
