/*
 * Assembles the recorder's page and keeps it in step with RecorderScreenState, which holds the
 * data. Clicks and shortcuts call the state, often as detached coroutines; the state emits
 * changed(), and _update() rereads it, picks one of five bodies and fills what is about to show.
 * The bodies share one scrolling column, with the error area and a band for the record button
 * below. The button and the countdown float over the page outside any layout, so _placeOverlays()
 * must run after each resize and each update.
 */
#include "recorder_screen.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include <app/comptes/bouton_compte.h>
#include <app/apparence/controles/clear_scroll_area.h>
#include "countdown_overlay.h"
#include <app/navigation/destinations.h>
#include <app/apparence/icones.h>
#include <app/aide/menu_aide.h>
#include <app/comptes/mise_a_jour_orvane.h>
#include "preview_card.h"
#include "record_button.h"
#include "recorder_banners.h"
#include "recorder_gate_view.h"
#include "recorder_header_view.h"
#include "recorder_live_view.h"
#include "recorder_screen_state.h"
#include "recorder_settings_view.h"
#include "recorder_take_view.h"
#include "recorder_widgets.h"
#include "trim_bar.h"

namespace {

constexpr int kHeaderGap = 14;
constexpr int kBottomClearance = 104;  // below the body while the record button is shown
constexpr int kErrorClearance = 96;    // below the error banner, which then sits under the body
constexpr int kButtonLift = 22;        // from the bottom edge to the record button's ring
// A longer error scrolls inside its area instead of taking more room from the body.
constexpr int kErrorMaxHeight = 120;

// A scroll area that shows its content over the page.
QScrollArea* clearScrollArea(QWidget* parent) {
  QScrollArea* area = makeClearScrollArea(parent);
  area->setAttribute(Qt::WA_TranslucentBackground);
  return area;
}

}  // namespace

// The state comes first because the views built after it are handed its preview, capture and
// export choices. The first _update() comes last, since it touches nearly every widget made here.
RecorderScreen::RecorderScreen(std::unique_ptr<RecorderAsker> asker, QWidget* parent) : QWidget(parent) {
  _state = new RecorderScreenState(this, std::move(asker));

  auto* page = new QHBoxLayout(this);
  page->setContentsMargins(20, 0, 20, 0);
  page->setSpacing(0);
  auto* column = new QWidget(this);
  column->setMaximumWidth(kColumnWidth);
  page->addWidget(column, 1);

  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(0, 18, 0, 0);
  stack->setSpacing(0);
  stack->addWidget(_buildHeader());
  stack->addSpacing(kHeaderGap);

  _scroll = clearScrollArea(column);
  auto* content = new QWidget(_scroll);
  _bodyColumn = new QVBoxLayout(content);
  _bodyColumn->setContentsMargins(0, 0, 0, 0);
  _bodyColumn->setSpacing(0);
  // With its twin after the last body, this stretch centres the visible body when it is shorter
  // than the viewport.
  _bodyColumn->addStretch(1);

  _loading = new QWidget(content);
  auto* loading = new QHBoxLayout(_loading);
  loading->addWidget(new Spinner(22, 2, _loading), 0, Qt::AlignCenter);
  _bodyColumn->addWidget(_loading);

  // A retry runs the same bootstrap again; if the permission is there by then, the next change of
  // state replaces the gate.
  _gate = new PermissionGate([this] { runDetached(_state->bootstrap(), "recorder"); }, content);
  _bodyColumn->addWidget(_gate);

  _idle = _buildIdle();
  // The build functions return widgets without a parent, so they are attached here before entering
  // the column.
  _idle->setParent(content);
  _bodyColumn->addWidget(_idle);

  _live = new LiveReadout([this] { runDetached(_state->markRetake(), "recorder"); }, content);
  _bodyColumn->addWidget(_live);

  _takeView = _buildTakeView();
  _takeView->setParent(content);
  _bodyColumn->addWidget(_takeView);

  _bodyColumn->addStretch(1);
  setClearContent(_scroll, content);
  stack->addWidget(_scroll, 1);

  _errorGap = new QWidget(column);
  _errorGap->setFixedHeight(10);
  stack->addWidget(_errorGap);
  _errorArea = clearScrollArea(column);
  _error = new ErrorBanner(_errorArea);
  setClearContent(_errorArea, _error);
  stack->addWidget(_errorArea);
  // The band of the record button, under the scroll area rather than inside its content, so that
  // the button covers nothing at any scroll position.
  _buttonBand = new QWidget(column);
  _buttonBand->setFixedHeight(kBottomClearance);
  stack->addWidget(_buttonBand);

  // Children of the screen itself and in no layout, so that they can lie over the column;
  // _placeOverlays() gives them their place and stacking order.
  _recordButton = new RecordButton(this);
  _countdown = new CountdownOverlay(this);

  _recordShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+S")), this);
  // The shortcut works in whichever of the application's windows has the focus, hence also when
  // this screen is not in front.
  _recordShortcut->setContext(Qt::ApplicationShortcut);
  connect(_recordShortcut, &QShortcut::activated, this, &RecorderScreen::_toggleFromShortcut);
  _retakeShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+R")), this);
  _retakeShortcut->setContext(Qt::ApplicationShortcut);
  // The retake button is on view during a take only, but the shortcut is active all the time, so
  // it needs this test.
  connect(_retakeShortcut, &QShortcut::activated, this, [this] {
    if (_state->state().isRecording) runDetached(_state->markRetake(), "recorder");
  });

  connect(_state, &RecorderScreenState::changed, this, &RecorderScreen::_update);
  // The pulse goes straight to the readout: each step of the animation repaints a dot instead of
  // refreshing the whole screen.
  connect(_state, &RecorderScreenState::pulseChanged, _live, &LiveReadout::setPulse);
  _update();
}

// Disconnecting first keeps a change signalled during the teardown from running _update() on
// deleted views. The pulse connection needs no such care: it ends with the readout, which goes
// with the scroll area.
RecorderScreen::~RecorderScreen() {
  // The views refer to the state's preview, client and settings: they go first.
  disconnect(_state, nullptr, this, nullptr);
  delete _scroll;
  delete _state;
}

PreviewCard* RecorderScreen::previewCard() const { return _previewCard; }

QWidget* RecorderScreen::_buildHeader() {
  auto* header = new QWidget();
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(new Wordmark(header));
  row->addSpacing(12);
  row->addStretch(1);
  row->addWidget(new BoutonCompte(nullptr, {}, header), 0, Qt::AlignVCenter);
  row->addSpacing(2);
  row->addWidget(new MenuAide(header));
  return header;
}

// Builds the body shown when there is neither a take nor a recording. The callbacks given to the
// settings follow the order of the fields they fill; the two for audio start coroutines, which are
// detached because a widget's callback cannot await them.
QWidget* RecorderScreen::_buildIdle() {
  auto* idle = new QWidget();
  auto* column = new QVBoxLayout(idle);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _settings = new CaptureSettings(
      {[this](std::optional<qint64> id) { _state->setDisplayId(id); },
       [this](int fps) { _state->setFps(fps); },
       [this](bool on) { _state->setCaptureCursor(on); },
       [this](int seconds) { _state->setCountdownSeconds(seconds); },
       [this](bool on) { runDetached(_state->setAudioEnabled(on), "recorder"); },
       [this](std::optional<QString> id) { runDetached(_state->selectAudioSource(std::move(id)), "recorder"); }},
      idle);
  column->addWidget(_settings);
  column->addSpacing(10);
  _openVideo = new RecorderButton(RecorderButton::Kind::text, QStringLiteral("Ouvrir une vidéo existante"),
                                  Icones::code(u"video_file"), [] { return RecorderColours::accent(); }, idle);
  connect(_openVideo, &QAbstractButton::clicked, this,
          [this] { runDetached(_state->openExistingVideo(), "recorder"); });
  column->addWidget(_openVideo, 0, Qt::AlignHCenter);
  _importAndEdit = new RecorderButton(RecorderButton::Kind::text, QStringLiteral("Importer et monter"),
                                      Icones::code(u"movie_creation"), [] { return RecorderColours::accent(); }, idle);
  _importAndEdit->setObjectName(QStringLiteral("importerEtMonter"));
  // Opens the editor with no video given, unlike the take's own edit button, which passes videos
  // and metadata.
  connect(_importAndEdit, &QAbstractButton::clicked, this,
          [this] { runDetached(destinationsOrvane.montage(this), "recorder"); });
  column->addWidget(_importAndEdit, 0, Qt::AlignHCenter);
  return idle;
}

// Builds all the take's views once except the preview card, which _updateTake() creates and drops
// with the take. The callbacks look the take up when clicked rather than keeping a copy, so they
// act on the one then under review.
QWidget* RecorderScreen::_buildTakeView() {
  auto* view = new QWidget();
  view->setMaximumWidth(kTakeColumnWidth);
  view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  _takeColumn = new QVBoxLayout(view);
  _takeColumn->setContentsMargins(0, 0, 0, 0);
  _takeColumn->setSpacing(12);

  _notice = new NoticeBanner([this] { _state->hideNotice(); },
                             [this] { runDetached(_state->revealDiagnostics(), "recorder"); }, view);
  _takeColumn->addWidget(_notice);
  // The preview card comes here, made when a take is shown.
  _resultCard = new ResultCard(
      [this] {
        // The card outlives the take it shows, so the optional is tested before it is read.
        if (_state->take()) runDetached(_state->reveal(_state->take()->videoPath), "recorder");
      },
      view);
  _takeColumn->addWidget(_resultCard);
  _summary = new ExportSummary(_state->capture(), _state->exportChoices(),
                               {[this] { runDetached(_state->openExportSettings(), "recorder"); },
                                [this] { runDetached(_state->exportTake(), "recorder"); },
                                [this] { runDetached(_state->cancelExport(), "recorder"); }},
                               view);
  _takeColumn->addWidget(_summary);
  _exportedCard = new ExportedCard(
      [this] {
        if (_state->exported()) runDetached(_state->reveal(_state->exported()->videoPath), "recorder");
      },
      [this] { runDetached(_state->dismissTake(), "recorder"); }, view);
  _takeColumn->addWidget(_exportedCard);
  _takeColumn->addSpacing(10);
  _editTake = new RecorderButton(RecorderButton::Kind::text, QStringLiteral("Monter cette vidéo"), Icones::code(u"movie_creation"),
                                 [] { return RecorderColours::accent(); }, view);
  _editTake->setObjectName(QStringLiteral("monterCetteVideo"));
  connect(_editTake, &QAbstractButton::clicked, this, [this] {
    // When the state has nothing to open, the click does nothing.
    if (const auto opening = _state->editorOpening()) {
      runDetached(destinationsOrvane.montage(this, opening->videos, opening->metadata), "recorder");
    }
  });
  _takeColumn->addWidget(_editTake, 0, Qt::AlignHCenter);
  _back = new RecorderButton(RecorderButton::Kind::text, QStringLiteral("Retour aux réglages"), Icones::code(u"tune"),
                             [] { return RecorderColours::faint(); }, view);
  connect(_back, &QAbstractButton::clicked, this, [this] { runDetached(_state->dismissTake(), "recorder"); });
  _takeColumn->addWidget(_back, 0, Qt::AlignHCenter);
  return view;
}

std::optional<QString> RecorderScreen::shownError() const {
  // The banner keeps its last message while hidden, so visibility decides whether there is an
  // error. It is judged relative to the screen, which makes the answer right even when the screen
  // itself is not displayed.
  if (!_errorArea->isVisibleTo(this)) return std::nullopt;
  return _error->message();
}

void RecorderScreen::_toggleFromShortcut() {
  // The shortcut bypasses the record button, so it repeats the conditions under which that button
  // is shown and has an action.
  if (_state->loading() || !_state->permitted() || !_state->canToggleRecording()) return;
  runDetached(_state->toggleRecording(), "recorder");
}

// Rereads the whole state at each change, whatever changed. The tests below are in order of
// priority: loading hides everything else, a missing permission comes next, and a running
// recording wins over a take still held by the state.
void RecorderScreen::_update() {
  const RecorderScreenState& state = *_state;
  if (state.loading()) {
    _body = Body::loading;
  } else if (!state.permitted()) {
    _body = Body::gate;
  } else if (state.state().isRecording) {
    _body = Body::live;
  } else if (state.take()) {
    _body = Body::take;
  } else {
    _body = Body::settings;
  }
  // The take's views get their values before they show: the live estimate asks on its first show.
  _updateTake();
  _loading->setVisible(_body == Body::loading);
  _gate->setVisible(_body == Body::gate);
  _idle->setVisible(_body == Body::settings);
  _live->setVisible(_body == Body::live);
  _takeView->setVisible(_body == Body::take);

  // The button stays in view over the settings, a running recording and a take alike.
  const bool buttonShown = !state.loading() && state.permitted();
  _buttonBand->setVisible(buttonShown);
  _recordButton->setVisible(buttonShown);
  _recordButton->setRecording(state.recording());
  if (state.canToggleRecording()) {
    // Set again at every update, so the button loses its action as soon as toggling becomes
    // impossible and regains it afterwards.
    _recordButton->setAction([this] { runDetached(_state->toggleRecording(), "recorder"); });
  } else {
    _recordButton->setAction(nullptr);
  }
  // The presence of a value decides, not its size: a countdown at 0 still shows.
  _countdown->setVisible(state.countdownLeft().has_value());
  if (state.countdownLeft()) _countdown->setSecondsLeft(*state.countdownLeft());

  // While loading or behind the gate an error is held back, not dropped: it appears at a later
  // update if the state still has it.
  const bool errorShown = state.error().has_value() && !state.loading() && state.permitted();
  _errorGap->setVisible(errorShown);
  _errorArea->setVisible(errorShown);
  _buttonBand->setFixedHeight(errorShown ? kErrorClearance : kBottomClearance);
  if (errorShown) _error->setMessage(*state.error());

  // Hidden bodies are not refreshed and may hold old values; they are filled in the same update
  // that shows them.
  if (_body == Body::settings) {
    _settings->setValues({state.displays(), state.displayId(), state.fps(), state.captureCursor(),
                          state.countdownSeconds(), state.audioSources(), state.audioEnabled(), state.audioSourceId()});
    _openVideo->setEnabled(!state.exporting());
  }
  if (_body == Body::live) {
    _live->setValues(state.state(), state.retakeCount(), state.retakeShortcut());
    _live->setPulse(state.pulse());
  }
  // Last, because the error area's height depends on the visibility and message set above.
  _placeOverlays();
}

// Fills the take's views, or discards the preview card when there is no take. It also runs while
// another body is displayed, so a take hidden by a recording keeps its card.
void RecorderScreen::_updateTake() {
  RecorderScreenState& state = *_state;
  if (!state.take()) {
    // Leaving the take drops its preview player and a pending cut.
    if (_previewCard) {
      _takeColumn->removeWidget(_previewCard);
      _previewCard->hide();
      _previewCard->deleteLater();
      _previewCard = nullptr;
    }
    // Forgets the video too, so the path is set exactly as long as a card exists.
    _previewCardPath.clear();
    return;
  }
  const RecordingResult& take = *state.take();
  // The cast avoids an integer division: 1920 by 1080 gives 1.78 rather than 1. A height of zero
  // gives the ratio 0 instead of dividing by it.
  const double ratio = take.height > 0 ? static_cast<double>(take.width) / take.height : 0.0;
  if (!_previewCard) {
    _previewCard = new PreviewCard(state.preview(), ratio, !state.exporting(), state.leadIn(), _takeView);
    // Placed just before the result card, hence under the notice, wherever that card stands in the
    // column.
    _takeColumn->insertWidget(_takeColumn->indexOf(_resultCard), _previewCard);
  } else if (_previewCardPath != take.videoPath) {
    // The card is reused when one take directly follows another, and a cut begun on the former
    // video must not apply to the new one.
    _previewCard->trimBar()->dropPendingCut();
  }
  // Stored after the comparison above, which needs the path of the previous update.
  _previewCardPath = take.videoPath;
  _previewCard->setAspectRatio(ratio);
  // The card is disabled during an export, as are the edit and back buttons below.
  _previewCard->setCardEnabled(!state.exporting());
  _previewCard->setLeadIn(state.leadIn());

  _notice->setVisible(state.notice().has_value());
  if (state.notice()) _notice->setMessage(*state.notice());
  _resultCard->setValues(take, state.takeBytes(), state.takeHasCursorTrack());
  _summary->setValues({take, state.preview().keptSegments(), state.exporting(), state.exportProgress(),
                       state.nothingKept()});
  _exportedCard->setVisible(state.exported().has_value());
  if (state.exported()) _exportedCard->setValues(*state.exported());
  _back->setEnabled(!state.exporting());
  _editTake->setEnabled(!state.exporting());
}

// Fills the page's background and, on the first paint only, schedules the update check. The flag
// is raised before the timer starts, so repaints that come before it fires do not queue a second
// one.
void RecorderScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), RecorderColours::page());
  if (!_updateCheckAsked) {
    // After the first frame, while the screen is still shown.
    _updateCheckAsked = true;
    // A zero delay lets the painting finish first, and `this` as context cancels the call if the
    // screen is destroyed. If the screen is hidden by then, the check is skipped and not asked
    // again.
    QTimer::singleShot(0, this, [this] {
      if (isVisible()) verifierMiseAJour();
    });
  }
}

void RecorderScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _placeOverlays();
}

void RecorderScreen::_placeOverlays() {
  const QSize button = _recordButton->size();
  // The widget is taller than the ring centred in it, so the lift is counted from the ring. With a
  // page 700 high, a widget of 120 and a ring of 80, the top is 700 - 22 - 100 = 578 and the ring
  // ends at 678, 22 above the edge.
  _recordButton->move((width() - button.width()) / 2,
                      height() - kButtonLift - (button.height() + RecordButton::kDiameter) / 2);
  _recordButton->raiseWithHalo();
  _countdown->setGeometry(rect());
  // Raised after the button so that the countdown covers it along with the rest of the page.
  _countdown->raise();
  if (_errorArea->isVisibleTo(this)) {
    // The column's width, which the area takes: a banner just shown has not been laid out yet, and
    // its viewport still has the width of before.
    const int wanted = _error->heightForWidth(std::max(1, _errorArea->parentWidget()->contentsRect().width()));
    // The area is as tall as the wrapped message needs, but not below the banner's minimum: 60
    // stays 60, while 200 becomes 120 and scrolls. The cap is applied last, so it also wins over a
    // larger minimum.
    _errorArea->setFixedHeight(std::min(kErrorMaxHeight, std::max(wanted, _error->minimumSizeHint().height())));
  }
}
