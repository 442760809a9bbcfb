#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QTimer>

#include "controleur_montage.h"
#include "ecrans_test_support.h"
#include "editeur_montage.h"
#include "runner/termination_signals.h"

namespace orvane::runner {
namespace {

// The editor is open with an edit that its autosave has not written yet when the program is told to
// end: the edit is saved before the program's event loop returns.
TEST(TerminationSignals, TheEditorSavesItsPendingEditsBeforeTheProgramEnds) {
  MondeMontage monde;
  Projet projet = projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3);
  const QString id = projet.id;
  EditeurMontage ecran(std::move(projet), QStringList{}, QHash<QString, QString>{}, monde.environnement());
  ecran.resize(1200, 700);
  ecran.show();
  ASSERT_TRUE(patienter([&] { return ecran.isVisible(); }));
  ecran.controleur().modifier([](Projet& p) { p.nom = QStringLiteral("Renommé"); });

  const TerminationSignals termination;
  ASSERT_TRUE(termination.installed());
  ASSERT_EQ(raise(SIGTERM), 0);
  // Should the signal not end it, the loop ends with 1 after a while.
  QTimer garde;
  garde.setSingleShot(true);
  QObject::connect(&garde, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  garde.start(20000);
  EXPECT_EQ(QApplication::exec(), 0);
  garde.stop();

  const std::optional<Projet> lu = QCoro::waitFor(monde.stockage().charger(id));
  ASSERT_TRUE(lu.has_value());
  EXPECT_EQ(lu->nom, QStringLiteral("Renommé"));
}

}  // namespace
}  // namespace orvane::runner
