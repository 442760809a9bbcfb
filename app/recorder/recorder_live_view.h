#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

#include <app/apparence/controles/panel.h>
#include <orvane_capture/capture_types.h>

class RecorderButton;
class ThemedText;

// A figure of the live readout: the value (fixed-width digits; red when it tells of a fault) over
// its faint caption.
class ReadoutStat : public QWidget {
  Q_OBJECT

 public:
  ReadoutStat(const QString& caption, QWidget* parent = nullptr);

  void setValue(const QString& value, bool alarm);
  QString value() const;
  bool alarm() const { return _alarm; }

 private:
  ThemedText* _value;
  bool _alarm = false;
};

// The sound level of a running take: a microphone and a bar filled to the square root of the
// level, orange when loud; a struck-out microphone and a warning when nothing is heard.
class LevelMeter : public QWidget {
  Q_OBJECT

 public:
  // Below this the microphone counts as silent.
  static constexpr double kSilence = 0.004;
  static constexpr double kLoud = 0.7;
  static inline const QString kSilentWarning =
      QStringLiteral("Le micro ne capte rien. Vérifiez qu'il est branché, choisi ci-dessus et non coupé.");

  explicit LevelMeter(QWidget* parent = nullptr);

  void setLevel(double level);
  double level() const { return _level; }
  bool silent() const;
  // The filled part of the bar, 0 to 1.
  double fraction() const;
  QColor fillColour() const;
  QString iconName() const;
  bool warningShown() const;

 private:
  class Bar;

  double _level = 0;
  ThemedText* _icon;
  Bar* _bar;
  QWidget* _warning;
};

// The running take: the pulsing recording dot, the elapsed time, frames, real rate and dropped
// frames, the sound level when the take has sound, and the retake button with its shortcut.
class LiveReadout : public Panel {
  Q_OBJECT

 public:
  explicit LiveReadout(std::function<void()> retake, QWidget* parent = nullptr);

  // `pulse` 0 is the full dot, 1 its faintest (a quarter).
  void setValues(const RecordingState& state, int retakeCount, const QString& retakeShortcut);
  void setPulse(double pulse);

  QString clockText() const;
  ReadoutStat* frames() const { return _frames; }
  ReadoutStat* rate() const { return _rate; }
  ReadoutStat* dropped() const { return _dropped; }
  LevelMeter* meter() const { return _meter; }
  RecorderButton* retakeButton() const { return _retake; }
  QString shortcutText() const;
  double dotOpacity() const { return _dotOpacity; }

 private:
  class Dot;

  Dot* _dot;
  double _dotOpacity = 1;
  ThemedText* _clock;
  ReadoutStat* _frames;
  ReadoutStat* _rate;
  ReadoutStat* _dropped;
  QWidget* _meterBox;
  LevelMeter* _meter;
  RecorderButton* _retake;
  ThemedText* _shortcut;
};
