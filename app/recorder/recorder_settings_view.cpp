/*
 * Draws a compact drop-down and builds the card of capture settings around it. The closed field
 * and the rows of its open list go through one painting function, so an item looks the same in
 * both. Values come in through setValues, which rewrites the whole card, and the user's choices go
 * out through the callbacks in Actions. A drop-down choice does not stick by itself: the field
 * returns to the value it was last given, and changes once the owner calls setValues with the new
 * one.
 */
#include "recorder_settings_view.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <cmath>

#include <app/apparence/controles/hint.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/segmented.h>
#include <app/apparence/controles/setting_row.h>
#include <app/apparence/controles/switch_row.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>
#include "recorder_widgets.h"
#include <app/apparence/theme_orvane.h>

namespace {

// Horizontal padding and chevron width serve both the size hint and the painting, and have to
// agree: an item 100 pixels wide asks for 100 + 10 + 22 = 132, and the painting takes the same 32
// away again.
constexpr double kPadding = 10;
constexpr double kChevron = 22;
constexpr double kIcon = 14;

QFont nameFont() { return Polices::texte(12.5); }
QFont detailFont() { return Polices::texte(11); }

// One item's row: icon, name cut with an ellipsis, then the small detail; faint at 40 % when the
// item cannot be chosen.
void paintItem(QPainter& painter, const QRectF& area, const QString& name, char32_t icon, const QString& detail,
               bool enabled) {
  // The pen and font change below, so the caller's painter is put back as it was at the end.
  painter.save();
  const QColor ink = enabled ? RecorderColours::text() : withOpacity(RecorderColours::faint(), 0.4);
  const QColor inkSecondary = enabled ? RecorderColours::secondary() : ink;
  double x = area.left();
  if (icon != 0) {
    painter.setFont(Icones::police(kIcon));
    painter.setPen(enabled ? RecorderColours::secondary() : ink);
    painter.drawText(QRectF(x, area.center().y() - kIcon / 2, kIcon, kIcon), Qt::AlignCenter, Icones::texte(icon));
    x += kIcon + 8;
  }
  const QFontMetricsF detailMeasures(detailFont());
  // The detail's width, with a 6 pixel gap, is reserved before the name gets its room, so a long
  // name is cut and the detail stays whole. In an area of 200 with an icon (14 + 8) and a detail
  // of 40, the name gets 200 - 22 - 46 = 132.
  const double detailWidth = detail.isEmpty() ? 0 : detailMeasures.horizontalAdvance(detail) + 6;
  const QFontMetricsF nameMeasures(nameFont());
  // Held at zero when the icon and detail alone fill the area, since the text rectangle must not
  // get a negative width.
  const double room = std::max(0.0, area.right() - x - detailWidth);
  const QString shown = nameMeasures.elidedText(name, Qt::ElideRight, room);
  painter.setFont(nameFont());
  painter.setPen(ink);
  painter.drawText(QRectF(x, area.top(), room, area.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   shown);
  if (!detail.isEmpty()) {
    // The detail follows the text as drawn, not the room reserved for it, so it stays close to a
    // short name.
    x += nameMeasures.horizontalAdvance(shown) + 6;
    painter.setFont(detailFont());
    painter.setPen(inkSecondary);
    painter.drawText(QRectF(x, area.top(), detailWidth, area.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, detail);
  }
  painter.restore();
}

// Adds up the same gaps as paintItem, 8 after the icon and 6 before the detail. A change to one of
// the two needs the same change in the other, or names are cut in a field that has its full width.
double itemWidth(const DropDown::Item& item) {
  double width = QFontMetricsF(nameFont()).horizontalAdvance(item.name);
  if (item.icon != 0) width += kIcon + 8;
  if (!item.detail.isEmpty()) width += 6 + QFontMetricsF(detailFont()).horizontalAdvance(item.detail);
  return width;
}

// Paints the rows of the open list from the model alone, using the roles that setItems fills. The
// base painting is not called, so the background and the highlight are drawn here too.
class DropDownDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool enabled = index.flags().testFlag(Qt::ItemIsEnabled);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(option.rect, PaletteOrvane::courante().menu);
    // A disabled row gets no highlight under the pointer, so it does not look as if it could be
    // chosen.
    if (enabled && (option.state & (QStyle::State_MouseOver | QStyle::State_Selected))) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(withOpacity(RecorderColours::accent(), 0.18));
      painter->drawRoundedRect(QRectF(option.rect).adjusted(3, 1, -3, -1), 6, 6);
    }
    painter->restore();
    // The icon's code point is stored as a plain uint, and 0 stands for no icon.
    paintItem(*painter, QRectF(option.rect).adjusted(kPadding, 0, -kPadding, 0), index.data(Qt::DisplayRole).toString(),
              index.data(DropDown::kIconRole).value<uint>(), index.data(DropDown::kDetailRole).toString(), enabled);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), 30};
  }
};

}  // namespace

DropDown::DropDown(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new DropDownDelegate(this));
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(28);
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Qt emits activated for a choice by the user, not for setCurrentIndex, so calling setValue in
  // this handler does not start it again.
  connect(this, &QComboBox::activated, this, [this](int index) {
    const QVariant asked = itemData(index);
    // The drop-down keeps showing the value it was given until its owner gives another.
    setValue(_given);
    // Emitted after the old value is back in place: an owner may call setValue during this signal,
    // and restoring afterwards would undo its answer.
    emit chosen(asked);
  });
}

void DropDown::setItems(const QList<Item>& items) {
  // Rebuilding would close an open list.
  if (items == _items) return;
  // Set before the rows are rebuilt, because painting reads this list at the combo box's current
  // index. Rows and list keep the same order.
  _items = items;
  clear();
  // A combo box starts with a QStandardItemModel, which is what lets a single row be disabled.
  // With another kind of model the cast gives null and that step is skipped.
  auto* model = qobject_cast<QStandardItemModel*>(this->model());
  for (const Item& item : items) {
    addItem(item.name, item.value);
    const int index = count() - 1;
    setItemData(index, static_cast<uint>(item.icon), kIconRole);
    setItemData(index, item.detail, kDetailRole);
    if (!item.enabled && model != nullptr) model->item(index)->setEnabled(false);
  }
  // Adding the first row to an empty combo box makes it current. Applying the given value again
  // selects the right row, or none when the new list lacks it.
  setValue(_given);
  // The size hint depends on the widest item, so the layout has to ask for it again.
  updateGeometry();
}

// The value is remembered even when no item has it, so a later setItems that lists it selects it.
// Among items with equal values the first is taken.
void DropDown::setValue(const QVariant& value) {
  _given = value;
  int found = -1;
  for (int index = 0; index < _items.size(); ++index) {
    if (_items[index].value == value) {
      found = index;
      break;
    }
  }
  if (found != currentIndex()) setCurrentIndex(found);
  update();
}

// Tells what is selected, which can differ from what was given: a value missing from the list
// comes back as an invalid QVariant.
QVariant DropDown::value() const { return currentIndex() >= 0 ? _items.value(currentIndex()).value : QVariant(); }

// An index out of range reads a default Item, which counts as enabled.
bool DropDown::itemEnabled(int index) const { return _items.value(index).enabled; }

QSize DropDown::sizeHint() const {
  double widest = 60;
  for (const Item& item : _items) widest = std::max(widest, itemWidth(item));
  // Rounded up so that a fraction of a pixel does not cut the last letter. With short names or no
  // items the floor of 60 gives 60 + 10 + 22 = 92.
  return {static_cast<int>(std::ceil(widest + kPadding + kChevron)), 28};
}

// Below the size hint on purpose: a tight layout can squeeze the field, and the name is then cut
// with an ellipsis.
QSize DropDown::minimumSizeHint() const { return {80, 28}; }

void DropDown::showPopup() {
  // The colours are set at each opening, so the list follows a theme changed since the last one.
  // The view and the frame around it each need the palette.
  QPalette palette = view()->palette();
  palette.setColor(QPalette::Base, PaletteOrvane::courante().menu);
  palette.setColor(QPalette::Window, PaletteOrvane::courante().menu);
  palette.setColor(QPalette::Text, RecorderColours::text());
  view()->setPalette(palette);
  if (QWidget* container = view()->parentWidget()) container->setPalette(palette);
  // Based on the size hint and not on the field's present width, so a squeezed field still opens a
  // readable list. A hint of 300 gives 324, and one of 410 stops at 420.
  view()->setMinimumWidth(std::min(420, sizeHint().width() + 24));
  QComboBox::showPopup();
}

void DropDown::paintEvent(QPaintEvent*) {
  const PanelColours colours = PanelColours::current();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  if (!isEnabled()) painter.setOpacity(0.4);
  // The half pixel inset centres the 1 pixel outline on whole pixels, which keeps it sharp and
  // inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(hasFocus() ? withOpacity(colours.accent, 0.7) : colours.lines, 1));
  painter.setBrush(colours.pageBackground);
  painter.drawRoundedRect(box, 8, 8);
  if (currentIndex() >= 0) {
    // A disabled item can still be the current one when the owner gives its value, and is then
    // drawn faint here as in the list.
    const Item& item = _items[currentIndex()];
    paintItem(painter, QRectF(kPadding, 0, width() - kPadding - kChevron, height()), item.name, item.icon, item.detail,
              item.enabled);
  }
  painter.setFont(Icones::police(16));
  painter.setPen(colours.hintText);
  painter.drawText(QRectF(width() - kChevron, 0, kChevron - 4, height()), Qt::AlignCenter,
                   Icones::texte(Icones::code(u"expand_more")));
}

namespace {

PanelDivider* divider(QWidget* parent) { return new PanelDivider(parent); }

}  // namespace

// Each callback is tested before its call, since an empty std::function throws when called; an
// owner may leave out those it does not need.
CaptureSettings::CaptureSettings(Actions actions, QWidget* parent) : Panel(std::nullopt, parent), _actions(std::move(actions)) {
  _display = new DropDown(this);
  _display->setMaximumWidth(260);
  connect(_display, &DropDown::chosen, this, [this](const QVariant& value) {
    // An invalid value becomes an empty optional, the reverse of what setValues does with a
    // missing screen.
    if (_actions.display) _actions.display(value.isValid() ? std::optional<qint64>(value.toLongLong()) : std::nullopt);
  });
  addWidget(new SettingRow(QStringLiteral("Écran"), _display, this));
  addWidget(divider(this));

  _fps = new Segmented(60, {{30, QStringLiteral("30")}, {60, QStringLiteral("60")}},
                       [this](const QVariant& value) {
                         if (_actions.fps) _actions.fps(value.toInt());
                       },
                       this);
  addWidget(new SettingRow(QStringLiteral("Fréquence"), _fps, this));
  addWidget(divider(this));

  _countdown = new Segmented(5, {{0, QStringLiteral("Aucun")}, {3, QStringLiteral("3 s")}, {5, QStringLiteral("5 s")}},
                             [this](const QVariant& value) {
                               if (_actions.countdown) _actions.countdown(value.toInt());
                             },
                             this);
  addWidget(new SettingRow(QStringLiteral("Décompte"), _countdown, this));
  // 6 pixels above the hint, and a little air before the divider.
  _countdownBox = new QWidget(this);
  auto* countdownHint = new QVBoxLayout(_countdownBox);
  countdownHint->setContentsMargins(0, 6, 0, 3);
  _countdownHint = new Hint(kCountdownHint, std::nullopt, _countdownBox);
  countdownHint->addWidget(_countdownHint);
  addWidget(_countdownBox);
  addWidget(divider(this));

  _cursor = new SwitchRow(QStringLiteral("Afficher le curseur"), true,
                          [this](bool on) {
                            if (_actions.cursor) _actions.cursor(on);
                          },
                          this);
  addWidget(_cursor);
  addWidget(divider(this));

  // Starts without a callback; setValues attaches one when there is a source to record.
  _audio = new SwitchRow(QStringLiteral("Enregistrer le son"), false, nullptr, this);
  addWidget(_audio);
  _soundBox = new QWidget(this);
  auto* sound = new QVBoxLayout(_soundBox);
  sound->setContentsMargins(0, 0, 0, 0);
  sound->setSpacing(6);
  _source = new DropDown(_soundBox);
  _source->setMaximumWidth(220);
  connect(_source, &DropDown::chosen, this, [this](const QVariant& value) {
    if (_actions.source) _actions.source(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
  });
  sound->addWidget(new SettingRow(QStringLiteral("Source"), _source, _soundBox));
  // These three are laid out in the order in which soundHints lists them.
  _connectionHint = new Hint(QString(), std::nullopt, _soundBox);
  _captureHint = new Hint(QString(), std::nullopt, _soundBox);
  _unavailableHint = new Hint(QString(), std::nullopt, _soundBox);
  sound->addWidget(_connectionHint);
  sound->addWidget(_captureHint);
  sound->addWidget(_unavailableHint);
  addWidget(_soundBox);
  addWidget(divider(this));

  auto* outputBox = new QWidget(this);
  auto* output = new QHBoxLayout(outputBox);
  output->setContentsMargins(0, 0, 0, 0);
  _output = new ThemedText(QString(), Polices::texte(12.5), [] { return RecorderColours::secondary(); }, outputBox);
  output->addWidget(_output);
  addWidget(new SettingRow(QStringLiteral("Sortie"), outputBox, this));
  auto* outputGap = new QWidget(this);
  outputGap->setFixedHeight(4);
  addWidget(outputGap);
  addWidget(new Hint(kOutputHint, std::nullopt, this));

  // Puts the card in the default state of Values before the owner sends anything: 60 frames, 5
  // seconds, cursor on, sound section hidden and the codec alone as output.
  setValues({});
}

// Takes a complete state, not a change: a field left at its default resets its control.
void CaptureSettings::setValues(const Values& values) {
  QList<DropDown::Item> screens;
  for (const OrvaneDisplay& display : values.displays) screens.append({display.id, display.name, 0, QString(), true});
  _display->setItems(screens);
  _display->setValue(values.displayId ? QVariant(*values.displayId) : QVariant());

  _fps->setSelected(values.fps);
  _countdown->setSelected(values.countdownSeconds);
  const bool countdown = values.countdownSeconds > 0;
  // The box is hidden rather than the hint, so its margins of 6 and 3 pixels go too.
  _countdownBox->setVisible(countdown);
  _cursor->setValue(values.captureCursor);

  _audio->setValue(values.audioEnabled);
  if (values.audioSources.isEmpty()) {
    // With no source listed, the callback of an earlier call has to be taken away, or the switch
    // could still ask for sound.
    _audio->setOnChanged(nullptr);
  } else {
    _audio->setOnChanged([this](bool on) {
      if (_actions.audio) _actions.audio(on);
    });
  }

  _soundBox->setVisible(values.audioEnabled);
  QList<DropDown::Item> sources;
  // Stays empty when no source is chosen or the chosen one is no longer listed, and the connection
  // line is then hidden.
  std::optional<OrvaneAudioSource> chosen;
  for (const OrvaneAudioSource& source : values.audioSources) {
    // An unavailable source stays in the list, disabled, so the user can see that it was found.
    sources.append({source.id, source.name, Icones::code(sourceIconName(source)), source.connector.label(),
                    source.isAvailable});
    if (values.audioSourceId == source.id) chosen = source;
  }
  _source->setItems(sources);
  _source->setValue(values.audioSourceId ? QVariant(*values.audioSourceId) : QVariant());
  const QString connection = chosen ? chosen->connectionDescription() : QString();
  _connectionHint->setText(connection);
  _connectionHint->setVisible(!connection.isEmpty());
  // Every other id, and no id at all, gets the microphone text.
  _captureHint->setText(values.audioSourceId == QStringLiteral("system-audio") ? kSystemAudioHint : kMicrophoneHint);
  // Looks at all listed sources, not just the chosen one.
  const std::optional<QString> unavailable = unavailableHint(values.audioSources);
  _unavailableHint->setText(unavailable.value_or(QString()));
  _unavailableHint->setVisible(unavailable.has_value());

  // A chosen screen that is no longer listed leaves this empty, and the output line then gives no
  // size.
  std::optional<OrvaneDisplay> display;
  for (const OrvaneDisplay& listed : values.displays) {
    if (values.displayId == listed.id) display = listed;
  }
  _output->setText(outputLine(display, values.audioEnabled));
}

// A screen of 2560 by 1440 pixels with sound gives "2560 × 1440 · H.264 · AAC"; without a screen
// or sound only "H.264" remains.
QString CaptureSettings::outputLine(const std::optional<OrvaneDisplay>& display, bool audioEnabled) {
  const QString codecs = audioEnabled ? QStringLiteral("H.264 · AAC") : QStringLiteral("H.264");
  if (!display) return codecs;
  return QString::number(display->pixelWidth()) + QStringLiteral(" × ") + QString::number(display->pixelHeight()) +
         QStringLiteral(" · ") + codecs;
}

QString CaptureSettings::sourceIconName(const OrvaneAudioSource& source) {
  // Order matters here: system sound keeps its speaker icon even when unavailable, while an
  // unavailable USB microphone shows mic_off instead of its usb icon.
  if (source.isSystemAudio || source.id == QStringLiteral("system-audio")) return QStringLiteral("volume_up");
  if (!source.isAvailable) return QStringLiteral("mic_off");
  switch (source.transport.value()) {
    case OrvaneAudioTransport::system:
      return QStringLiteral("volume_up");
    case OrvaneAudioTransport::builtIn:
      return QStringLiteral("laptop");
    case OrvaneAudioTransport::jack:
      return QStringLiteral("headset_mic");
    case OrvaneAudioTransport::usb:
      return QStringLiteral("usb");
    case OrvaneAudioTransport::bluetooth:
      return QStringLiteral("bluetooth");
    case OrvaneAudioTransport::hdmi:
      return QStringLiteral("settings_input_hdmi");
    case OrvaneAudioTransport::virtual_:
      return QStringLiteral("cable");
    // Leaves the switch for the plain microphone below, as a transport without a case would.
    // Having no default lets the compiler warn when a new transport is not handled.
    case OrvaneAudioTransport::unknown:
      break;
  }
  return QStringLiteral("mic");
}

std::optional<QString> CaptureSettings::unavailableHint(const QList<OrvaneAudioSource>& sources) {
  QList<OrvaneAudioSource> unavailable;
  for (const OrvaneAudioSource& source : sources) {
    if (!source.isAvailable) unavailable.append(source);
  }
  if (unavailable.isEmpty()) return std::nullopt;
  // A single source has its own reason quoted; from two on, only the count and a general
  // explanation are given, as the reasons may differ.
  if (unavailable.size() == 1) {
    return QStringLiteral("1 entrée est listée mais inutilisable : ") + unavailable.first().unavailableReason +
           QStringLiteral(".");
  }
  return QString::number(unavailable.size()) +
         QStringLiteral(" entrées sont listées mais inutilisables (rien de branché, ou désactivées dans le système).");
}

QStringList CaptureSettings::soundHints() const {
  QStringList shown;
  // isVisibleTo asks whether a widget would show if the card did, so the answer holds even before
  // the window is open.
  if (!_soundBox->isVisibleTo(this)) return shown;
  for (const Hint* hint : {_connectionHint, _captureHint, _unavailableHint}) {
    if (hint->isVisibleTo(this)) shown << hint->text();
  }
  return shown;
}

// Hiding the box around the hint is enough to make this false, because isVisibleTo also counts
// hidden parents up to the card.
bool CaptureSettings::countdownHintShown() const { return _countdownHint->isVisibleTo(this); }

QString CaptureSettings::outputText() const { return _output->text(); }
