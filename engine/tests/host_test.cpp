#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <thread>

#include "engine/host/colour_scheme.h"
#include "engine/host/engine.h"
#include "engine/host/qt_platform_shell.h"
#include "engine/host/qt_task_runner.h"
#include "engine/host/qt_window_control.h"

namespace orvane::engine {
namespace {

void SpinUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

TEST(QtTaskRunner, RunsTasksFromAnyThreadOnTheGuiThreadInOrder) {
  QtTaskRunner runner;
  std::vector<int> ran;
  std::vector<bool> on_gui_thread;
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) {
      runner.Post([&, i] {
        ran.push_back(i);
        on_gui_thread.push_back(runner.RunsTasksOnCurrentThread());
      });
    }
  });
  worker.join();
  EXPECT_TRUE(ran.empty());
  SpinUntil([&] { return ran.size() == 50; });
  ASSERT_EQ(ran.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[i], i);
  EXPECT_EQ(std::count(on_gui_thread.begin(), on_gui_thread.end(), true), 50);
}

TEST(Engine, RefusesAFolderWithoutTheApplication) {
  QWidget window;
  EXPECT_EQ(Engine::Create({QStringLiteral("/nonexistent/data"), {}}, window), nullptr);
}

TEST(ColourScheme, ThePortalsPreferenceWinsOverThePalette) {
  EXPECT_TRUE(ColourScheme::PrefersDark(1u, false));
  EXPECT_FALSE(ColourScheme::PrefersDark(2u, true));
  EXPECT_TRUE(ColourScheme::PrefersDark(0u, true));
  EXPECT_FALSE(ColourScheme::PrefersDark(std::nullopt, false));
}

TEST(QtPlatformShell, FiltersReadAsQtNameFilters) {
  EXPECT_EQ(QtPlatformShell::NameFilters({{"Vidéos", {"*.mp4", "*.mov"}}, {"Tous les fichiers", {"*.*"}}}),
            QStringLiteral("Vidéos (*.mp4 *.mov);;Tous les fichiers (*.*)"));
}

TEST(QtPlatformShell, TheDialogAnswersTheChosenFileOrNothing) {
  QWidget window;
  QtPlatformShell shell(window);
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("prise.mp4"));
  QFile(file).open(QIODevice::WriteOnly);

  std::vector<std::string> answers;
  for (bool accept : {true, false}) {
    shell.ChooseFile("Ouvrir une vidéo", {{"Vidéos", {"*.mp4"}}}, [&](std::string path) { answers.push_back(path); });
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ouvrir une vidéo"));
    if (accept) {
      dialog->selectFile(file);
      QMetaObject::invokeMethod(dialog, "accept");
    } else {
      dialog->reject();
    }
    SpinUntil([&] { return window.findChild<QFileDialog*>() == nullptr; });
  }
  EXPECT_EQ(answers, (std::vector<std::string>{file.toStdString(), ""}));
}

}  // namespace
}  // namespace orvane::engine

int main(int argc, char** argv) {
  // Listing the tests happens without a display too.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
