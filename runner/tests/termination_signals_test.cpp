#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QTimer>

#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/ecrans/tests/ecrans_test_support.h>
#include <app/editeur/ecrans/editeur_montage.h>
#include <runner/termination_signals.h>

namespace orvane::runner {
namespace {

// Runs the program's event loop; should nothing end it, it ends with `otherwise` after `ms`.
int RunEventLoop(int otherwise, int ms) {
  QTimer garde;
  garde.setSingleShot(true);
  QObject::connect(&garde, &QTimer::timeout, [otherwise] { QCoreApplication::exit(otherwise); });
  garde.start(ms);
  return QApplication::exec();
}

// The editor is open with an edit that its autosave has not written yet when the program is told to
// end: the edit is saved before the program's event loop returns.
TEST(TerminationSignals, TheEditorSavesItsPendingEditsBeforeTheProgramEnds) {
  MondeMontage world;
  Projet project = projetAvecVideo(QStringLiteral("Essai"), QStringLiteral("/nulle/part/a.mp4"), 3);
  const QString id = project.id;
  EditeurMontage editor(std::move(project), QStringList{}, QHash<QString, QString>{}, world.environnement());
  editor.resize(1200, 700);
  editor.show();
  ASSERT_TRUE(patienter([&] { return editor.isVisible(); }));
  editor.controleur().modifier([](Projet& p) { p.nom = QStringLiteral("Renommé"); });

  const TerminationSignals termination;
  ASSERT_TRUE(termination.installed());
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(RunEventLoop(1, 20000), 0);

  const std::optional<Projet> saved = QCoro::waitFor(world.stockage().charger(id));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->nom, QStringLiteral("Renommé"));
}

// Started under nohup, the program keeps running when its terminal goes.
TEST(TerminationSignals, ASignalIgnoredAtStartStaysIgnored) {
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
  {
    const TerminationSignals termination;
    ASSERT_EQ(raise(SIGHUP), 0);
    EXPECT_EQ(RunEventLoop(7, 300), 7);
  }
  struct sigaction after {};
  sigaction(SIGHUP, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN) << "the ignored disposition was not put back";
}

}  // namespace
}  // namespace orvane::runner
