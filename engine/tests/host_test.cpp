/*
 * Tests the Qt side of the engine with real widgets, a real event loop and real files. File
 * dialogs open without blocking, so a test finds the dialog as a child of its window, acts on it,
 * and spins the event loop until the expected state appears or the dialog is gone. PATH and the
 * location of user settings belong to the whole process, so the tests that change them put them
 * back. The QApplication that the widgets need is created once, in main.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QAbstractProxyModel>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <functional>
#include <optional>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeView>
#include <QHeaderView>
#include <QStyle>
#include <QWidget>
#include <thread>

#include <engine/host/colour_scheme.h>
#include <engine/host/engine.h>
#include <engine/host/qt_platform_shell.h>
#include <engine/host/qt_task_runner.h>
#include <engine/host/qt_window_control.h>
#include <engine/host/toolkit_translations.h>

namespace orvane::engine {
namespace {

// Returns when `done` holds or after 2000 rounds, without saying which, so callers check the
// condition again. A round ends early when no events are pending, so the limit is a number of
// rounds and not a fixed time.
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
      // `i` is copied because the task runs after the loop has moved on; the vectors and the
      // runner outlive the tasks and are captured by reference.
      runner.Post([&, i] {
        ran.push_back(i);
        on_gui_thread.push_back(runner.RunsTasksOnCurrentThread());
      });
    }
  });
  // After the join every task has been posted but none has run, since this thread has not
  // processed events yet. The vectors are then touched by this thread alone and need no lock.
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
  // The first argument is the portal's value and the second says whether the palette is dark. 1
  // asks for dark and 2 for light, against the palette in both cases here; 0 states no preference
  // and nullopt means no value, so the palette decides.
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
  // An empty file is enough, and the temporary QFile closes it at the end of the statement.
  QFile(file).open(QIODevice::WriteOnly);

  std::vector<std::string> answers;
  for (bool accept : {true, false}) {
    shell.ChooseFile("Ouvrir une vidéo", {{"Vidéos", {"*.mp4"}}}, folder.path().toStdString(),
                     [&](std::string path) { answers.push_back(path); });
    // ChooseFile has returned with the dialog still open, and the window's children are the way to
    // reach it.
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ouvrir une vidéo"));
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
    if (accept) {
      dialog->selectFile(file);
      // QFileDialog makes accept protected, so it is invoked by name through the meta-object;
      // reject is public.
      QMetaObject::invokeMethod(dialog, "accept");
    } else {
      dialog->reject();
    }
    // Waits for the dialog to be destroyed, or the next round's findChild could return the old
    // one.
    SpinUntil([&] { return window.findChild<QFileDialog*>() == nullptr; });
  }
  EXPECT_EQ(answers, (std::vector<std::string>{file.toStdString(), ""}));
}

TEST(QtPlatformShell, TheDialogSpeaksFrench) {
  ASSERT_TRUE(InstallFrenchToolkitTexts(*QCoreApplication::instance()));
  QWidget window;
  QtPlatformShell shell(window);
  shell.ChooseFile("Ouvrir une vidéo", {{"Vidéos", {"*.mp4"}}}, "", [](std::string) {});
  auto* dialog = window.findChild<QFileDialog*>();
  ASSERT_NE(dialog, nullptr);
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  QStringList texts;
  // The ampersand marks a keyboard shortcut and is not part of the word shown. Button order
  // depends on the platform's style, hence the sort before comparing.
  for (QAbstractButton* button : buttons->buttons()) texts << button->text().remove(u'&');
  texts.sort();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Annuler"), QStringLiteral("Ouvrir")}));
  QStringList labels;
  for (QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text().remove(u'&');
  EXPECT_TRUE(labels.contains(QStringLiteral("Nom de fichier :"))) << labels.join(u'|').toStdString();
  dialog->reject();
  SpinUntil([&] { return window.findChild<QFileDialog*>() == nullptr; });
}

TEST(QtPlatformShell, TheDialogsListsSpeakFrench) {
  ASSERT_TRUE(InstallFrenchToolkitTexts(*QCoreApplication::instance()));
  QTemporaryDir folder;
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Prises")));
  QFile file(folder.filePath(QStringLiteral("prise.mp4")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // 3000 bytes are 2.93 KiB, which the size column must show as "2,93 Kio".
  file.write(QByteArray(3000, 'x'));
  file.close();
  QWidget window;
  QtPlatformShell shell(window);
  shell.ChooseFile("Ouvrir une vidéo", {{"Vidéos", {"*.mp4"}}}, folder.path().toStdString(), [](std::string) {});
  auto* dialog = window.findChild<QFileDialog*>();
  ASSERT_NE(dialog, nullptr);
  SpinUntil([&] { return dialog->proxyModel() != nullptr; });
  const QAbstractProxyModel* shown = dialog->proxyModel();
  ASSERT_NE(shown, nullptr);
  auto* files = qobject_cast<QFileSystemModel*>(shown->sourceModel());
  ASSERT_NE(files, nullptr);
  // Finds the file in the source model, then maps it to the proxy to read the text as the dialog
  // shows it. Columns 0 to 3 are name, size, kind and date modified.
  const auto cell = [&](const QString& name, int column) {
    return shown->data(shown->mapFromSource(files->index(folder.filePath(name)).siblingAtColumn(column))).toString();
  };
  // QFileSystemModel gathers file details in the background, so cells can be empty at first. A
  // filled date is taken as the sign that the row is ready.
  SpinUntil([&] { return !cell(QStringLiteral("Prises"), 3).isEmpty() && !cell(QStringLiteral("prise.mp4"), 3).isEmpty(); });
  QStringList texts;
  for (QWidget* widget : dialog->findChildren<QWidget*>()) {
    if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
    // Buttons that show only an icon carry their words in the tool tip and the accessible name.
    if (!widget->toolTip().isEmpty()) texts << widget->toolTip();
    if (!widget->accessibleName().isEmpty()) texts << widget->accessibleName();
  }
  for (int column = 0; column < 4; ++column) texts << shown->headerData(column, Qt::Horizontal).toString();
  for (const char* english : {"Look in", "Back", "Forward", "Parent Directory", "Create New Folder", "List View",
                              "Detail View", "Files of type", "File name", "Open", "Cancel", "Name", "Size",
                              "Date Modified"}) {
    EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << english;
  }
  EXPECT_EQ(cell(QStringLiteral("Prises"), 2), QStringLiteral("Dossier"));
  EXPECT_EQ(cell(QStringLiteral("prise.mp4"), 1), QStringLiteral("2,93 Kio"));
  EXPECT_EQ(cell(QStringLiteral("prise.mp4"), 2), QStringLiteral("vidéo MPEG-4"));
  // Day, month and year in figures, as French writes them, not "16 Dec 2026".
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{2}/\\d{2}/\\d{4} \\d{2}:\\d{2}$"))
                  .match(cell(QStringLiteral("Prises"), 3))
                  .hasMatch())
      << cell(QStringLiteral("Prises"), 3).toStdString();
  dialog->reject();
  SpinUntil([&] { return window.findChild<QFileDialog*>() == nullptr; });
}

// Whether every cell of the column reads whole at its width, as the view's delegate lays it out.
bool ShowsWholeTexts(const QTreeView& view, int column, const QModelIndex& parent, QString* cut) {
  const QFontMetrics metrics(view.font());
  // The margin is counted on both sides of the text: with a style margin of 2 it is 3, so a text
  // 100 pixels wide needs a column of 106. The first text that does not fit ends the search and is
  // left in `cut`.
  const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
  const QAbstractItemModel& model = *view.model();
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QString text = model.index(row, column, parent).data().toString();
    if (metrics.horizontalAdvance(text) + 2 * margin > view.columnWidth(column)) {
      *cut = text;
      return false;
    }
  }
  // The title has to fit as well. The header works out the width it needs, so no margin is added.
  if (view.header()->sectionSizeHint(column) > view.columnWidth(column)) {
    *cut = model.headerData(column, Qt::Horizontal).toString();
    return false;
  }
  // `cut` is not cleared here and may hold a text from an earlier call, so it has meaning only
  // after a false answer.
  return true;
}

// A folder of short names with a subfolder of many sizes, kinds and one name of 62 characters.
struct FoldersToList {
  // Must stay first: members are initialised in declaration order and the paths below derive from
  // it. Its destruction also deletes the whole tree.
  QTemporaryDir root;
  QString top = root.path();
  QString takes = root.filePath(QStringLiteral("Prises"));
  QString longName = QStringLiteral("Présentation trimestrielle des résultats, version finale 2.mp4");

  FoldersToList() {
    EXPECT_EQ(longName.size(), 62);
    EXPECT_TRUE(QDir(top).mkdir(QStringLiteral("Prises")));
    Write(top, QStringLiteral("notes"), 12);
    Write(takes, longName, 2'400'000);
    // Sizes run from 404,000 to 1,477,000 bytes. With the long name and the sound file these
    // thirty make the 32 rows that the test waits for.
    for (int i = 0; i < 30; ++i) Write(takes, QStringLiteral("prise-%1.mp4").arg(i), 404'000 + 37'000 * i);
    Write(takes, QStringLiteral("son.opus"), 7);
  }
  static void Write(const QString& folder, const QString& name, int size) {
    QFile file(QDir(folder).filePath(name));
    // ASSERT_TRUE returns from the function it stands in, so Write must return void. A failure is
    // recorded but does not stop the constructor.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
  }
};

TEST(QtPlatformShell, TheDialogsColumnsShowWholeInEveryFolderTheNamesGivingWay) {
  ASSERT_TRUE(InstallFrenchToolkitTexts(*QCoreApplication::instance()));
  FoldersToList folders;
  // The dialog's own size, and a wide one.
  for (const QSize size : {QSize(640, 420), QSize(1000, 600)}) {
    SCOPED_TRACE(size.width());
    // A first opening: no widths saved by an earlier dialog.
    QTemporaryDir settings;
    // Has to precede the dialog, because setPath affects only QSettings objects created
    // afterwards.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QWidget window;
    QtPlatformShell shell(window);
    shell.ChooseFile("Ouvrir une vidéo", {}, folders.top.toStdString(), [](std::string) {});
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->resize(size);
    dialog->setViewMode(QFileDialog::Detail);
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* typed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(typed, nullptr);
    // The path alone is not enough, since the dialog can change folder before its rows are loaded;
    // the row count shows that the list is complete. Canonical paths keep a symbolic link in the
    // temporary path from spoiling the comparison.
    const auto listed = [&](const QString& folder, int rows) {
      return QDir(dialog->directory()).canonicalPath() == QDir(folder).canonicalPath() && view->model() != nullptr &&
             view->model()->rowCount(view->rootIndex()) == rows;
    };
    const auto doubleClick = [&](const QString& name) {
      // Searches the rows under the view's root for one exact name. visualRect answers in viewport
      // coordinates, which is why the clicks go to the viewport and not to the view.
      const QModelIndexList found = view->model()->match(view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole,
                                                        name, 1, Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1);
      const QPoint at = view->visualRect(found.front()).center();
      // A first click selects, the second press of the pair opens.
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    };
    // Typed in the name field, then "Ouvrir", as Enter does.
    const auto type = [&](const QString& path) {
      typed->setText(path);
      QMetaObject::invokeMethod(dialog, "accept");
    };
    // The steps build on one another: the back button leads to "Prises" only because the parent
    // was typed after visiting it.
    const struct {
      const char* step;
      std::function<void()> go;
      QString folder;
      int rows;
      bool namesWhole;
    } steps[] = {
        {"opened", [] {}, folders.top, 2, true},
        {"a folder double-clicked", [&] { doubleClick(QStringLiteral("Prises")); }, folders.takes, 32, false},
        {"the parent typed", [&] { type(folders.top); }, folders.top, 2, true},
        {"a folder listed before, by the back button",
         [&] { QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("backButton")), Qt::LeftButton); },
         folders.takes, 32, false},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.step);
      step.go();
      ASSERT_TRUE(QTest::qWaitFor([&] { return listed(step.folder, step.rows); }, 5000))
          << dialog->directory().path().toStdString();
      QString cut;
      // Column 0 holds the names. Where the 62-character one is listed the names may be shortened,
      // so checking starts at column 1.
      for (int column = step.namesWhole ? 0 : 1; column <= 3; ++column) {
        // Widths may settle after the rows appear, so this waits first. The check is repeated
        // below because the wait can also end by running out of rounds.
        SpinUntil([&] { return ShowsWholeTexts(*view, column, view->rootIndex(), &cut); });
        EXPECT_TRUE(ShowsWholeTexts(*view, column, view->rootIndex(), &cut)) << column << ": " << cut.toStdString();
      }
      // Nothing past the right edge: the names give way, cut in their middle.
      EXPECT_LE(view->header()->length(), view->viewport()->width());
      EXPECT_EQ(view->textElideMode(), Qt::ElideMiddle);
    }
    dialog->reject();
    SpinUntil([&] { return window.findChild<QFileDialog*>() == nullptr; });
  }
  // The temporary settings folders are gone by now, so the process-wide path returns to the usual
  // place for user configuration.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

// A PATH of its own, with or without a stand-in xdg-open: `ls`, which succeeds only when given
// one existing folder, or `false`.
class FolderOpeners : public ::testing::Test {
 protected:
  // The old PATH is saved in the initialiser list, before the body replaces it with an empty
  // folder. Until InstallXdgOpen adds a link there, a lookup through PATH finds no program at all.
  FolderOpeners() : saved_path_(qgetenv("PATH")) { qputenv("PATH", bin_.path().toLocal8Bit()); }
  ~FolderOpeners() override { qputenv("PATH", saved_path_); }

  void InstallXdgOpen(const char* program) {
    // Searches the saved PATH, as the current one leads only to `bin_`. The link's name is what
    // makes the program answer as xdg-open.
    ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable(QString::fromLatin1(program),
                                                           QString::fromLocal8Bit(saved_path_).split(u':')),
                            bin_.filePath(QStringLiteral("xdg-open"))));
  }

  // A take in a folder whose name a shell would split and expand.
  QString Take() {
    const QString folder = takes_.filePath(QStringLiteral("prises \"1\"; $(x) *"));
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString take = folder + QStringLiteral("/prise.mp4");
    QFile(take).open(QIODevice::WriteOnly);
    return take;
  }

  std::optional<bool> Reveal(const QString& path) {
    QWidget window;
    QtPlatformShell shell(window);
    std::optional<bool> shown;
    shell.RevealFile(path.toStdString(), [&](bool answer) { shown = answer; });
    // nullopt means that no answer came within ten seconds. It equals neither true nor false, so
    // the callers' comparisons fail on it.
    if (!QTest::qWaitFor([&] { return shown.has_value(); }, 10'000)) return std::nullopt;
    return shown;
  }

  QTemporaryDir bin_;
  QTemporaryDir takes_;
  QByteArray saved_path_;
};

// No file manager answers on this test's D-Bus, nor a desktop portal.
TEST_F(FolderOpeners, WithoutAFileManagerTheFolderGoesToXdgOpenAsItsOneArgument) {
  InstallXdgOpen("ls");
  EXPECT_EQ(Reveal(Take()), true);
}

TEST_F(FolderOpeners, NothingToShowTheFolderIsSaid) {
  const QString take = Take();
  // Tried first with no xdg-open to start, then with one that starts and exits with a failure.
  // Both must be answered false, not left unanswered.
  EXPECT_EQ(Reveal(take), false);
  InstallXdgOpen("false");
  EXPECT_EQ(Reveal(take), false);
}

}  // namespace
}  // namespace orvane::engine

int main(int argc, char** argv) {
  // Listing the tests happens without a display too.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // Comes after InitGoogleTest, which takes its own flags out of argv, and after the platform
  // variable is set, because QApplication reads it when constructed.
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
