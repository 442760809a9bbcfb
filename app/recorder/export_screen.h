#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>

#include "export_choices.h"
#include <app/apparence/theme_orvane.h>

class OrvaneCapture;
class QBoxLayout;
class QScrollArea;
class QVBoxLayout;
class ChipChoice;
class Hint;
class LabelledSlider;
class LiveEstimate;
class Panel;
class RecorderButton;
class Segmented;
class SwitchRow;
class ThemedText;

// The output size that a resolution gives a take of `width` × `height` in a format, "1280×720":
// even sides, the vertical format always from its 1080×1920 frame; empty when the take's size is
// not known.
QString exportShape(OrvaneOutputFormat format, int width, int height, OrvaneResolution resolution);

// A voice gain as the sliders show it: "+3 dB", "0 dB", "-5 dB".
QString exportGainText(double gainDb);

// The "Paramètres d'export" page. Pushed on the navigator; pops with true for "Exporter" and false
// for the back button. Every control writes straight into the given settings.
class ExportScreen : public QWidget, public Reconstructible {
  Q_OBJECT

 public:
  struct Take {
    QString videoPath;
    QString metadataPath;
    QList<OrvaneSegment> kept;
    int width = 0;
    int height = 0;
    bool hasAudio = false;
    std::chrono::microseconds exportDuration{0};
  };

  ExportScreen(OrvaneCapture& capture, ExportChoices& settings, Take take, std::function<QCoro::Task<>()> pickMusic,
               QWidget* parent = nullptr);

  ExportChoices& settings() const { return _settings; }
  // The size under each resolution chip, in the resolutions' order.
  const QStringList& resolutionDetails() const { return _resolutionShapes; }
  // Every view shows the settings again (after a change made elsewhere, or of the palette).
  void reconstruire() override;

  // Screens narrower than this show the sound column under the video column.
  static constexpr int kTwoColumnsWidth = 720;
  // Screens lower than this scroll their header and bottom bar with the columns.
  static constexpr int kFixedBarsHeight = 620;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int _masterLongSide() const;
  QString _shapeFor(OrvaneResolution resolution) const;
  QWidget* _header();
  QWidget* _bottomBar();
  QWidget* _videoColumn();
  QWidget* _soundColumn();
  QWidget* _musicPanel();
  void _rebuild();
  void _placeBars(bool fixed);
  void _arrangeColumns();
  void _pop(bool exportNow);
  QCoro::Task<> _openMusicScreen();

  OrvaneCapture& _capture;
  ExportChoices& _settings;
  Take _take;
  // Kept for the music screen's own-file choice.
  std::function<QCoro::Task<>()> _pickMusic;

  QVBoxLayout* _outer = nullptr;
  QScrollArea* _scroll = nullptr;
  QVBoxLayout* _page = nullptr;
  QWidget* _headerBar = nullptr;
  QWidget* _bottom = nullptr;
  QWidget* _columns = nullptr;
  QBoxLayout* _columnsLayout = nullptr;
  bool _barsFixed = true;

  Segmented* _format = nullptr;
  Hint* _formatHint = nullptr;
  LabelledSlider* _zoom = nullptr;
  SwitchRow* _clickEffect = nullptr;
  Panel* _sizePanel = nullptr;
  ChipChoice* _resolution = nullptr;
  QStringList _resolutionShapes;
  Hint* _resolutionHint = nullptr;
  ChipChoice* _quality = nullptr;
  Hint* _qualityHint = nullptr;
  SwitchRow* _includeAudio = nullptr;
  Hint* _audioOffHint = nullptr;
  QWidget* _soundControls = nullptr;
  Segmented* _audioStyle = nullptr;
  Hint* _styleHint = nullptr;
  SwitchRow* _denoise = nullptr;
  LabelledSlider* _volume = nullptr;
  Hint* _noSoundHint = nullptr;
  Panel* _music = nullptr;
  Hint* _noMusicHint = nullptr;
  QWidget* _musicChosen = nullptr;
  ThemedText* _musicName = nullptr;
  ThemedText* _musicVolume = nullptr;
  Hint* _musicLoopHint = nullptr;
  RecorderButton* _musicButton = nullptr;
  LiveEstimate* _estimate = nullptr;
};
