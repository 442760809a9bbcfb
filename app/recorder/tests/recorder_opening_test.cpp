// Videos opened from disk in the recorder screen over the real capture plugin: the result card says
// what the file holds, and no more. A take beside its sidecar has its cursor track; a video made
// elsewhere has none; a take cut short after its index was written lasts what is left of it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <app/recorder/preview_card.h>
#include <app/recorder/recorder_screen.h>
#include "recorder_screen_fixture.h"
#include <app/recorder/recorder_screen_state.h>
#include <app/recorder/recorder_take_view.h>
#include <app/recorder/recorder_widgets.h>

namespace {

// Generous: a loaded two-core machine probes and decodes slowly, but never this slowly.
constexpr int kStepTimeout = 30'000;

double seconds(std::chrono::microseconds duration) { return static_cast<double>(duration.count()) / 1e6; }

// A video made with the ffmpeg command line: 640×360 at 30 frames a second, with a tone, its index
// first as a finished take has it. False when ffmpeg failed.
bool makeVideo(const QString& path, double seconds) {
  QProcess ffmpeg;
  const QString length = QString::number(seconds);
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=size=640x360:rate=30:duration=") + length, QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=440:r=48000:d=") + length,
                QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                QStringLiteral("-movflags"), QStringLiteral("+faststart"), path});
  return ffmpeg.waitForFinished(120'000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// A sidecar as a take has it: its cursor's path, no lead-in.
bool writeSidecar(const QString& videoPath) {
  QString sidecar = videoPath;
  sidecar.replace(QStringLiteral(".mp4"), QStringLiteral(".orvane.json"));
  QFile file(sidecar);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(R"({"version": 6, "generator": "Orvane", "durationSeconds": 20.1, "cursorSampleRateHz": 60,
"cursor": [{"t": 0, "x": 100, "y": 100}, {"t": 1, "x": 300, "y": 200}], "clicks": [], "gaps": [],
"markers": [], "leadInSeconds": 0})");
  return file.error() == QFileDevice::NoError;
}

// Where the bytes of the video's picture `index` (in the file's order) begin; -1 when unknown.
qint64 picturePosition(const QString& path, int index) {
  QProcess ffprobe;
  ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                            QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=pos"),
                                            QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
  if (!ffprobe.waitForFinished(60'000) || ffprobe.exitCode() != 0) return -1;
  const QList<QByteArray> lines = ffprobe.readAllStandardOutput().split('\n');
  bool ok = false;
  const qint64 position = index < lines.size() ? lines.at(index).trimmed().toLongLong(&ok) : -1;
  return ok ? position : -1;
}

// The file's first `bytes`, as a copy cut short leaves it.
bool cutShort(const QString& from, const QString& to, qint64 bytes) {
  QFile source(from);
  QFile cut(to);
  if (bytes <= 0 || !source.open(QIODevice::ReadOnly) || !cut.open(QIODevice::WriteOnly)) return false;
  const QByteArray head = source.read(bytes);
  return head.size() == bytes && cut.write(head) == bytes;
}

class RecorderOpening : public recorder_testing::RecorderScreenFixture {
 protected:
  void SetUp() override {
    RecorderScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    screen = fill(new RecorderScreen(nullptr, &window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state().loading(); }, kStepTimeout));
    if (screen->body() != RecorderScreen::Body::settings) GTEST_SKIP() << "no X display to capture on DISPLAY";
  }

  // Opens the file through the button and the file dialog, as the user does, and waits for its review.
  void open(const QString& path) {
    if (screen->body() == RecorderScreen::Body::take) {
      QTest::mouseClick(screen->backButton(), Qt::LeftButton);
      ASSERT_TRUE(QTest::qWaitFor([&] { return screen->body() == RecorderScreen::Body::settings; }, kStepTimeout));
    }
    QTest::mouseClick(screen->openVideoButton(), Qt::LeftButton);
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window.findChild<QFileDialog*>()) != nullptr; }, kStepTimeout));
    // Typed into the name field, as the dialog's list may not have read the folder yet.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(path);
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const auto& take = screen->state().take();
          return screen->body() == RecorderScreen::Body::take && take && take->videoPath == path &&
                 screen->state().takeBytes().has_value();
        },
        kStepTimeout))
        << "body " << static_cast<int>(screen->body()) << ", take "
        << (screen->state().take() ? screen->state().take()->videoPath.toStdString() : std::string("none")) << ", error "
        << screen->state().error().value_or(QString()).toStdString();
  }

  QPointer<RecorderScreen> screen;
};

TEST_F(RecorderOpening, TheCardTellsWhatTheFileHolds) {
  QTemporaryDir folder;
  const QString take = folder.filePath(QStringLiteral("prise.mp4"));
  const QString cut = folder.filePath(QStringLiteral("prise-coupée.mp4"));
  const QString elsewhere = folder.filePath(QStringLiteral("ailleurs.mp4"));
  ASSERT_TRUE(makeVideo(take, 20.1) && writeSidecar(take));
  // Cut where its picture at 8.033 s (40 % of its length) begins: the pictures before it are whole.
  ASSERT_TRUE(cutShort(take, cut, picturePosition(take, 241)) && writeSidecar(cut));
  ASSERT_TRUE(makeVideo(elsewhere, 3.0));

  struct Case {
    QString path;
    QString title;
    QString detailEnd;
    bool notice;
  };
  for (const Case& c : {Case{take, QStringLiteral("Prise originale · 20.1 s · 640×360 · audio"),
                             QStringLiteral(" · 603 images · piste curseur incluse"), false},
                        Case{cut, QStringLiteral("Prise originale · 8.0 s · 640×360 · audio"),
                             QStringLiteral(" · 241 images · piste curseur incluse"), false},
                        Case{elsewhere, QStringLiteral("Prise originale · 3.0 s · 640×360 · audio"),
                             QStringLiteral(" · 90 images"), true}}) {
    SCOPED_TRACE(c.path.toStdString());
    open(c.path);
    ResultCard* card = screen->resultCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->titleText(), c.title);
    EXPECT_TRUE(card->detailText().endsWith(c.detailEnd)) << card->detailText().toStdString();
    EXPECT_EQ(screen->state().notice() == RecorderScreenState::kImportedNotice, c.notice);
    // The preview plays as long as the card says.
    PreviewCard* preview = screen->previewCard();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->waiting(); }, kStepTimeout));
    EXPECT_NEAR(seconds(screen->state().preview().duration()), seconds(screen->state().take()->duration), 0.1);
  }
}

}  // namespace
