/*
 * Builds the editing strip for a recorded take and turns its gestures into calls on the preview
 * controller. The controller holds the trim, the cuts, the position and the playing state; the bar
 * keeps the start of a pending cut, its enabled flag and a copy of the cuts last shown as chips.
 * Edits leave as detached coroutines, and the display catches up when the controller signals a
 * change: _refresh then rewrites the controls, rebuilds the chips if they differ and repaints the
 * marks. Playhead moves repaint the marks alone.
 */
#include "trim_bar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include <app/apparence/controles/flow_layout.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>
#include "range_slider.h"
#include "recorder_clocks.h"
#include "recorder_widgets.h"
#include <orvane_capture/preview_controller.h>

using std::chrono::microseconds;

namespace {

double secondsOf(microseconds time) { return static_cast<double>(time.count()) / 1e6; }

// NaN and infinities become 0, as llround has no defined result for them; 1.2345678 s gives
// 1,234,568 µs.
microseconds microsecondsOf(double seconds) {
  return microseconds(std::isfinite(seconds) ? std::llround(seconds * 1e6) : 0);
}

}  // namespace

CutChip::CutChip(QString label, std::function<void()> remove, QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 3, 4, 3);
  row->setSpacing(6);
  row->addWidget(makeGlyph(Icones::code(u"content_cut"), 13, [] { return RecorderColours::warning(); }, this));
  _label = new ThemedText(std::move(label), Polices::texte(11.5, QFont::Medium), [] { return RecorderColours::text(); },
                          this);
  row->addWidget(_label);
  _close = new RecorderButton(RecorderButton::Kind::text, QString(), Icones::code(u"close"),
                              [] { return RecorderColours::secondary(); }, this);
  _close->setIconPixels(14);
  _close->setToolTip(QStringLiteral("Rétablir ce passage"));
  _close->setFixedSize(22, 22);
  row->addWidget(_close);
  // _remove is read at the time of the click, so setRemove can replace the action without a new
  // connection.
  connect(_close, &QAbstractButton::clicked, this, [this] {
    if (_remove) _remove();
  });
  // Comes last because it enables or disables _close, which must exist by then.
  setRemove(std::move(remove));
}

QString CutChip::label() const { return _label->text(); }

void CutChip::setRemove(std::function<void()> remove) {
  _remove = std::move(remove);
  _close->setEnabled(static_cast<bool>(_remove));
}

void CutChip::paintEvent(QPaintEvent*) {
  const QColor warning = RecorderColours::warning();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(withOpacity(warning, 0.40), 1));
  painter.setBrush(withOpacity(warning, 0.12));
  // Half a pixel inwards, so that the one-pixel outline, centred on the path, is not clipped by
  // the widget's edge.
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Half the height gives fully round ends: a chip 28 pixels high has a pill of 27 and a radius of
  // 13.5. The cap of 20 acts once the pill is over 40 high.
  const double radius = std::min(20.0, pill.height() / 2);
  painter.drawRoundedRect(pill, radius, radius);
}

// Drawn over the slider and blind to the pointer: the cuts as bands, the pending cut's start and
// the playhead.
class TrimBar::Marks : public QWidget {
 public:
  Marks(const TrimBar& bar, QWidget* parent) : QWidget(parent), _bar(bar) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvanePreviewController& controller = _bar._controller;
    const microseconds duration = controller.duration();
    const double w = width();
    const double h = height();
    const QColor warning = RecorderColours::warning();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(warning, 0.45));
    for (const OrvaneSegment& cut : controller.cuts()) {
      const double x = markX(cut.start, duration, w);
      // A very short cut still gets one pixel. The inner max keeps the upper bound from falling
      // below the lower one on a narrow bar, which std::clamp does not allow. On a bar 224 wide, a
      // cut from 2 s to 5 s of a 10 s take runs from x = 52 to 112, a band of 60.
      const double band = std::clamp(markX(cut.end, duration, w) - x, 1.0, std::max(1.0, w - 24));
      painter.drawRoundedRect(QRectF(x, 6, band, h - 12), 2, 2);
    }
    if (_bar._cutStart) {
      painter.setBrush(warning);
      painter.drawRect(QRectF(markX(*_bar._cutStart, duration, w) - 1, 2, 2, h - 4));
    }
    // A thin dark edge keeps the white playhead visible over the light palette's pale track.
    const double x = markX(microsecondsOf(controller.position()), duration, w);
    // The edge is painted first, 3.5 pixels wide, so the 2-pixel white line over it leaves 0.75
    // showing on each side.
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawRoundedRect(QRectF(x - 1.75, 3.5, 3.5, h - 7), 1.5, 1.5);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(x - 1, 4, 2, h - 8));
  }

 private:
  const TrimBar& _bar;
};

// Time 0 falls 12 pixels from the left and the end of the take 12 from the right; times outside
// the take stick to those ends. With a width of 324 and a 10 s take, 2.5 s lands at 12 + 300 ×
// 0.25 = 87. A duration of zero puts every time at 12 instead of dividing by it.
double TrimBar::markX(microseconds time, microseconds duration, double width) {
  const double fraction =
      duration.count() > 0 ? std::clamp(static_cast<double>(time.count()) / static_cast<double>(duration.count()), 0.0, 1.0)
                           : 0.0;
  return 12 + (width - 24) * fraction;
}

TrimBar::TrimBar(OrvanePreviewController& controller, bool enabled, QWidget* parent)
    : QWidget(parent), _controller(controller), _enabled(enabled) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  auto* track = new QWidget(this);
  auto* stack = new QGridLayout(track);
  stack->setContentsMargins(0, 0, 0, 0);
  _slider = new RangeSlider(track);
  _marks = new Marks(*this, track);
  stack->addWidget(_slider, 0, 0);
  // Shares the slider's cell so that both cover the same area; as the later sibling, _marks is
  // stacked above.
  stack->addWidget(_marks, 0, 0);
  column->addWidget(track);
  connect(_slider, &RangeSlider::moved, this, &TrimBar::_onSliderMoved);

  const auto text = [] { return RecorderColours::text(); };
  const auto accent = [] { return RecorderColours::accent(); };

  auto* first = new QHBoxLayout();
  first->setSpacing(8);
  _play = new RecorderButton(RecorderButton::Kind::text, QString(), Icones::code(u"play_arrow"), text, this);
  _play->setIconPixels(20);
  _play->setObjectName(QStringLiteral("lecture"));
  // The icon is not touched here: it follows playingChanged through _refresh.
  connect(_play, &QAbstractButton::clicked, this, [this] { runDetached(_controller.togglePlay(), "preview"); });
  first->addWidget(_play);
  _kept = new ThemedText(QString(), Polices::texte(12.5), [] { return RecorderColours::secondary(); }, this);
  _kept->setWrapped(1.3);
  first->addWidget(_kept, 1, Qt::AlignVCenter);
  _keepAll = new RecorderButton(RecorderButton::Kind::text, QStringLiteral("Tout garder"), Icones::code(u"restore"),
                                accent, this);
  connect(_keepAll, &QAbstractButton::clicked, this, [this] {
    // The controller is a parameter, not a capture: captures live in this temporary lambda and
    // would be gone once the coroutine resumes, while parameters are kept in its frame.
    runDetached(
        [](OrvanePreviewController& controller) -> QCoro::Task<> {
          // The controller may be destroyed while resetTrim is awaited; the pointer then reads
          // null and clearCuts is not called.
          QPointer<OrvanePreviewController> alive(&controller);
          co_await controller.resetTrim();
          if (alive != nullptr) co_await controller.clearCuts();
        }(_controller),
        "preview");
  });
  first->addWidget(_keepAll);
  column->addLayout(first);

  auto* second = new QHBoxLayout();
  second->setSpacing(8);
  _cut = new RecorderButton(RecorderButton::Kind::outlined, QString(), 0, text, this);
  _cut->setIconPixels(15);
  connect(_cut, &QAbstractButton::clicked, this, [this] { runDetached(onCutButton(), "cut"); });
  second->addWidget(_cut);
  _cancel = new RecorderButton(RecorderButton::Kind::text, QStringLiteral("Annuler"), 0,
                               [] { return RecorderColours::secondary(); }, this);
  // Nothing about a cut reaches the controller before the second press, so cancelling only clears
  // local state.
  connect(_cancel, &QAbstractButton::clicked, this, [this] {
    _cutStart.reset();
    _refresh();
  });
  second->addWidget(_cancel);
  second->addStretch(1);
  _since = new ThemedText(QString(), Polices::texte(12, QFont::Medium), [] { return RecorderColours::warning(); }, this);
  second->addWidget(_since);
  column->addLayout(second);

  _chipBox = new QWidget(this);
  new FlowLayout(6, 6, _chipBox);
  QSizePolicy chipsPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Chips that wrap take more height in a narrower bar, and the column asks for it only with this
  // flag set.
  chipsPolicy.setHeightForWidth(true);
  _chipBox->setSizePolicy(chipsPolicy);
  column->addWidget(_chipBox);

  connect(&_controller, &OrvanePreviewController::changed, this, &TrimBar::_refresh);
  connect(&_controller, &OrvanePreviewController::positionChanged, _marks, [this] { _marks->update(); });
  connect(&_controller, &OrvanePreviewController::playingChanged, this, &TrimBar::_refresh);
  // The first fill: the cut button and the texts were created empty and get their content here.
  _refresh();
}

void TrimBar::setBarEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  _refresh();
}

void TrimBar::dropPendingCut() {
  if (!_cutStart) return;
  _cutStart.reset();
  _refresh();
}

QString TrimBar::keptText() const { return _kept->text(); }

// Visibility is asked relative to the bar, so the answer is right even while the bar itself is not
// on screen.
QString TrimBar::cutStartText() const { return _since->isVisibleTo(this) ? _since->text() : QString(); }

QCoro::Task<> TrimBar::onCutButton() {
  const microseconds playhead = microsecondsOf(_controller.position());
  if (!_cutStart) {
    _cutStart = playhead;
    _refresh();
    co_return;
  }
  // Copied before the await, during which "Annuler" or dropPendingCut may empty _cutStart.
  const microseconds start = *_cutStart;
  QPointer<TrimBar> self(this);
  // Holds a failure of addCut until the pending state is cleared; the caller still receives it at
  // the end.
  std::exception_ptr failure;
  // The comparison is strict: presses at 4.0 s and 4.1 s make no cut. Presses at 6 s and then 4 s
  // cut from 4 s to 6 s, thanks to the min and max.
  if (std::chrono::abs(playhead - start) > kShortestCut) {
    try {
      co_await _controller.addCut(std::min(playhead, start), std::max(playhead, start));
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // The bar may have been destroyed during the await, so no member is touched without this check.
  // A cut that failed or was too short also ends the pending state, and the next press begins a
  // new one.
  if (self != nullptr) {
    _cutStart.reset();
    _refresh();
  }
  if (failure) std::rethrow_exception(failure);
}

void TrimBar::_onSliderMoved(double lower, double upper) {
  if (!_enabled) return;
  runDetached(_controller.setTrim(microsecondsOf(lower), microsecondsOf(upper)), "trim");
}

// Reads everything again from the controller and the bar's own state, so it can run after any
// change, however often.
void TrimBar::_refresh() {
  const microseconds in = _controller.trimIn();
  const microseconds out = _controller.trimOut();
  _slider->setValues(secondsOf(_controller.duration()), secondsOf(in), secondsOf(out));
  _slider->setEnabled(_enabled);

  const bool playing = _controller.playing();
  _play->setIconCode(Icones::code(playing ? u"pause" : u"play_arrow"));
  _play->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Lire la sélection"));
  _play->setEnabled(_enabled);

  _kept->setText(QStringLiteral("Conservé : ") + trimClock(out - in) + QStringLiteral("  ·  de ") + trimClock(in) +
                 QStringLiteral(" à ") + trimClock(out));
  _keepAll->setVisible(_controller.isEdited());
  _keepAll->setEnabled(_enabled);

  const bool pending = _cutStart.has_value();
  _cut->setIconCode(Icones::code(pending ? u"check" : u"content_cut"));
  _cut->setLabel(pending ? QStringLiteral("…jusqu'ici") : QStringLiteral("Couper d'ici…"));
  _cut->setColour(pending ? ThemedText::Colour([] { return RecorderColours::warning(); })
                          : ThemedText::Colour([] { return RecorderColours::text(); }));
  _cut->setBorderColour(pending ? ThemedText::Colour([] { return withOpacity(RecorderColours::warning(), 0.6); })
                                : ThemedText::Colour());
  _cut->setEnabled(_enabled);
  _cancel->setVisible(pending);
  _since->setVisible(pending);
  if (pending) _since->setText(QStringLiteral("depuis ") + trimClock(*_cutStart));

  _refreshChips();
  _marks->update();
}

void TrimBar::_refreshChips() {
  const QList<OrvaneSegment> cuts = _controller.cuts();
  // Spares the chips when play or pause alone caused the refresh. The enabled flag counts too,
  // since chips built while disabled have no remove action and must be rebuilt.
  if (cuts == _shownCuts && _enabled == _chipsEnabled && _chips.size() == cuts.size()) return;
  _shownCuts = cuts;
  _chipsEnabled = _enabled;
  // A chip may be going from its own close button's click.
  for (CutChip* chip : _chips) {
    // deleteLater leaves the chip alive until control is back in the event loop, so it is taken
    // out of the layout and hidden at once.
    _chipBox->layout()->removeWidget(chip);
    chip->hide();
    chip->deleteLater();
  }
  _chips.clear();
  for (const OrvaneSegment& cut : cuts) {
    std::function<void()> remove;
    if (_enabled) {
      // The cut is captured by value, as the list it comes from ends with this method.
      remove = [this, cut] { runDetached(_controller.removeCut(cut), "cut"); };
    }
    auto* chip = new CutChip(trimClock(cut.start) + QStringLiteral("–") + trimClock(cut.end), remove, _chipBox);
    _chipBox->layout()->addWidget(chip);
    _chips.append(chip);
  }
  _chipBox->setVisible(!cuts.isEmpty());
  _chipBox->updateGeometry();
}
