#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <stdexcept>

#include <app/editeur/ffmpeg/erreur_montage.h>
#include <app/editeur/ffmpeg/file_travaux.h>
#include "media_test_support.h"
#include <app/editeur/ffmpeg/processus_ffmpeg.h>

namespace {

using namespace std::chrono_literals;

// Jobs run one at a time, in the order asked, and one that throws does not stop those after it.
TEST(FileTravaux, UnTravailALaFoisDansLOrdre) {
  FileTravaux file;
  QStringList journal;
  int enMeme = 0;
  int auPlus = 0;
  auto travail = [&](QString nom, std::chrono::milliseconds duree, bool echoue) {
    return [&, nom, duree, echoue]() -> QCoro::Task<void> {
      auPlus = std::max(auPlus, ++enMeme);
      journal << nom + QStringLiteral(" début");
      QTimer minuterie;
      minuterie.setSingleShot(true);
      minuterie.start(duree);
      co_await minuterie;
      journal << nom + QStringLiteral(" fin");
      --enMeme;
      if (echoue) throw ErreurMontage(QStringLiteral("raté"));
    };
  };
  file.ajouter(travail(QStringLiteral("a"), 30ms, false));
  file.ajouter(travail(QStringLiteral("b"), 5ms, true));
  file.ajouter([&]() -> QCoro::Task<void> {
    journal << QStringLiteral("c");
    throw std::runtime_error("autre");
    co_return;
  });
  file.ajouter(travail(QStringLiteral("d"), 1ms, false));
  EXPECT_TRUE(file.enMarche());
  ASSERT_TRUE(attendreQue([&] { return !file.enMarche(); }));
  EXPECT_EQ(journal, (QStringList{QStringLiteral("a début"), QStringLiteral("a fin"), QStringLiteral("b début"),
                                  QStringLiteral("b fin"), QStringLiteral("c"), QStringLiteral("d début"),
                                  QStringLiteral("d fin")}));
  EXPECT_EQ(auPlus, 1);

  // Idle again, a new job starts the queue again.
  file.ajouter(travail(QStringLiteral("e"), 1ms, false));
  ASSERT_TRUE(attendreQue([&] { return !file.enMarche(); }));
  EXPECT_EQ(journal.last(), QStringLiteral("e fin"));
}

// A job waiting on a child when the children are stopped (as the application's end does) hears of
// its end and finishes, rather than staying suspended with the child running on.
TEST(FileTravaux, UnTravailEnAttenteDUnEnfantArreteSeTermine) {
  FileTravaux file;
  std::optional<IssueProcessus> issue;
  bool lance = false;
  file.ajouter([&]() -> QCoro::Task<void> {
    ExecutionProcessus execution;
    execution.programme = QStringLiteral("/bin/sleep");
    execution.arguments = {QStringLiteral("30")};
    execution.surProcessus = [&](QProcess* p) { lance = lance || p != nullptr; };
    issue = co_await executerProcessus(std::move(execution));
  });
  ASSERT_TRUE(attendreQue([&] { return lance; }));
  arreterLesProcessus();
  EXPECT_FALSE(file.enMarche());
  ASSERT_TRUE(issue.has_value());
  EXPECT_TRUE(issue->demarre);
  EXPECT_FALSE(issue->normale);
}

// The same for a job whose child is still starting, as the next waveform is when the application
// ends right after queuing it.
TEST(FileTravaux, UnTravailDontLEnfantDemarreEncoreSeTermineAussi) {
  FileTravaux file;
  bool fini = false;
  file.ajouter([&]() -> QCoro::Task<void> {
    ExecutionProcessus execution;
    execution.programme = QStringLiteral("/bin/sleep");
    execution.arguments = {QStringLiteral("30")};
    co_await executerProcessus(std::move(execution));
    fini = true;
  });
  ASSERT_TRUE(file.enMarche());
  arreterLesProcessus();
  EXPECT_TRUE(fini);
  EXPECT_FALSE(file.enMarche());
}

}  // namespace
