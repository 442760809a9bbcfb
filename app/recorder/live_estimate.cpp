/*
 * Shows what an export with the current choices would give, as one line or as a row of figures,
 * and keeps it in step with the settings. The first show asks at once; later descriptions pass
 * through _refresh, which drops repeats and lets a timer run before _fetch asks. The answer
 * arrives asynchronously in _estimate, and _build turns that optional into the visible page of a
 * stacked layout: the waiting text when it is empty, the figures when it is set.
 */
#include "live_estimate.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStackedLayout>

#include <app/apparence/controles/flow_layout.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/stat.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/polices.h>
#include "recorder_clocks.h"
#include <orvane_capture/orvane_capture.h>

namespace {

QColor faint() { return PanelColours::current().hintText; }
QColor secondary() { return PanelColours::current().labelText; }
QColor accent() { return PanelColours::current().accent; }

// A copy has a known size, so its line carries neither a bitrate nor the ≈ sign of a computed
// size.
QString compactLine(const OrvaneExportEstimate& estimate) {
  const QString head = estimate.shape() + QStringLiteral(" · ") + readoutClock(estimate.duration) + QStringLiteral(" · ");
  if (estimate.isCopy) {
    return head + OrvaneExportEstimate::formatBytes(estimate.bytes) + QStringLiteral(" (copie de la prise originale)");
  }
  return head + estimate.bitrateLabel() + QStringLiteral(" · ≈ ") + OrvaneExportEstimate::formatBytes(estimate.bytes);
}

}  // namespace

LiveEstimate::LiveEstimate(OrvaneCapture& capture, QString videoPath, QString metadataPath, ExportChoices& settings,
                           QList<OrvaneSegment> kept, bool compact, QWidget* parent)
    : QWidget(parent),
      _capture(capture),
      _videoPath(std::move(videoPath)),
      _metadataPath(std::move(metadataPath)),
      _settings(settings),
      _kept(std::move(kept)),
      _compact(compact) {
  // Single shot, and start() on a running timer begins the wait again: three changes 100 ms apart
  // give one request, 160 ms after the last.
  _debounce.setSingleShot(true);
  _debounce.setInterval(kQuietMilliseconds);
  connect(&_debounce, &QTimer::timeout, this, [this] { _fetch(); });

  auto* pile = new QStackedLayout(this);
  pile->setContentsMargins(0, 0, 0, 0);
  _waiting = new ThemedText(QStringLiteral("Calcul de la taille…"), Polices::texte(12), faint, this);
  _waiting->setObjectName(QStringLiteral("waiting"));
  _waiting->setFixedHeight(34);
  _waiting->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  pile->addWidget(_waiting);

  if (_compact) {
    _line = new ThemedText(QString(), Polices::texte(12), secondary, this);
    _line->setObjectName(QStringLiteral("line"));
    _line->setWrapped(1.3);
    pile->addWidget(_line);
  } else {
    _figures = new QWidget(this);
    auto* ligne = new QHBoxLayout(_figures);
    ligne->setContentsMargins(0, 0, 0, 0);
    ligne->setSpacing(22);
    _size = new Stat(QStringLiteral("Taille estimée"), QString(), std::nullopt, true, _figures);
    _size->setObjectName(QStringLiteral("size"));
    // The accent is read at each paint, so that the figure follows a change of palette.
    _size->valueLabel()->setColour(accent);
    ligne->addWidget(_size, 0, Qt::AlignBottom);
    auto* autres = new QWidget(_figures);
    auto* flux = new FlowLayout(22, 6, autres);
    _shape = new Stat(QStringLiteral("Image"), QString(), std::nullopt, false, autres);
    _shape->setObjectName(QStringLiteral("shape"));
    _duration = new Stat(QStringLiteral("Durée"), QString(), std::nullopt, false, autres);
    _duration->setObjectName(QStringLiteral("duration"));
    _bitrate = new Stat(QStringLiteral("Débit"), QString(), std::nullopt, false, autres);
    _bitrate->setObjectName(QStringLiteral("bitrate"));
    for (Stat* figure : {_shape, _duration, _bitrate}) flux->addWidget(figure);
    // The figures wrap when the row is narrow, so their height depends on their width; the policy
    // has to say so for the parent layout to take it into account.
    QSizePolicy politique(QSizePolicy::Expanding, QSizePolicy::Preferred);
    politique.setHeightForWidth(true);
    autres->setSizePolicy(politique);
    ligne->addWidget(autres, 1, Qt::AlignBottom);
    pile->addWidget(_figures);
  }
  _build();
}

// The three fields are stored before _refresh, which compares them with those of the last request.
void LiveEstimate::describe(QString videoPath, QString metadataPath, QList<OrvaneSegment> kept) {
  _videoPath = std::move(videoPath);
  _metadataPath = std::move(metadataPath);
  _kept = std::move(kept);
  _refresh();
}

// Only the first show asks. Coming back after being hidden keeps the estimate already there.
void LiveEstimate::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_shown) return;
  _shown = true;
  _refresh(true);
}

void LiveEstimate::_refresh(bool immediate) {
  const QString signature = _settings.signature(_kept);
  // Another take with the same choices still needs its own estimate.
  const bool sameTake = _videoPath == _lastVideoPath && _metadataPath == _lastMetadataPath;
  // An immediate request goes through even when nothing changed.
  if (!immediate && signature == _lastSignature && sameTake) return;
  _lastSignature = signature;
  _lastVideoPath = _videoPath;
  _lastMetadataPath = _metadataPath;
  // Cancels a delayed request, which would otherwise follow an immediate one with the same
  // question.
  _debounce.stop();
  if (immediate) {
    _fetch();
  } else {
    _debounce.start();
  }
}

QCoro::Task<> LiveEstimate::_fetch() {
  // Runs on its own: nothing may leave it, and only the newest request may show its answer.
  QPointer<LiveEstimate> self(this);
  // Each request takes a number. If request 5 answers after request 6 was sent, _generation is
  // already 6 and the answer to 5 is dropped.
  const int generation = ++_generation;
  std::optional<OrvaneExportEstimate> answer;
  try {
    answer = co_await estimateExport(_capture, _videoPath, _metadataPath, _settings, _kept);
  } catch (...) {
    // Silent: the view goes back to its waiting text until a later request succeeds.
  }
  // The pointer is tested first, since _generation belongs to a widget that may have been deleted
  // during the wait.
  if (self == nullptr || _generation != generation) co_return;
  _estimate = std::move(answer);
  _build();
}

void LiveEstimate::_build() {
  auto* pile = static_cast<QStackedLayout*>(layout());
  if (!_estimate) {
    pile->setCurrentWidget(_waiting);
    return;
  }
  const OrvaneExportEstimate& estimate = *_estimate;
  if (_compact) {
    _line->setText(compactLine(estimate));
    pile->setCurrentWidget(_line);
    return;
  }
  // Stat shows its caption in capitals.
  _size->caption()->setText(
      (estimate.isCopy ? QStringLiteral("Taille exacte") : QStringLiteral("Taille estimée")).toUpper());
  _size->setValue(estimate.sizeLabel());
  _shape->setValue(estimate.shape());
  _duration->setValue(readoutClock(estimate.duration));
  // A copy is not encoded at a chosen bitrate, so there is no figure to show.
  _bitrate->setValue(estimate.isCopy ? QStringLiteral("-") : estimate.bitrateLabel());
  pile->setCurrentWidget(_figures);
}
