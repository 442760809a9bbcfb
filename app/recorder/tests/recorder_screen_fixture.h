#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include <app/test_support/plugin_engine.h>

namespace recorder_testing {

// The recorder's screens over the real capture plugin, as the program builds them without the
// application library, in a window of the test's own. The plugin writes under a home of the
// test's own; the X server's and the sound server's credentials stay where the real home has them.
class RecorderScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    const QString realHome = QDir::homePath();
    if (qEnvironmentVariableIsEmpty("XAUTHORITY")) qputenv("XAUTHORITY", QFile::encodeName(realHome + "/.Xauthority"));
    const QString cookie = realHome + "/.config/pulse/cookie";
    if (qEnvironmentVariableIsEmpty("PULSE_COOKIE") && QFileInfo::exists(cookie)) {
      qputenv("PULSE_COOKIE", QFile::encodeName(cookie));
    }
    videos = home.filePath(QStringLiteral("Videos"));
    ASSERT_TRUE(QDir().mkpath(videos));
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_VIDEOS_DIR", QFile::encodeName(videos));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    engine = std::make_unique<orvane_app_test::CapturePluginEngine>(window);
  }

  void TearDown() override {
    // The screens go before the plugin, as in the program.
    delete page.data();
    engine.reset();
  }

  // Puts `widget` alone in the test's window, at `size`, and shows it.
  template <typename Widget>
  Widget* fill(Widget* widget, QSize size = {1040, 900}) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
    window.resize(size);
    window.show();
    page = widget;
    return widget;
  }

  QTemporaryDir home;
  QString videos;
  QWidget window;
  std::unique_ptr<orvane_app_test::CapturePluginEngine> engine;
  QPointer<QWidget> page;
};

}  // namespace recorder_testing
