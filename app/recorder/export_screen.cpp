/*
 * Builds the page where the choices for exporting a take are set, and gives the navigator true or
 * false when one of its two bar buttons closes it. The constructor makes the widgets; after that,
 * a control's callback writes its choice into the shared settings and calls `_rebuild`, which sets
 * texts, selections and visibility again from those settings and ends with the live estimate. The
 * music screen edits the same settings, so `_rebuild` also runs on return from it. Resizing takes
 * a separate path that moves the bars and lays out the columns without touching the choices.
 */
#include "export_screen.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include <app/apparence/controles/clear_scroll_area.h>
#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/hint.h>
#include <app/apparence/controles/labelled_slider.h>
#include <app/apparence/controles/panel.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/section_title.h>
#include <app/apparence/controles/segmented.h>
#include <app/apparence/controles/setting_row.h>
#include <app/apparence/controles/switch_row.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/format_nombres.h>
#include <app/apparence/icones.h>
#include "live_estimate.h"
#include "music_screen.h"
#include <app/navigation/navigateur.h>
#include <app/apparence/polices.h>
#include "recorder_widgets.h"
#include "settings_page.h"

namespace {

// The orange of warnings, in the palette in effect.
QColor warningOrange() { return QColor::fromRgba(themeClair() ? 0xFFD97800 : 0xFFFF9F0A); }

// The gap between the two columns when they are stacked; side by side they take 16 instead.
constexpr int kPanelGap = 14;

// A button that repaints when the pointer comes and goes, for its hover look.
class HoverButton : public QAbstractButton {
 public:
  explicit HoverButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  // The subclasses read `underMouse()` while painting, so crossing the edge must ask for a new
  // paint or the old look would stay. The base handler runs first.
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    update();
  }
  void leaveEvent(QEvent* event) override {
    QAbstractButton::leaveEvent(event);
    update();
  }
};

// An icon alone in a round hover area, drawn in the main text colour.
class GlyphButton : public HoverButton {
 public:
  GlyphButton(char32_t glyph, const QString& tooltip, QWidget* parent = nullptr) : HoverButton(parent) {
    // The glyph is kept as the button's own text, which `paintEvent` draws with the icon font; the
    // tooltip is what puts the action into words.
    setText(Icones::texte(glyph));
    setToolTip(tooltip);
    setFixedSize(36, 36);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const PanelColours colours = PanelColours::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Focus draws the disc too, so someone moving by keyboard sees where they are. A press takes
    // the line colour at full strength, hover and focus at 0.6.
    if (underMouse() || isDown() || hasFocus()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(withOpacity(colours.lines, isDown() ? 1.0 : 0.6));
      painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    painter.setFont(Icones::police(20));
    painter.setPen(colours.mainText);
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
  }
};

// The filled accent button: an icon and a white label, centred.
class FilledButton : public HoverButton {
 public:
  FilledButton(char32_t glyph, const QString& label, QWidget* parent = nullptr)
      : HoverButton(parent), _glyph(Icones::texte(glyph)) {
    setText(label);
    setFont(Polices::texte(13, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  // The width is icon, gap, measured label and padding on both sides, rounded up so that a
  // fraction of a pixel is not cut off. A label 56.3 wide gives 18 + 8 + 56.3 + 36 = 118.3, hence
  // 119. The minimum size is the same, so a layout that respects it leaves room for the whole
  // label.
  QSize sizeHint() const override {
    const double largeur = kIcon + kIconGap + QFontMetricsF(font()).horizontalAdvance(text()) + 2 * kPadding;
    return {static_cast<int>(std::ceil(largeur)), 40};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QColor fond = PanelColours::current().accent;
    if (isDown()) {
      fond = fond.darker(112);
    } else if (underMouse()) {
      fond = fond.lighter(108);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fond);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    const double libelle = QFontMetricsF(font()).horizontalAdvance(text());
    // Icon and label are centred as one group, because the bottom bar may stretch the button far
    // beyond its hint. With a width of 300 and a label of 56, the group takes 82 and starts at
    // 109.
    const double x = (width() - (kIcon + kIconGap + libelle)) / 2;
    painter.setPen(Qt::white);
    painter.setFont(Icones::police(kIcon));
    painter.drawText(QRectF(x, 0, kIcon, height()), Qt::AlignCenter, _glyph);
    // Back from the icon font to the label's font, the one `libelle` was measured with; the extra
    // pixel of width below gives the text some slack against rounding.
    painter.setFont(font());
    painter.drawText(QRectF(x + kIcon + kIconGap, 0, libelle + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  }

 private:
  static constexpr double kIcon = 18;
  static constexpr double kIconGap = 8;
  static constexpr double kPadding = 18;
  QString _glyph;
};

// The bar under the columns: a top border, the estimate and the button beside it when there is
// room, else one above the other.
class BottomBar : public QWidget {
 public:
  // Both widgets are handed over by the caller and become children of this bar through its layout.
  // The width is not known yet, so `_arrange(0)` starts with the stacked form and the first resize
  // picks the real one.
  BottomBar(QWidget* estimate, QWidget* button, QWidget* parent = nullptr) : QWidget(parent), _button(button) {
    _layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    _layout->setContentsMargins(20, 12, 20, 12);
    _layout->addWidget(estimate, 1);
    _layout->addWidget(button, 0, Qt::AlignVCenter);
    _arrange(0);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    _arrange(event->size().width());
  }
  void paintEvent(QPaintEvent*) override {
    const PanelColours colours = PanelColours::current();
    QPainter painter(this);
    painter.fillRect(rect(), colours.pageBackground);
    painter.fillRect(QRect(0, 0, width(), 1), colours.lines);
  }

 private:
  // Chooses the form from the given width alone: from 520 pixels up the two stand side by side,
  // below that the estimate sits above the button.
  void _arrange(int width) {
    const bool side = width >= 520;
    _layout->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _layout->setSpacing(side ? 16 : 10);
    _button->setSizePolicy(side ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Clearing the alignment matters when stacked: an aligned widget keeps to its size hint, while
    // one without alignment fills its cell, which lets the expanding button take the full width.
    _layout->setAlignment(_button, side ? Qt::AlignVCenter : Qt::Alignment());
  }

  QBoxLayout* _layout;
  QWidget* _button;
};

// A named group of rows inside a panel, shown or hidden as one.
QVBoxLayout* block(QWidget* group, const QString& name, int spacing) {
  // `group` must have no layout yet, since a widget accepts just one. The margins are zero so that
  // the rows line up with those placed directly in the panel, and hiding `group` hides the rows
  // with it.
  group->setObjectName(name);
  auto* rows = new QVBoxLayout(group);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(spacing);
  return rows;
}

QString zoomText(double zoom) { return QStringLiteral("×") + nombrePoint(zoom, 1); }

}  // namespace

QString exportGainText(double gain) {
  // Rounded before the sign is chosen, so that the text agrees with itself: 3.4 gives "+3 dB",
  // while 0.4 rounds to zero and gets no plus.
  const double arrondi = std::round(gain);
  return (arrondi > 0 ? QStringLiteral("+") : QString()) + nombreVirgule(arrondi, 0) + QStringLiteral(" dB");
}

// Computes the pixel size shown for a resolution, or an empty text when the take's size is
// unknown. The vertical format replaces the take's own shape with 1080 by 1920 before scaling, so
// its reduced size is 720×1280 whatever was recorded.
QString exportShape(OrvaneOutputFormat format, int width, int height, OrvaneResolution resolution) {
  if (width <= 0 || height <= 0) return QString();
  double w = width;
  double h = height;
  if (format == OrvaneOutputFormat::vertical) {
    w = 1080;
    h = 1920;
  }
  // One factor scales both sides, which keeps the proportions. Native leaves it at 1, reduced
  // takes two thirds, and the other resolutions bring the longer side to their own long side,
  // whether that shrinks or enlarges the picture.
  double factor = 1;
  if (resolution == OrvaneResolution::reduced) {
    factor = 2.0 / 3.0;
  } else if (resolution != OrvaneResolution::native) {
    factor = resolution.longSide() / std::max(w, h);
  }
  // Halving, rounding and doubling gives the nearest even number, with 2 as the floor. A 1366 by
  // 768 take at two thirds measures 910.67 by 512; 455.33 rounds to 455, so the result is 910×512.
  // For a long side of 1920 the height comes to 1079.47 and ends at 1080.
  const auto side = [factor](double length) {
    return std::clamp(static_cast<long long>(std::round(length * factor / 2)) * 2, 2LL, 1048576LL);
  };
  return QString::number(side(w)) + QStringLiteral("×") + QString::number(side(h));
}

ExportScreen::ExportScreen(OrvaneCapture& capture, ExportChoices& settings, Take take,
                           std::function<QCoro::Task<>()> pickMusic, QWidget* parent)
    : QWidget(parent), _capture(capture), _settings(settings), _take(std::move(take)), _pickMusic(std::move(pickMusic)) {
  setObjectName(QStringLiteral("exportScreen"));
  _outer = new QVBoxLayout(this);
  _outer->setContentsMargins(0, 0, 0, 0);
  _outer->setSpacing(0);

  _scroll = makeClearScrollArea(this);
  // The viewport can change width while this screen does not, for instance when a scroll bar
  // appears, so its resizes are watched separately by `eventFilter`.
  _scroll->viewport()->installEventFilter(this);
  auto* contenu = new QWidget();
  _page = new QVBoxLayout(contenu);
  _page->setContentsMargins(0, 0, 0, 0);
  _page->setSpacing(0);

  _columns = new QWidget(contenu);
  _columnsLayout = new QBoxLayout(QBoxLayout::LeftToRight, _columns);
  _columnsLayout->addWidget(_videoColumn(), 1);
  _columnsLayout->addWidget(_soundColumn(), 1);
  _page->addWidget(_columns);
  // The stretch takes up spare height below the columns. It also keeps the bottom bar at the foot
  // of the page when `_placeBars` moves the bar into this layout.
  _page->addStretch(1);
  setClearContent(_scroll, contenu);

  // The bars start outside the scroll area, header above and bottom bar below, the arrangement
  // `_placeBars` treats as fixed.
  _headerBar = _header();
  _bottom = _bottomBar();
  _outer->addWidget(_headerBar);
  _outer->addWidget(_scroll, 1);
  _outer->addWidget(_bottom);

  // These two come last because they need the finished tree: `_arrangeColumns` reads the scroll
  // area's viewport, and `_rebuild` writes to widgets made by both columns and to the estimate
  // made by `_bottomBar`.
  _arrangeColumns();
  _rebuild();
}

// Gives 0 when both dimensions are 0, which `_rebuild` takes as an unknown size.
int ExportScreen::_masterLongSide() const { return std::max(_take.width, _take.height); }

QString ExportScreen::_shapeFor(OrvaneResolution resolution) const {
  return exportShape(_settings.format, _take.width, _take.height, resolution);
}

QWidget* ExportScreen::_header() {
  auto* barre = new QWidget(this);
  auto* ligne = new QHBoxLayout(barre);
  ligne->setContentsMargins(12, 10, 20, 10);
  ligne->setSpacing(8);
  auto* retour = new GlyphButton(Icones::code(u"arrow_back"), QStringLiteral("Retour à la prise"), barre);
  retour->setObjectName(QStringLiteral("back"));
  connect(retour, &QAbstractButton::clicked, this, [this] { _pop(false); });
  auto* titre = new ThemedText(QStringLiteral("Paramètres d'export"), Polices::texte(15, QFont::DemiBold),
                               [] { return PanelColours::current().mainText; }, barre);
  titre->setObjectName(QStringLiteral("title"));
  ligne->addWidget(retour);
  ligne->addWidget(titre, 1);
  return barre;
}

// Creates `_estimate`, which `_rebuild` uses without a null check, so this must run before the
// first `_rebuild`. The export button starts nothing itself: it closes the page with true and
// leaves the export to whoever receives that result.
QWidget* ExportScreen::_bottomBar() {
  _estimate = new LiveEstimate(_capture, _take.videoPath, _take.metadataPath, _settings, _take.kept, false);
  _estimate->setObjectName(QStringLiteral("estimate"));
  auto* exporter = new FilledButton(Icones::code(u"movie"), QStringLiteral("Exporter"));
  exporter->setObjectName(QStringLiteral("export"));
  connect(exporter, &QAbstractButton::clicked, this, [this] { _pop(true); });
  return new BottomBar(_estimate, exporter, this);
}

QWidget* ExportScreen::_videoColumn() {
  QWidget* colonne = settingsColumn(this);
  // Relies on `settingsColumn` giving its widget a vertical box layout. The cast is not checked,
  // so a different layout there would break both columns.
  auto* pile = static_cast<QVBoxLayout*>(colonne->layout());

  auto* cadrage = new Panel();
  cadrage->addWidget(new SectionTitle(QStringLiteral("Cadrage"), Icones::code(u"crop")));
  // The segments carry ids, not enum values. The callback turns the id back into a format with
  // `findId` and changes nothing when no format matches; the quality, resolution and treatment
  // choices work the same way.
  _format = new Segmented(_settings.format.id(),
                          {{OrvaneOutputFormat(OrvaneOutputFormat::native).id(), QStringLiteral("Paysage")},
                           {OrvaneOutputFormat(OrvaneOutputFormat::vertical).id(), QStringLiteral("9:16")}},
                          [this](const QVariant& value) {
                            if (const auto format = OrvaneOutputFormat::findId(value.toString())) {
                              _settings.format = *format;
                              _rebuild();
                            }
                          });
  _format->setObjectName(QStringLiteral("format"));
  cadrage->addWidget(new SettingRow(QStringLiteral("Format"), _format));
  _formatHint = namedHint(QStringLiteral("formatHint"));
  cadrage->addWidget(_formatHint);
  // The slider exists for both formats but `_rebuild` shows it for the vertical one alone. The
  // zoom stays in the settings while hidden, so switching to landscape and back finds it
  // unchanged.
  _zoom = new LabelledSlider(QStringLiteral("Zoom"), _settings.zoom, 1, 3, 20, zoomText(_settings.zoom), 34,
                             [this](double zoom) {
                               _settings.zoom = zoom;
                               _rebuild();
                             });
  _zoom->setObjectName(QStringLiteral("zoom"));
  cadrage->addWidget(_zoom);
  cadrage->addWidget(new PanelDivider());
  _clickEffect = new SwitchRow(QStringLiteral("Effet de clic"), _settings.clickEffect, [this](bool on) {
    _settings.clickEffect = on;
    _rebuild();
  });
  _clickEffect->setObjectName(QStringLiteral("clickEffect"));
  cadrage->addWidget(_clickEffect);
  cadrage->addWidget(new Hint(QStringLiteral(
      "Un anneau se dessine à chaque clic enregistré, pour que le spectateur voie où vous appuyez.")));
  pile->addWidget(cadrage);

  // Kept as a member because `_rebuild` later inserts the resolution chips into this panel, at the
  // position just after the title added here.
  _sizePanel = new Panel();
  _sizePanel->addWidget(new SectionTitle(QStringLiteral("Taille de l'image"), Icones::code(u"aspect_ratio")));
  // The chips are made by _rebuild: their sizes follow the format.
  _sizePanel->addWidget(fixedGap(8));
  _resolutionHint = namedHint(QStringLiteral("resolutionHint"));
  _sizePanel->addWidget(_resolutionHint);
  _sizePanel->addWidget(new PanelDivider());
  _sizePanel->addWidget(new SectionTitle(QStringLiteral("Qualité"), Icones::code(u"data_usage")));
  // The details are plain literals with accents, hence the explicit decoding from UTF-8.
  const auto quality = [](OrvaneQuality::Value value, const char* detail) {
    const OrvaneQuality choice(value);
    return ChipItem{choice.id(), choice.label(), QString::fromUtf8(detail)};
  };
  _quality = new ChipChoice(_settings.quality.id(),
                            {quality(OrvaneQuality::compact, "net et léger"),
                             quality(OrvaneQuality::light, "moitié moins de données"),
                             quality(OrvaneQuality::standard, "le réglage d'Orvane"),
                             quality(OrvaneQuality::maximum, "deux fois plus")},
                            [this](const QVariant& value) {
                              if (const auto choice = OrvaneQuality::findId(value.toString())) {
                                _settings.quality = *choice;
                                _rebuild();
                              }
                            });
  _quality->setObjectName(QStringLiteral("quality"));
  _sizePanel->addWidget(_quality);
  _sizePanel->addWidget(fixedGap(8));
  _qualityHint = namedHint(QStringLiteral("qualityHint"));
  _sizePanel->addWidget(_qualityHint);
  pile->addWidget(_sizePanel);
  pile->addStretch(1);
  return colonne;
}

QWidget* ExportScreen::_soundColumn() {
  QWidget* colonne = settingsColumn(this);
  auto* pile = static_cast<QVBoxLayout*>(colonne->layout());

  auto* son = new Panel();
  son->addWidget(new SectionTitle(QStringLiteral("Son"), Icones::code(u"equalizer")));
  _includeAudio = new SwitchRow(QStringLiteral("Inclure le son"), _settings.includeAudio, [this](bool on) {
    _settings.includeAudio = on;
    _rebuild();
  });
  _includeAudio->setObjectName(QStringLiteral("includeAudio"));
  son->addWidget(_includeAudio);
  // Unlike the hints whose wording depends on the choices, this text is fixed here and `_rebuild`
  // changes just its visibility. The same holds for the no-sound and no-music hints.
  _audioOffHint = namedHint(QStringLiteral("audioOffHint"),
                            QStringLiteral("La vidéo sort sans aucune piste audio, ni voix ni musique : idéal pour une "
                                           "voix off ajoutée ensuite, et le fichier est plus léger."));
  son->addWidget(_audioOffHint);

  // Treatment, noise reduction and volume sit in one widget so that a single visibility call
  // covers them when the export has no sound or the take was recorded without it.
  _soundControls = new QWidget();
  QVBoxLayout* reglages = block(_soundControls, QStringLiteral("soundControls"), 0);
  const auto style = [](OrvaneAudioStyle::Value value, const QString& label) {
    return SegmentedItem{OrvaneAudioStyle(value).id(), label};
  };
  _audioStyle = new Segmented(_settings.audioStyle.id(),
                              {style(OrvaneAudioStyle::none, QStringLiteral("Brut")),
                               style(OrvaneAudioStyle::voice, QStringLiteral("Voix")),
                               style(OrvaneAudioStyle::cinematic, QStringLiteral("Ciné"))},
                              [this](const QVariant& value) {
                                const auto choice = OrvaneAudioStyle::findId(value.toString());
                                if (!choice) return;
                                // Treatment and noise reduction are linked in one direction:
                                // choosing a treated voice turns the reduction on, but the user
                                // can switch it off afterwards and the treatment stays. `_rebuild`
                                // then moves the other switch to match.
                                _settings.audioStyle = *choice;
                                // A treated voice wants its background noise gone; "Brut" leaves it as set.
                                if (*choice != OrvaneAudioStyle::none) _settings.denoise = true;
                                _rebuild();
                              });
  _audioStyle->setObjectName(QStringLiteral("audioStyle"));
  reglages->addWidget(new SettingRow(QStringLiteral("Traitement"), _audioStyle));
  _styleHint = namedHint(QStringLiteral("styleHint"));
  reglages->addWidget(_styleHint);
  _denoise = new SwitchRow(QStringLiteral("Réduire le bruit de fond"), _settings.denoise, [this](bool on) {
    _settings.denoise = on;
    _rebuild();
  });
  _denoise->setObjectName(QStringLiteral("denoise"));
  reglages->addWidget(_denoise);
  _volume = new LabelledSlider(QStringLiteral("Volume"), _settings.audioGainDb, -12, 12, 24,
                               exportGainText(_settings.audioGainDb), 42, [this](double gain) {
                                 _settings.audioGainDb = gain;
                                 _rebuild();
                               });
  _volume->setObjectName(QStringLiteral("volume"));
  reglages->addWidget(_volume);
  son->addWidget(_soundControls);

  _noSoundHint = namedHint(QStringLiteral("noSoundHint"),
                           QStringLiteral("Cette prise a été enregistrée sans son. Une musique de fond reste possible."));
  son->addWidget(_noSoundHint);
  pile->addWidget(son);
  pile->addWidget(_musicPanel());
  pile->addStretch(1);
  return colonne;
}

// Builds both states of the panel, the invitation and the chosen piece, with the name, volume and
// button label left empty. `_rebuild` fills them and shows one state or the other, so the panel is
// not built again when the music changes.
QWidget* ExportScreen::_musicPanel() {
  _music = new Panel();
  _music->setObjectName(QStringLiteral("musicPanel"));
  _music->addWidget(new SectionTitle(QStringLiteral("Musique de fond"), Icones::code(u"music_note")));
  _noMusicHint = namedHint(QStringLiteral("noMusicHint"),
                           QStringLiteral("Vingt pièces sont livrées avec Orvane, et vous pouvez apporter la vôtre."));
  _music->addWidget(_noMusicHint);

  _musicChosen = new QWidget();
  QVBoxLayout* choisie = block(_musicChosen, QStringLiteral("musicChosen"), 4);
  auto* ligne = new QHBoxLayout();
  ligne->setSpacing(8);
  auto* note = new ThemedText(Icones::texte(Icones::code(u"music_note")), Icones::police(16),
                              [] { return PanelColours::current().accent; });
  note->setFixedSize(16, 16);
  note->setAlignment(Qt::AlignCenter);
  _musicName = new ThemedText(QString(), Polices::texte(13, QFont::DemiBold),
                              [] { return PanelColours::current().mainText; });
  _musicName->setObjectName(QStringLiteral("musicName"));
  // Titles can be of any length; the name takes the row's spare width and is shortened there,
  // leaving the volume beside it readable.
  _musicName->setElided(true);
  _musicVolume = new ThemedText(QString(), Polices::texte(12), [] { return PanelColours::current().labelText; });
  _musicVolume->setObjectName(QStringLiteral("musicVolume"));
  ligne->addWidget(note);
  ligne->addWidget(_musicName, 1);
  ligne->addWidget(_musicVolume);
  choisie->addLayout(ligne);
  _musicLoopHint = namedHint(QStringLiteral("musicLoopHint"));
  choisie->addWidget(_musicLoopHint);
  _music->addWidget(_musicChosen);
  _music->addWidget(fixedGap(8));
  _musicButton = new RecorderButton(RecorderButton::Kind::outlined, QString(), Icones::code(u"library_music"),
                                    [] { return PanelColours::current().accent; });
  _musicButton->setObjectName(QStringLiteral("chooseMusic"));
  _musicButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A click handler cannot wait for the music screen to close, so the coroutine is started
  // detached and does its own refresh at the end.
  connect(_musicButton, &QAbstractButton::clicked, this, [this] { runDetached(_openMusicScreen(), "music screen"); });
  _music->addWidget(_musicButton);
  return _music;
}

void ExportScreen::reconstruire() { _rebuild(); }

// Brings the whole page in line with the settings and can be called repeatedly: it updates
// existing widgets, except the resolution chips, which are replaced when their sizes change. A new
// choice needs its line here as well as in its callback, or the page would show an old value after
// a change made elsewhere.
void ExportScreen::_rebuild() {
  const ExportChoices& s = _settings;
  const bool vertical = s.format == OrvaneOutputFormat::vertical;

  _format->setSelected(s.format.id());
  _formatHint->setText(vertical ? QStringLiteral("La caméra rejoue le trajet du curseur enregistré et lisse ses "
                                                 "mouvements. Un tutoriel reste lisible sur un téléphone.")
                                : QStringLiteral("La géométrie de l'écran, un pixel capturé pour un pixel encodé."));
  _zoom->setVisible(vertical);
  _zoom->setValue(s.zoom, zoomText(s.zoom));
  _clickEffect->setValue(s.clickEffect);

  // The chips show the sizes of the format in effect: made again when those change.
  QStringList shapes;
  // The list of size texts serves as the key for the chips. Picking a resolution leaves it
  // unchanged, so the chips survive their own click; switching the format usually alters it. With
  // an unknown take size the texts are empty, and the first pass still makes the chips because
  // `_resolution` is null.
  for (const OrvaneResolution& resolution : OrvaneResolution::values()) shapes.append(_shapeFor(resolution));
  if (_resolution == nullptr || shapes != _resolutionShapes) {
    QList<ChipItem> chips;
    for (const OrvaneResolution& resolution : OrvaneResolution::values()) {
      chips.append({resolution.id(), resolution.label(), _shapeFor(resolution)});
    }
    auto* nouvelles = new ChipChoice(s.resolution.id(), chips, [this](const QVariant& value) {
      if (const auto choice = OrvaneResolution::findId(value.toString())) {
        _settings.resolution = *choice;
        _rebuild();
      }
    });
    nouvelles->setObjectName(QStringLiteral("resolution"));
    if (_resolution == nullptr) {
      // Right under the section title.
      _sizePanel->content()->insertWidget(1, nouvelles);
    } else {
      // `replaceWidget` hands back the layout item that held the old chips, and the caller owns
      // it. Deleting that item does not delete the widget, which is dealt with separately below.
      delete _sizePanel->content()->replaceWidget(_resolution, nouvelles);
      // Out of the tree at once, deleted once the event that led here is over.
      _resolution->setParent(nullptr);
      _resolution->deleteLater();
    }
    _resolution = nouvelles;
    _resolutionShapes = shapes;
  }
  _resolution->setSelected(s.resolution.id());
  // Measured on the recorded take, not on the export's shape. A take with a long side of 1280 set
  // to a resolution of 1920 is enlarged and gets the orange warning; at 1920 or more it gets the
  // ordinary description.
  const int longSide = _masterLongSide();
  // A take of unknown size cannot be said to be enlarged.
  const bool enlarged = longSide > 0 && longSide < s.resolution.longSide();
  if (enlarged) {
    _resolutionHint->setText(QStringLiteral("Agrandissement : la prise ne fait que ") + QString::number(longSide) +
                             QStringLiteral(" px de grand côté. Le fichier grossit sans gagner en détail : ce réglage "
                                            "n'est utile que si la plateforme de destination l'exige."));
    _resolutionHint->setColour(warningOrange);
  } else {
    _resolutionHint->setText(s.resolution.description());
    // The colour must be set back along with the text, since the same hint may have just shown the
    // warning. It is passed as a function that reads the current palette, not as a fixed colour.
    _resolutionHint->setColour([] { return PanelColours::current().hintText; });
  }

  _quality->setSelected(s.quality.id());
  _qualityHint->setText(s.quality == OrvaneQuality::compact
                            ? QStringLiteral("Débit variable : les octets vont là où l'écran bouge, le texte reste "
                                             "net. La taille annoncée est une moyenne, souvent dépassée vers le bas "
                                             "sur un écran calme.")
                            : QStringLiteral("Le débit est tenu constant : la taille annoncée en bas est celle que le "
                                             "fichier aura."));

  _includeAudio->setValue(s.includeAudio);
  // With the sound included, either the controls or the no-sound hint appear, depending on the
  // take. With it off, both are hidden and the audio-off hint stands alone.
  _audioOffHint->setVisible(!s.includeAudio);
  _soundControls->setVisible(s.includeAudio && _take.hasAudio);
  _noSoundHint->setVisible(s.includeAudio && !_take.hasAudio);
  _audioStyle->setSelected(s.audioStyle.id());
  _styleHint->setText(s.audioStyle.description());
  _denoise->setValue(s.denoise);
  _volume->setValue(s.audioGainDb, exportGainText(s.audioGainDb));

  // Depends on the export's sound and not on the take's, because a take recorded without sound can
  // still be given music.
  _music->setVisible(s.includeAudio);
  // The path decides whether a piece is chosen. The name and the volume are filled in either way
  // but sit inside the group hidden when there is no path.
  const bool music = s.musicPath.has_value();
  _music->setAccent(music ? std::optional<QColor>(PanelColours::current().accent) : std::nullopt);
  _noMusicHint->setVisible(!music);
  _musicChosen->setVisible(music);
  _musicName->setText(s.musicName);
  _musicVolume->setText(QString::number(std::lround(s.musicVolume * 100)) + QStringLiteral(" %"));
  // A piece that lasts the whole video plays once, loop or not.
  const bool repeats = s.musicLoop && s.musicPlayedLength() < _take.exportDuration;
  // A passage trimmed from 5 to 20 seconds lasts 15, so with looping on it repeats under a
  // 60-second video. Under a video of 15 seconds or less it is announced as played once.
  _musicLoopHint->setText(repeats ? QStringLiteral("Répétée jusqu'à la fin de la vidéo.")
                                  : QStringLiteral("Jouée une seule fois."));
  _musicButton->setLabel(music ? QStringLiteral("Changer la musique et l'équilibre")
                               : QStringLiteral("Choisir une musique"));

  // Comes last, and since the callbacks end in `_rebuild`, a changed choice reaches the estimate
  // without a call of its own in the callback.
  _estimate->describe(_take.videoPath, _take.metadataPath, _take.kept);
}

QCoro::Task<> ExportScreen::_openMusicScreen() {
  // This screen may be destroyed while the music page is open, and the coroutine would then resume
  // with a dangling `this`. The guarded pointer is a local, so it can still be tested after the
  // wait; no member may be touched before that test.
  QPointer self = this;
  Navigateur* navigateur = Navigateur::de(this);
  if (navigateur == nullptr) co_return;
  auto page = std::make_unique<MusicScreen>(_capture, _settings, _take.hasAudio, _take.exportDuration, _pickMusic);
  co_await navigateur->push(std::move(page));
  // Back from the music screen, by whatever way: the panel and the estimate show its choices.
  if (self) _rebuild();
}

void ExportScreen::_pop(bool exportNow) {
  // Outside a navigator this does nothing. Otherwise the result is true from the export button and
  // false from the back arrow.
  if (Navigateur* navigateur = Navigateur::de(this)) navigateur->pop(QVariant(exportNow));
}

void ExportScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), PanelColours::current().pageBackground);
}

// The bars are placed first, so that the columns are laid out with the bars already where they
// belong. The height decides whether the bars stay fixed, the width how many columns there are.
void ExportScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _placeBars(event->size().height() >= kFixedBarsHeight);
  _arrangeColumns();
}

bool ExportScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _scroll->viewport() && event->type() == QEvent::Resize) {
    _arrangeColumns();
  }
  // The event is passed on, not consumed, so the viewport still handles its own resize.
  return QWidget::eventFilter(watched, event);
}

void ExportScreen::_placeBars(bool fixed) {
  // Resizes come in long runs, so the widgets are moved just when the height crosses the
  // threshold.
  if (fixed == _barsFixed) return;
  _barsFixed = fixed;
  if (fixed) {
    // The bars leave one layout before they enter the other. In `_outer`, index 0 puts the header
    // above the scroll area and appending puts the bar below it; in `_page`, the same two calls
    // put them around the columns and the stretch.
    _page->removeWidget(_headerBar);
    _page->removeWidget(_bottom);
    _outer->insertWidget(0, _headerBar);
    _outer->addWidget(_bottom);
  } else {
    // Header, columns and bar scroll as one page.
    _outer->removeWidget(_headerBar);
    _outer->removeWidget(_bottom);
    _page->insertWidget(0, _headerBar);
    _page->addWidget(_bottom);
  }
  // The two layouts belong to different widgets, so the move changes the bars' parent, and Qt
  // hides a widget when that happens. Without these calls they could vanish on a resize.
  _headerBar->show();
  _bottom->show();
}

// Sets direction, gap and margins from the current widths, keeping no state, so both the screen's
// resize and the viewport's can call it freely.
void ExportScreen::_arrangeColumns() {
  // The breakpoint reads the screen's width, so that a scroll bar coming and going does not move it.
  const bool side = width() >= kTwoColumnsWidth;
  // The least margin on either side. A viewport of 1400 gives (1400 - 1080) / 2 = 160 and exceeds
  // it; one of 1100 gives 10, so this value holds, and narrower ones give a negative result that
  // it also covers.
  const int margin = side ? 28 : 20;
  // At most 1080 pixels of content, centred.
  const int sides = std::max(margin, (_scroll->viewport()->width() - 1080) / 2);
  _columnsLayout->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  _columnsLayout->setSpacing(side ? 16 : kPanelGap);
  _columnsLayout->setContentsMargins(sides, 20, sides, 20);
}
