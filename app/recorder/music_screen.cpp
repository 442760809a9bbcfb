/*
 * Lets the user pick, listen to and mix the background music of an export. The library loads
 * asynchronously, then fills a list of rows that a mood chip can filter; each row reports a click
 * to listen or a click to choose. Controls write straight into the shared ExportChoices and then
 * call _rebuild, which reads those settings again and updates the widgets, so the settings stay
 * the one source of what is shown. Work that waits runs as detached coroutines, which check that
 * the screen still exists before touching it. Leaving the screen stops the audition.
 */
#include "music_screen.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/clear_scroll_area.h>
#include <app/apparence/controles/hint.h>
#include <app/apparence/controles/labelled_slider.h>
#include <app/apparence/controles/panel.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/section_title.h>
#include <app/apparence/controles/stat.h>
#include <app/apparence/controles/switch_row.h>
#include <app/apparence/controles/themed_text.h>
#include "export_screen.h"
#include <app/apparence/format_nombres.h>
#include <app/apparence/icones.h>
#include <app/navigation/navigateur.h>
#include <app/apparence/polices.h>
#include "range_slider.h"
#include "recorder_clocks.h"
#include "recorder_widgets.h"
#include "settings_page.h"
#include <orvane_capture/orvane_capture.h>

using std::chrono::microseconds;

namespace {

const QString kAll = QStringLiteral("Tout");
constexpr int kPanelGap = 14;

// Dividing by 1e6 and not by an integer keeps the fraction: 1,250,000 µs is passed on as 1.25.
QString fadeText(microseconds fade) { return nombreVirgule(fade.count() / 1e6, 1) + QStringLiteral(" s"); }

// Negative, infinite and NaN values become zero, as rounding a non-finite number to an integer has
// no defined result. 12.5 gives 12,500,000 µs.
microseconds fromSeconds(double seconds) {
  return microseconds(std::llround(std::max(0.0, std::isfinite(seconds) ? seconds : 0.0) * 1e6));
}

double secondsOf(microseconds time) { return static_cast<double>(time.count()) / 1e6; }

// A fade stored in whole milliseconds, as the sliders show it.
microseconds fadeOf(double seconds) {
  // Rounded to the millisecond first, then scaled to microseconds: 0.3001 s becomes 300 ms, stored
  // as 300,000 µs.
  return microseconds(std::llround(std::max(0.0, seconds) * 1000) * 1000);
}

// A free function with its own copy of the pointer, so that it can be started from the destructor
// of the screen and go on after the screen is gone.
QCoro::Task<> stopAudition(QPointer<OrvaneCapture> capture) {
  if (capture) co_await capture->stopMusicPreview();
}

}  // namespace

// ---- A row of the library.

PieceRow::PieceRow(MusicPiece piece, std::function<void()> onAudition, std::function<void()> onChoose, QWidget* parent)
    : QWidget(parent), _piece(std::move(piece)), _onChoose(std::move(onChoose)) {
  setObjectName(QStringLiteral("piece-") + _piece.id);
  setCursor(Qt::PointingHandCursor);
  auto* ligne = new QHBoxLayout(this);
  ligne->setContentsMargins(8, 7, 12, 7);
  ligne->setSpacing(0);

  // The colour function reads _auditioned when it is called, so setState has only to ask for a
  // repaint for the icon to change colour.
  _listen = new RecorderButton(RecorderButton::Kind::text, QString(), Icones::code(u"play_circle"),
                               [this] { return _auditioned ? PanelColours::current().accent : PanelColours::current().mainText; });
  _listen->setObjectName(QStringLiteral("listen"));
  _listen->setIconPixels(22);
  _listen->setToolTip(QStringLiteral("Écouter"));
  connect(_listen, &QAbstractButton::clicked, this, [onAudition = std::move(onAudition)] { onAudition(); });
  ligne->addWidget(_listen);
  ligne->addSpacing(6);

  auto* textes = new QVBoxLayout();
  textes->setSpacing(1);
  auto* titre = new ThemedText(_piece.title, Polices::texte(13, QFont::DemiBold),
                               [] { return PanelColours::current().mainText; });
  titre->setObjectName(QStringLiteral("title"));
  titre->setElided(true);
  auto* detail = new ThemedText(this->detail(), Polices::texte(10.5), [] { return RecorderColours::faint(); });
  detail->setObjectName(QStringLiteral("detail"));
  detail->setElided(true);
  textes->addWidget(titre);
  textes->addWidget(detail);
  ligne->addLayout(textes, 1);

  _check = makeGlyph(Icones::code(u"check_circle"), 17, [] { return PanelColours::current().accent; });
  _check->setObjectName(QStringLiteral("check"));
  _check->setVisible(false);
  ligne->addSpacing(6);
  ligne->addWidget(_check);

  _fade = new QVariantAnimation(this);
  _fade->setDuration(200);
  // _fill runs from 0 (not chosen) to 1 (chosen) and is all that the painting knows of the choice;
  // background() and border() both derive from it, so they move together.
  connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _fill = value.toDouble();
    update();
  });
}

QString PieceRow::detail() const {
  // The cast cuts off the fraction: a loop of 31.9 s reads as 31 s.
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(_piece.duration).count();
  return _piece.mood + QStringLiteral(" · ") + QString::number(_piece.bpm) + QStringLiteral(" BPM · boucle de ") +
         QString::number(seconds) + QStringLiteral(" s");
}

// Called for each row at every _rebuild, so a call that changes nothing must not disturb a fade
// under way. The audition mark and the choice are compared separately, since a piece can be heard
// without being chosen.
void PieceRow::setState(bool chosen, bool auditioned) {
  if (auditioned != _auditioned) {
    _auditioned = auditioned;
    _listen->setIconCode(Icones::code(auditioned ? u"stop_circle" : u"play_circle"));
    _listen->setToolTip(auditioned ? QStringLiteral("Arrêter") : QStringLiteral("Écouter"));
    _listen->update();
  }
  _check->setVisible(chosen);
  // The fade starts only when the choice changes; without this return each slider move would start
  // it again.
  if (chosen == _chosen) return;
  _chosen = chosen;
  _fade->stop();
  // Starting from the current fill avoids a jump when the choice is reversed halfway: a fade
  // stopped at 0.4 goes back from 0.4 and not from 1.
  _fade->setStartValue(_fill);
  _fade->setEndValue(chosen ? 1.0 : 0.0);
  // Not on screen yet: it simply shows its state.
  if (isVisible()) {
    _fade->start();
  } else {
    _fill = chosen ? 1.0 : 0.0;
  }
  update();
}

QColor PieceRow::background() const {
  const PanelColours colours = PanelColours::current();
  return blend(colours.pageBackground, withOpacity(colours.accent, 0.14), _fill);
}

QColor PieceRow::border() const { return blend(RecorderColours::divider(), PanelColours::current().accent, _fill); }

void PieceRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(border(), 1));
  painter.setBrush(background());
  // Half a pixel inward on each side, because a stroke of one pixel is centred on its path: the
  // border falls on whole pixels and is not clipped by the widget's edge.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

void PieceRow::mouseReleaseEvent(QMouseEvent* event) {
  // The release must fall inside the row, so that pressing and then dragging away cancels the
  // choice.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    _onChoose();
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// ---- The screen.

MusicScreen::MusicScreen(OrvaneCapture& capture, ExportChoices& settings, bool hasAudio, microseconds videoDuration,
                         std::function<QCoro::Task<>()> pickOwn, QWidget* parent)
    : QWidget(parent),
      _capture(&capture),
      _settings(settings),
      _hasAudio(hasAudio),
      _videoDuration(videoDuration),
      _pickOwn(std::move(pickOwn)) {
  // Both columns must exist before _arrangeColumns and _rebuild, which use their widgets without
  // testing them. _load comes last: a coroutine task runs at once up to its first wait, and may
  // reach the same widgets.
  setObjectName(QStringLiteral("musicScreen"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(_header());

  _scroll = makeClearScrollArea(this);
  // The viewport can change width while the screen does not, when a scroll bar appears; the filter
  // catches that case.
  _scroll->viewport()->installEventFilter(this);
  auto* contenu = new QWidget();
  auto* page = new QVBoxLayout(contenu);
  page->setContentsMargins(0, 0, 0, 0);
  _columns = new QWidget(contenu);
  // Wide: the library at the left of the mix. Narrow: bottom to top, so the mix comes first.
  _columnsLayout = new QBoxLayout(QBoxLayout::LeftToRight, _columns);
  _columnsLayout->addWidget(_libraryPanel(), 3);
  _columnsLayout->addWidget(_mixColumn(), 2);
  page->addWidget(_columns);
  // Takes the spare height under the columns, which then stay at the top of a tall window.
  page->addStretch(1);
  setClearContent(_scroll, contenu);
  outer->addWidget(_scroll, 1);

  _arrangeColumns();
  _rebuild();
  runDetached(_load(), "music library");
}

// Asks for silence whether or not a row is marked, since a preview may still be starting and is
// marked only once it has started.
MusicScreen::~MusicScreen() { runDetached(stopAudition(_capture), "music audition"); }

QCoro::Task<> MusicScreen::_load() {
  QPointer self = this;
  // The result goes into a local first: the members may be touched only after the check that the
  // screen survived the wait.
  MusicLibrary library = co_await MusicLibrary::load();
  if (!self) co_return;
  _library = std::move(library);
  // The rows must exist before _rebuild, which gives them their chosen and auditioned marks.
  _showLibrary();
  _rebuild();
}

QList<PieceRow*> MusicScreen::rows() const { return _rows; }

QWidget* MusicScreen::_header() {
  auto* barre = new QWidget(this);
  auto* ligne = new QHBoxLayout(barre);
  ligne->setContentsMargins(12, 10, 20, 10);
  ligne->setSpacing(8);
  auto* retour = new RecorderButton(RecorderButton::Kind::text, QString(), Icones::code(u"arrow_back"),
                                    [] { return PanelColours::current().mainText; }, barre);
  retour->setObjectName(QStringLiteral("back"));
  retour->setIconPixels(20);
  retour->setToolTip(QStringLiteral("Retour"));
  connect(retour, &QAbstractButton::clicked, this, [this] {
    // Nothing happens when the screen is not inside a navigator.
    if (Navigateur* navigateur = Navigateur::de(this)) navigateur->pop();
  });
  auto* titre = new ThemedText(QStringLiteral("Musique de fond"), Polices::texte(15, QFont::DemiBold),
                               [] { return PanelColours::current().mainText; }, barre);
  titre->setObjectName(QStringLiteral("title"));
  ligne->addWidget(retour);
  ligne->addWidget(titre, 1);
  return barre;
}

QWidget* MusicScreen::_libraryPanel() {
  // In a column of its own, so that it keeps its height beside a taller mix column.
  QWidget* colonne = settingsColumn(this);
  // The cast relies on settingsColumn giving its widget a QVBoxLayout.
  auto* pile = static_cast<QVBoxLayout*>(colonne->layout());
  _libraryBox = new Panel();
  _libraryBox->setObjectName(QStringLiteral("libraryPanel"));
  pile->addWidget(_libraryBox);
  pile->addStretch(1);
  _libraryBox->addWidget(new SectionTitle(QStringLiteral("Bibliothèque intégrée"), Icones::code(u"library_music")));
  auto* presentation = new Hint(QStringLiteral(
      "Vingt pièces écrites pour Orvane et livrées avec lui : rien à attribuer, rien à déclarer, aucune réclamation "
      "de droits sur une vidéo publiée. Toutes bouclent sans couture."));
  _libraryBox->addWidget(presentation);
  _libraryBox->addWidget(fixedGap(12));

  _loadingBox = new QWidget();
  _loadingBox->setObjectName(QStringLiteral("loading"));
  auto* attente = new QHBoxLayout(_loadingBox);
  attente->setContentsMargins(0, 24, 0, 24);
  _loading = new Spinner(18, 2);
  attente->addWidget(_loading, 0, Qt::AlignCenter);
  _libraryBox->addWidget(_loadingBox);

  // The chips and the rows come with the library.
  _rowsBox = new QWidget();
  _rowsBox->setObjectName(QStringLiteral("rows"));
  auto* rangs = new QVBoxLayout(_rowsBox);
  rangs->setContentsMargins(0, 0, 0, 0);
  rangs->setSpacing(0);
  // The rows have a container of their own, so that _showLibrary can replace them without touching
  // the chips placed above.
  auto* liste = new QWidget();
  _rowsLayout = new QVBoxLayout(liste);
  _rowsLayout->setContentsMargins(0, 0, 0, 0);
  _rowsLayout->setSpacing(6);
  rangs->addWidget(liste);
  _rowsBox->setVisible(false);
  _libraryBox->addWidget(_rowsBox);

  _libraryBox->addWidget(new PanelDivider());
  _libraryBox->addWidget(new SectionTitle(QStringLiteral("Votre propre fichier"), Icones::code(u"folder_open")));
  auto* propre = new QHBoxLayout();
  propre->setSpacing(12);
  propre->addWidget(new Hint(QStringLiteral("MP3, M4A, WAV, FLAC… Il sera traité exactement comme une pièce intégrée.")),
                    1);
  auto* parcourir = new RecorderButton(RecorderButton::Kind::text, QStringLiteral("Parcourir…"),
                                       Icones::code(u"audio_file"), [] { return PanelColours::current().accent; });
  parcourir->setObjectName(QStringLiteral("browse"));
  connect(parcourir, &QAbstractButton::clicked, this, [this] { runDetached(_browse(), "music file"); });
  propre->addWidget(parcourir, 0, Qt::AlignVCenter);
  _libraryBox->content()->addLayout(propre);
  return colonne;
}

// Swaps the spinner for the list and fits the rows to the mood filter. It does not mark the new
// rows, so its callers follow it with _rebuild. Without a library it only keeps the spinner
// visible.
void MusicScreen::_showLibrary() {
  _loadingBox->setVisible(!_library);
  _rowsBox->setVisible(_library.has_value());
  if (!_library) return;

  // The chips need the moods of the library, so they are made on the first call that has one;
  // later calls keep them and only move the selection.
  if (_moods == nullptr) {
    QList<ChipItem> chips{{kAll, kAll, QString::number(_library->pieces().size()) + QStringLiteral(" pièces")}};
    for (const QString& mood : _library->moods()) {
      // Counted over the whole library and not over the filtered list, so a chip's number does not
      // depend on the selected mood.
      const auto count = std::count_if(_library->pieces().begin(), _library->pieces().end(),
                                       [&](const MusicPiece& piece) { return piece.mood == mood; });
      chips.append({mood, mood, QString::number(count)});
    }
    _moods = new ChipChoice(_moodFilter, chips, [this](const QVariant& value) {
      _moodFilter = value.toString();
      _showLibrary();
      _rebuild();
    });
    _moods->setObjectName(QStringLiteral("moods"));
    auto* rangs = static_cast<QVBoxLayout*>(_rowsBox->layout());
    // The row container was at index 0. The chips take its place and the gap goes to index 1,
    // which pushes the rows to index 2.
    rangs->insertWidget(0, _moods);
    rangs->insertSpacing(1, 12);
  }
  _moods->setSelected(_moodFilter);

  QList<MusicPiece> visible;
  for (const MusicPiece& piece : _library->pieces()) {
    if (_moodFilter == kAll || piece.mood == _moodFilter) visible.append(piece);
  }
  // The same pieces keep their rows, along with any fade in progress. An empty list of rows does
  // not count as up to date, so the first call builds them.
  if (visible == _shownPieces && !_rows.isEmpty()) return;
  for (PieceRow* row : _rows) {
    // Out of the panel at once, deleted once the event that led here is over.
    row->hide();
    _rowsLayout->removeWidget(row);
    row->setParent(nullptr);
    // A chip's callback can lead here, so deletion waits for the event loop. The row no longer has
    // a parent by then, and this call is what frees it.
    row->deleteLater();
  }
  _rows.clear();
  _shownPieces = visible;
  // Each callback holds its own copy of the piece, because the list it comes from ends with this
  // function.
  for (const MusicPiece& piece : visible) {
    auto* row = new PieceRow(
        piece, [this, piece] { runDetached(_audition(piece), "music audition"); },
        [this, piece] { runDetached(_choose(piece), "music choice"); });
    _rowsLayout->addWidget(row);
    _rows.append(row);
  }
}

// Builds the right-hand column: chosen piece, balance, then durations, fades and passage. Several
// texts start empty because the constructor calls _rebuild before the screen is shown. Each
// control stores its value in the settings first and calls _rebuild after, as _rebuild reads only
// the settings.
QWidget* MusicScreen::_mixColumn() {
  QWidget* colonne = settingsColumn(this);
  auto* pile = static_cast<QVBoxLayout*>(colonne->layout());

  _chosenPanel = new Panel();
  _chosenPanel->setObjectName(QStringLiteral("chosenPanel"));
  _chosenPanel->addWidget(new SectionTitle(QStringLiteral("Morceau retenu"), Icones::code(u"check_circle_outline")));
  _chosenRow = new QWidget();
  _chosenRow->setObjectName(QStringLiteral("chosenRow"));
  auto* ligne = new QHBoxLayout(_chosenRow);
  ligne->setContentsMargins(0, 0, 0, 0);
  ligne->setSpacing(8);
  ligne->addWidget(makeGlyph(Icones::code(u"music_note"), 18, [] { return PanelColours::current().accent; }));
  _chosenName = new ThemedText(QString(), Polices::texte(13.5, QFont::DemiBold),
                               [] { return PanelColours::current().mainText; });
  _chosenName->setObjectName(QStringLiteral("chosenName"));
  _chosenName->setElided(true);
  ligne->addWidget(_chosenName, 1);
  auto* retirer = new RecorderButton(RecorderButton::Kind::text, QString(), Icones::code(u"close"),
                                     [] { return PanelColours::current().labelText; });
  retirer->setObjectName(QStringLiteral("clear"));
  retirer->setToolTip(QStringLiteral("Retirer la musique"));
  connect(retirer, &QAbstractButton::clicked, this, [this] { _clear(); });
  ligne->addWidget(retirer);
  _chosenPanel->addWidget(_chosenRow);
  _noMusicHint = namedHint(QStringLiteral("noMusicHint"),
                           QStringLiteral("Aucun pour l'instant. La vidéo sortira avec la seule bande son d'origine."));
  _chosenPanel->addWidget(_noMusicHint);
  pile->addWidget(_chosenPanel);

  auto* equilibre = new Panel();
  equilibre->addWidget(new SectionTitle(QStringLiteral("Équilibre"), Icones::code(u"tune")));
  _voice = new LabelledSlider(QStringLiteral("Voix"), _settings.audioGainDb, -12, 12, 24,
                              exportGainText(_settings.audioGainDb), 42, [this](double gain) {
                                // Without sound in the take there is no voice to set.
                                if (!_hasAudio) return;
                                _settings.audioGainDb = gain;
                                _rebuild();
                              });
  _voice->setObjectName(QStringLiteral("voice"));
  equilibre->addWidget(_voice);
  // The setting is a fraction from 0 to 1; _rebuild turns it into a percentage for display only.
  _musicVolume = new LabelledSlider(QStringLiteral("Musique"), _settings.musicVolume, 0, 1, 40, QString(), 38,
                                    [this](double volume) {
                                      _settings.musicVolume = volume;
                                      _rebuild();
                                    });
  _musicVolume->setObjectName(QStringLiteral("musicVolume"));
  equilibre->addWidget(_musicVolume);
  equilibre->addWidget(fixedGap(2));
  // Chosen once, as _rebuild does not touch this hint: whether the take has sound is given at
  // construction.
  _balanceHint = namedHint(
      QStringLiteral("balanceHint"),
      _hasAudio ? QStringLiteral("La voix est traitée d'abord, la musique vient dessous. Entre 15 et 25 % elle se sent "
                                 "sans se remarquer ; au-delà de 40 % elle commence à couvrir les consonnes.")
                : QStringLiteral("Cette prise n'a pas de son : la musique sera toute la bande sonore. 60 à 80 % est un "
                                 "bon niveau."));
  equilibre->addWidget(_balanceHint);
  pile->addWidget(equilibre);

  auto* duree = new Panel();
  duree->addWidget(new SectionTitle(QStringLiteral("Durée"), Icones::code(u"repeat")));
  auto* chiffres = new QHBoxLayout();
  chiffres->setSpacing(26);
  _videoStat = new Stat(QStringLiteral("Vidéo"), readoutClock(_videoDuration));
  _videoStat->setObjectName(QStringLiteral("videoLength"));
  _pieceStat = new Stat(QStringLiteral("Morceau"), QStringLiteral("-"));
  _pieceStat->setObjectName(QStringLiteral("pieceLength"));
  chiffres->addWidget(_videoStat);
  chiffres->addWidget(_pieceStat);
  chiffres->addStretch(1);
  duree->content()->addLayout(chiffres);
  duree->addWidget(fixedGap(10));
  _loop = new SwitchRow(QStringLiteral("Répéter jusqu'à la fin"), _settings.musicLoop, [this](bool on) {
    _settings.musicLoop = on;
    _rebuild();
  });
  _loop->setObjectName(QStringLiteral("loop"));
  duree->addWidget(_loop);
  duree->addWidget(fixedGap(2));
  _loopHint = namedHint(QStringLiteral("loopHint"));
  duree->addWidget(_loopHint);
  duree->addWidget(new PanelDivider());
  // The slider works in seconds and the setting in microseconds: secondsOf converts on the way in,
  // fadeOf on the way back. 1.25 on the slider is stored as 1,250,000 µs.
  _fadeIn = new LabelledSlider(QStringLiteral("Fondu d'entrée"), secondsOf(_settings.musicFadeIn), 0, 5, 20, QString(),
                               40, [this](double seconds) {
                                 _settings.musicFadeIn = fadeOf(seconds);
                                 _rebuild();
                               });
  _fadeIn->setObjectName(QStringLiteral("fadeIn"));
  duree->addWidget(_fadeIn);
  _fadeOut = new LabelledSlider(QStringLiteral("Fondu de sortie"), secondsOf(_settings.musicFadeOut), 0, 8, 32,
                                QString(), 40, [this](double seconds) {
                                  _settings.musicFadeOut = fadeOf(seconds);
                                  _rebuild();
                                });
  _fadeOut->setObjectName(QStringLiteral("fadeOut"));
  duree->addWidget(_fadeOut);
  duree->addWidget(fixedGap(2));
  duree->addWidget(new Hint(QStringLiteral("Les fondus s'appliquent à la musique seule ; la voix reste inchangée.")));

  // Divider, title and slider share one widget, so that _rebuild can show or hide the whole
  // section. The slider box inside has a stricter condition of its own.
  _passage = new QWidget();
  _passage->setObjectName(QStringLiteral("passage"));
  auto* passage = new QVBoxLayout(_passage);
  passage->setContentsMargins(0, 0, 0, 0);
  passage->setSpacing(0);
  passage->addWidget(new PanelDivider());
  passage->addWidget(new SectionTitle(QStringLiteral("Passage joué"), Icones::code(u"content_cut")));
  passage->addWidget(_trimRange());
  duree->addWidget(_passage);
  pile->addWidget(duree);
  pile->addStretch(1);
  return colonne;
}

QWidget* MusicScreen::_trimRange() {
  _trimBox = new QWidget();
  _trimBox->setObjectName(QStringLiteral("trimRange"));
  auto* pile = new QVBoxLayout(_trimBox);
  pile->setContentsMargins(0, 0, 0, 0);
  pile->setSpacing(4);
  _trimText = namedHint(QStringLiteral("trimText"));
  pile->addWidget(_trimText);
  _trimSlider = new RangeSlider();
  _trimSlider->setObjectName(QStringLiteral("trimSlider"));
  // Both ends are stored before the single _rebuild, so the text and the slider do not show a new
  // start with an old end.
  connect(_trimSlider, &RangeSlider::moved, this, [this](double lower, double upper) {
    _settings.musicTrimStart = fromSeconds(lower);
    _settings.musicTrimEnd = fromSeconds(upper);
    _rebuild();
  });
  pile->addWidget(_trimSlider);
  return _trimBox;
}

// The piece is taken by value because the coroutine outlives the call: a change of filter during
// the wait can delete the row whose callback held the piece.
QCoro::Task<> MusicScreen::_choose(MusicPiece piece) {
  QPointer self = this;
  const std::optional<QString> path = co_await MusicLibrary::resolve(piece);
  // When the piece cannot be resolved to a path, the settings keep the previous music untouched.
  if (!path || !self) co_return;
  _settings.musicPath = *path;
  _settings.musicName = piece.title;
  _settings.musicDuration = piece.duration;
  // The passage is set back to the whole piece. Bounds left from a longer one could lie outside
  // it: an end at 90 s means nothing in a piece of 30 s. Looping is switched on again too, while
  // volume and fades keep the user's values.
  _settings.musicTrimStart = microseconds(0);
  _settings.musicTrimEnd = piece.duration;
  _settings.musicLoop = true;
  _rebuild();
}

// Works as a toggle. Listening to the marked piece stops it; listening to another one starts that
// and moves the mark. The choice in the settings is not affected, so a piece can be tried without
// being kept.
QCoro::Task<> MusicScreen::_audition(MusicPiece piece) {
  QPointer self = this;
  // The client outlives no screen of the recorder; held apart so that a late answer can still stop.
  QPointer<OrvaneCapture> capture = _capture;
  // _auditioned is an optional, and an empty one equals no id, so without a mark the call goes on
  // to start the piece.
  if (_auditioned == piece.id) {
    try {
      if (capture) co_await capture->stopMusicPreview();
    } catch (const CaptureError&) {
      // The mark goes all the same: the user asked for silence.
    }
    if (!self) co_return;
    _auditioned.reset();
    _rebuild();
    co_return;
  }
  const std::optional<QString> path = co_await MusicLibrary::resolve(piece);
  if (!path || !self || !capture) co_return;
  try {
    co_await capture->previewMusic(*path);
    if (!self) {
      // The screen went while the audition started: it must not play on behind the export screen.
      if (capture) co_await capture->stopMusicPreview();
      co_return;
    }
    // Marked only once the preview has started, so that a row does not offer to stop a sound that
    // is not there.
    _auditioned = piece.id;
    _rebuild();
  } catch (const CaptureError&) {
    // The check is repeated because the failure also arrives after a wait. Clearing the mark
    // covers the piece heard before as well.
    if (!self) co_return;
    _auditioned.reset();
    _rebuild();
  }
}

QCoro::Task<> MusicScreen::_browse() {
  QPointer self = this;
  // An empty function is allowed: browsing then only refreshes the view. Otherwise _rebuild picks
  // up whatever the picker changed in the settings.
  if (_pickOwn) co_await _pickOwn();
  if (self) _rebuild();
}

void MusicScreen::_clear() {
  // The path is what tells that there is music; name and duration follow it so that no text or
  // passage of the old piece remains. Trim and loop may stay as they are, since _choose sets them
  // again.
  _settings.musicPath.reset();
  _settings.musicName.clear();
  _settings.musicDuration = microseconds(0);
  _rebuild();
}

void MusicScreen::reconstruire() { _rebuild(); }

// Copies the settings to the widgets, one way only. It needs both columns to be built, but not the
// library: without rows the first loop does nothing.
void MusicScreen::_rebuild() {
  const ExportChoices& s = _settings;
  const bool music = s.musicPath.has_value();

  for (PieceRow* row : _rows) {
    // The settings hold a name and no piece id, so the chosen row is found by its title. The test
    // on music comes first, so that no row is marked without a path.
    row->setState(music && s.musicName == row->piece().title, _auditioned == row->piece().id);
  }

  _chosenPanel->setAccent(music ? std::optional<QColor>(PanelColours::current().accent) : std::nullopt);
  _chosenRow->setVisible(music);
  _noMusicHint->setVisible(!music);
  _chosenName->setText(s.musicName);

  _voice->setValue(s.audioGainDb, exportGainText(s.audioGainDb));
  _musicVolume->setValue(s.musicVolume, QString::number(std::lround(s.musicVolume * 100)) + QStringLiteral(" %"));

  const microseconds played = _settings.musicPlayedLength();
  // Strictly shorter: 30 s of music under a 90 s video gives the texts about repeating, while 90 s
  // under 90 s counts as long enough and gives the one about cutting.
  const bool shorter = played < _videoDuration;
  _videoStat->setValue(readoutClock(_videoDuration));
  // A played length of zero shows as a dash and not as a clock at zero.
  _pieceStat->setValue(played == microseconds(0) ? QStringLiteral("-") : readoutClock(played));
  _loop->setValue(s.musicLoop);
  if (shorter) {
    _loopHint->setText(s.musicLoop ? QStringLiteral("Le morceau est plus court que la vidéo : il repart au début "
                                                    "jusqu'à la fin. Les pièces intégrées bouclent sans couture audible.")
                                   : QStringLiteral("Le morceau est plus court que la vidéo : il jouera une fois, puis "
                                                    "la suite se fera sans musique."));
  } else {
    _loopHint->setText(QStringLiteral("Le morceau est plus long que la vidéo : il sera coupé à la fin. Le fondu "
                                      "ci-dessous évite que cela s'entende."));
  }
  _fadeIn->setValue(secondsOf(s.musicFadeIn), fadeText(s.musicFadeIn));
  _fadeOut->setValue(secondsOf(s.musicFadeOut), fadeText(s.musicFadeOut));

  // Choosing a passage is offered only when the music covers the video, and only when its length
  // is known; _clear sets that length to zero, which hides the section.
  _passage->setVisible(!shorter && s.musicDuration > microseconds(0));
  const microseconds length = s.musicDuration;
  // A piece of a second or less has no passage worth choosing.
  _trimBox->setVisible(length > microseconds(1'000'000));
  _trimText->setText(QStringLiteral("De ") + readoutClock(s.musicTrimStart) + QStringLiteral(" à ") +
                     readoutClock(s.musicTrimEnd) + QStringLiteral(" sur ") + readoutClock(length));
  // The total length comes first, then the two ends, all in seconds. They are set even while the
  // slider is hidden, so it is up to date when it appears.
  _trimSlider->setValues(secondsOf(length), secondsOf(s.musicTrimStart), secondsOf(s.musicTrimEnd));
}

void MusicScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The palette is read at each paint, so a repaint is enough to follow a change of colours.
  painter.fillRect(rect(), PanelColours::current().pageBackground);
}

void MusicScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _arrangeColumns();
}

bool MusicScreen::eventFilter(QObject* watched, QEvent* event) {
  // Only observes: the event still goes to the base class, so the viewport handles its own resize
  // as usual.
  if (watched == _scroll->viewport() && event->type() == QEvent::Resize) _arrangeColumns();
  return QWidget::eventFilter(watched, event);
}

// Runs on a resize of the screen and of the viewport, because it depends on both: the screen's
// width decides between one and two columns, the viewport's width sets the side margins.
void MusicScreen::_arrangeColumns() {
  // The breakpoint reads the screen's width, so that a scroll bar coming and going does not move it.
  const bool side = width() >= kTwoColumnsWidth;
  const int margin = side ? 28 : 20;
  // At most 1180 pixels of content, centred.
  const int sides = std::max(margin, (_scroll->viewport()->width() - 1180) / 2);
  _columnsLayout->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::BottomToTop);
  _columnsLayout->setSpacing(side ? 16 : kPanelGap);
  _columnsLayout->setContentsMargins(sides, 20, sides, 20);
}
