/*
 * Shows a running take: clock, frame figures, sound level and retake button.
 * LiveReadout::setValues() receives a whole recording state and spreads it over the parts, while
 * setPulse() changes nothing but the dot, so the animation can run without touching the texts. The
 * small painted widgets, the bar and the dot, hold no values; they read their owner through a
 * reference when painting, so the owner must call update() on them after a change. Colours that
 * depend on state work the same way, through functions.
 */
#include "recorder_live_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/format_nombres.h>
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>
#include "recorder_clocks.h"
#include "recorder_widgets.h"

ReadoutStat::ReadoutStat(const QString& caption, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  // The colour function reads `_alarm` whenever it is called, so the value turns red without being
  // given a new colour.
  _value = new ThemedText(QStringLiteral("0"), Polices::texte(15, QFont::DemiBold),
                          [this] { return _alarm ? RecorderColours::error() : RecorderColours::text(); }, this);
  _value->setAlignment(Qt::AlignCenter);
  auto* label = new ThemedText(caption, Polices::texte(10.5), [] { return RecorderColours::faint(); }, this);
  label->setAlignment(Qt::AlignCenter);
  column->addWidget(_value, 0, Qt::AlignHCenter);
  column->addWidget(label, 0, Qt::AlignHCenter);
}

void ReadoutStat::setValue(const QString& value, bool alarm) {
  _value->setText(value);
  if (alarm != _alarm) {
    _alarm = alarm;
    // An alarm can change while the text stays the same, so the repaint is asked for here.
    _value->update();
  }
}

QString ReadoutStat::value() const { return _value->text(); }

class LevelMeter::Bar : public QWidget {
 public:
  explicit Bar(const LevelMeter& meter, QWidget* parent) : QWidget(parent), _meter(meter) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(RecorderColours::divider());
    painter.drawRoundedRect(QRectF(rect()), 3, 3);
    const double filled = width() * _meter.fraction();
    // At level zero the empty track stays alone; the minimum width below would otherwise show a
    // dot of sound.
    if (filled <= 0) return;
    painter.setBrush(_meter.fillColour());
    // At least 6 pixels wide, twice the corner radius, so that both ends stay round: a level of
    // 0.0001 on a 260-pixel bar fills 2.6 pixels and is drawn as 6.
    painter.drawRoundedRect(QRectF(0, 0, std::max(filled, 6.0), height()), 3, 3);
  }

 private:
  const LevelMeter& _meter;
};

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  _icon = makeGlyph(Icones::code(u"mic_none"), 14,
                    [this] { return silent() ? RecorderColours::warning() : RecorderColours::faint(); }, this);
  row->addWidget(_icon);
  _bar = new Bar(*this, this);
  row->addWidget(_bar, 1, Qt::AlignVCenter);
  column->addLayout(row);
  auto* warning = new ThemedText(kSilentWarning, Polices::texte(11.5), [] { return RecorderColours::warning(); }, this);
  warning->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  warning->setWrapped(1.35);
  _warning = warning;
  column->addWidget(_warning);
  // Comes last because it writes to the icon, the warning and the bar. A new meter therefore
  // starts as silent, with its warning on.
  setLevel(0);
}

// Sole writer of the level: icon, warning and bar are refreshed together here, so they cannot
// disagree. NaN and infinities become 0 and so count as silence; a NaN kept as is would fail every
// comparison and pass for sound.
void LevelMeter::setLevel(double level) {
  _level = std::isfinite(level) ? level : 0;
  _icon->setText(Icones::texte(Icones::code(iconName())));
  _icon->update();
  _warning->setVisible(silent());
  _bar->update();
}

// The limit itself counts as heard: 0.004 is not silent, 0.0039 is, and so is a negative level.
bool LevelMeter::silent() const { return _level < kSilence; }

// The square root makes quiet sound visible: 0.01 fills a tenth of the bar and 0.25 half of it.
// Levels above 1 fill it whole, and zero or less leaves it empty.
double LevelMeter::fraction() const { return _level > 0 ? std::sqrt(std::clamp(_level, 0.0, 1.0)) : 0.0; }

QColor LevelMeter::fillColour() const { return _level > kLoud ? RecorderColours::warning() : RecorderColours::accent(); }

QString LevelMeter::iconName() const { return silent() ? QStringLiteral("mic_off") : QStringLiteral("mic_none"); }

// Tells whether the warning would show if the meter itself did; isVisible() would be false
// whenever the meter or its window is hidden.
bool LevelMeter::warningShown() const { return _warning->isVisibleTo(this); }

class LiveReadout::Dot : public QWidget {
 public:
  explicit Dot(const LiveReadout& readout, QWidget* parent) : QWidget(parent), _readout(readout) { setFixedSize(9, 9); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(_readout._dotOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(RecorderColours::error());
    painter.drawEllipse(QRectF(rect()));
  }

 private:
  const LiveReadout& _readout;
};

// Builds every part once, then fills them through setValues(), which needs them all to exist.
// Later changes only alter texts, colours and visibility.
LiveReadout::LiveReadout(std::function<void()> retake, QWidget* parent) : Panel(std::nullopt, parent) {
  content()->setContentsMargins(24, 22, 24, 20);

  auto* caption = new QHBoxLayout();
  caption->setSpacing(10);
  caption->addStretch(1);
  _dot = new Dot(*this, this);
  caption->addWidget(_dot, 0, Qt::AlignVCenter);
  caption->addWidget(new ThemedText(QStringLiteral("ENREGISTREMENT"), Polices::texte(10.5, QFont::DemiBold, 2),
                                    [] { return RecorderColours::secondary(); }, this),
                     0, Qt::AlignVCenter);
  caption->addStretch(1);
  content()->addLayout(caption);

  content()->addSpacing(14);
  _clock = new ThemedText(readoutClock(std::chrono::microseconds(0)), Polices::texte(46, QFont::Light),
                          [] { return RecorderColours::text(); }, this);
  _clock->setAlignment(Qt::AlignCenter);
  content()->addWidget(_clock, 0, Qt::AlignHCenter);

  content()->addSpacing(16);
  auto* figures = new QHBoxLayout();
  figures->setSpacing(0);
  _frames = new ReadoutStat(QStringLiteral("Images"), this);
  _rate = new ReadoutStat(QStringLiteral("FPS réel"), this);
  _dropped = new ReadoutStat(QStringLiteral("Perdues"), this);
  // Equal stretches give the three figures the same width, so a growing number does not push its
  // neighbours.
  for (ReadoutStat* stat : {_frames, _rate, _dropped}) figures->addWidget(stat, 1);
  content()->addLayout(figures);

  // The box carries the 16-pixel gap above the meter, so hiding it for a take without sound
  // removes the gap too.
  _meterBox = new QWidget(this);
  auto* meter = new QVBoxLayout(_meterBox);
  meter->setContentsMargins(0, 16, 0, 0);
  _meter = new LevelMeter(_meterBox);
  _meter->setMaximumWidth(360);
  meter->addWidget(_meter, 0, Qt::AlignHCenter);
  _meter->setMinimumWidth(260);
  content()->addWidget(_meterBox);

  content()->addSpacing(18);
  _retake = new RecorderButton(RecorderButton::Kind::outlined, QStringLiteral("Marquer une reprise"),
                               Icones::code(u"replay"), [] { return RecorderColours::secondary(); }, this);
  connect(_retake, &QAbstractButton::clicked, this, [retake = std::move(retake)] {
    if (retake) retake();
  });
  content()->addWidget(_retake, 0, Qt::AlignHCenter);
  content()->addSpacing(6);
  _shortcut = new ThemedText(QString(), Polices::texte(10.5), [] { return RecorderColours::faint(); }, this);
  _shortcut->setAlignment(Qt::AlignCenter);
  content()->addWidget(_shortcut, 0, Qt::AlignHCenter);

  // Gives the empty texts their first content; the shortcut named here stands until the next call
  // passes another.
  setValues(RecordingState{}, 0, QStringLiteral("Ctrl+Alt+R"));
}

void LiveReadout::setValues(const RecordingState& state, int retakeCount, const QString& retakeShortcut) {
  _clock->setText(readoutClock(state.elapsed));
  _frames->setValue(QString::number(state.frameCount), false);
  _rate->setValue(nombrePoint(state.effectiveFps(), 1), false);
  _dropped->setValue(QString::number(state.droppedCount), state.droppedCount > 0);
  // A negative level means that the take has no sound, unlike 0, which is a silent microphone and
  // brings up the warning. The hidden meter keeps its last level.
  const bool sound = state.audioLevel >= 0;
  _meterBox->setVisible(sound);
  if (sound) _meter->setLevel(state.audioLevel);

  const bool marked = retakeCount > 0;
  _retake->setLabel(marked ? QStringLiteral("Reprise marquée ×") + QString::number(retakeCount)
                           : QStringLiteral("Marquer une reprise"));
  // Both colours are set in both branches, so a count that falls back to 0 for a new take also
  // clears the orange.
  if (marked) {
    _retake->setColour([] { return RecorderColours::warning(); });
    _retake->setBorderColour([] { return withOpacity(RecorderColours::warning(), 0.5); });
  } else {
    _retake->setColour([] { return RecorderColours::secondary(); });
    _retake->setBorderColour([] { return RecorderColours::divider(); });
  }
  _shortcut->setText(QStringLiteral("ou ") + retakeShortcut + QStringLiteral(" depuis n'importe quelle application"));
}

void LiveReadout::setPulse(double pulse) {
  // Maps the pulse to an opacity: 0 gives 1, 0.5 gives 0.625 and 1 gives 0.25. Values out of range
  // are clamped, and a non-finite one gives the full dot.
  const double opacity = 1.0 - 0.75 * std::clamp(std::isfinite(pulse) ? pulse : 0.0, 0.0, 1.0);
  // An exact comparison is enough, as it only spares a repaint when the same pulse comes again.
  if (opacity == _dotOpacity) return;
  _dotOpacity = opacity;
  _dot->update();
}

QString LiveReadout::clockText() const { return _clock->text(); }

QString LiveReadout::shortcutText() const { return _shortcut->text(); }
