/*
 * Three panels show a recorded take, the export being prepared and the finished export. Data comes
 * in through each panel's setValues, which formats it with static functions and puts the text in
 * labels that the text getters read back. Control goes the other way: a click runs a function
 * given at construction, and an empty function makes the click do nothing. Labels and buttons take
 * their colour as a function, while the panel accent is a colour worked out once, so reconstruire
 * has to set it again.
 */
#include "recorder_take_view.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

#include <app/apparence/controles/hint.h>
#include <app/apparence/controles/themed_text.h>
#include "export_choices.h"
#include <app/apparence/format_nombres.h>
#include <app/apparence/icones.h>
#include "live_estimate.h"
#include <app/apparence/polices.h>
#include "recorder_widgets.h"

namespace {

// Seconds with one decimal and a point, from whole milliseconds: "42.5".
QString seconds(std::chrono::microseconds duration) {
  // The cast drops what is below a millisecond: 42 549 900 µs becomes 42549 ms, and 42.549 goes to
  // nombrePoint for one decimal.
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  return nombrePoint(static_cast<double>(milliseconds) / 1000.0, 1);
}

QString pixels(int width, int height) { return QString::number(width) + QStringLiteral("×") + QString::number(height); }

// The two lines of a card: a medium line over a faint one.
QWidget* twoLines(ThemedText*& first, ThemedText*& second, QWidget* parent) {
  // Both labels come back through the reference parameters, empty, for the caller to fill. They
  // are children of the returned box, so the caller must not delete them.
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  first = new ThemedText(QString(), Polices::texte(12.5, QFont::Medium), [] { return RecorderColours::text(); }, box);
  // Read whole at every width: they wrap rather than end in an ellipsis.
  first->setWrapped(1.3);
  second = new ThemedText(QString(), Polices::texte(10.5), [] { return RecorderColours::faint(); }, box);
  second->setWrapped(1.3);
  column->addWidget(first);
  column->addWidget(second);
  return box;
}

RecorderButton* makeRevealButton(std::function<void()> reveal, QWidget* parent) {
  auto* button = new RecorderButton(RecorderButton::Kind::text, QStringLiteral("Explorateur"),
                                    Icones::code(u"folder_open"), [] { return RecorderColours::accent(); }, parent);
  // The button is also the connection's context object, so the stored function goes away with it.
  QObject::connect(button, &QAbstractButton::clicked, button, [reveal = std::move(reveal)] {
    if (reveal) reveal();
  });
  return button;
}

}  // namespace

// No text or accent is set here: the card stays blank until setValues gives it a take.
ResultCard::ResultCard(std::function<void()> reveal, QWidget* parent) : Panel(std::nullopt, parent) {
  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  // The colour function reads _troubled when it is called, so the same glyph serves both states.
  _icon = makeGlyph(Icones::code(u"check_circle"), 16,
                    [this] { return _troubled ? RecorderColours::warning() : RecorderColours::success(); }, this);
  row->addWidget(_icon, 0, Qt::AlignVCenter);
  row->addWidget(twoLines(_title, _detail, this), 1);
  _reveal = makeRevealButton(std::move(reveal), this);
  row->addWidget(_reveal, 0, Qt::AlignVCenter);
  content()->addLayout(row);
}

void ResultCard::setValues(const RecordingResult& take, std::optional<qint64> bytes, bool cursorTrack) {
  // This has to come first: the icon's colour function and reconstruire both read _troubled.
  _troubled = troubled(take);
  _icon->setText(Icones::texte(Icones::code(_troubled ? u"save_alt" : u"check_circle")));
  _title->setText(title(take));
  _detail->setText(detail(take, bytes, cursorTrack));
  reconstruire();
}

// Besides being the override, this is the last step of setValues, so the accent and the icon's
// colour follow the new state together.
void ResultCard::reconstruire() {
  setAccent(_troubled ? RecorderColours::warning() : RecorderColours::success());
  _icon->update();
}

// Either sign is enough: a recovered take counts as troubled even without an interruption code.
bool ResultCard::troubled(const RecordingResult& take) { return take.interruptionCode.has_value() || take.recovered; }

QString ResultCard::title(const RecordingResult& take) {
  return QStringLiteral("Prise originale · ") + seconds(take.duration) + QStringLiteral(" s · ") +
         pixels(take.width, take.height) + (take.hasAudio ? QStringLiteral(" · audio") : QString());
}

QString ResultCard::detail(const RecordingResult& take, std::optional<qint64> bytes, bool cursorTrack) {
  // Recovery is tested before interruption, so a take with both shows only the recovery text,
  // without its frame count. The cursor track is mentioned only for a take that had neither.
  if (take.recovered) return size(bytes) + QStringLiteral(" · prise récupérée après un arrêt brutal");
  const QString frames = size(bytes) + QStringLiteral(" · ") + QString::number(take.frameCount) + QStringLiteral(" images");
  if (take.interruptionCode) return frames + QStringLiteral(" · interrompue, contenu conservé");
  return cursorTrack ? frames + QStringLiteral(" · piste curseur incluse") : frames;
}

QString ResultCard::size(std::optional<qint64> bytes) {
  if (!bytes) return QStringLiteral("-");
  // 5242880 bytes give 5.0 and stay in "Mo"; 1073741824 bytes give 1024, which reaches the limit
  // and becomes "1.00 Go". A known size of zero is still written as a number; only an absent one
  // gives the dash.
  const double mebibytes = static_cast<double>(*bytes) / 1048576.0;
  if (mebibytes >= 1024) return nombrePoint(mebibytes / 1024, 2) + QStringLiteral(" Go");
  return nombrePoint(mebibytes, 1) + QStringLiteral(" Mo");
}

QString ResultCard::titleText() const { return _title->text(); }

QString ResultCard::detailText() const { return _detail->text(); }

// The choices are kept by reference, so they must outlive this panel. The actions are copied one
// by one into the click handlers.
ExportSummary::ExportSummary(OrvaneCapture& capture, ExportChoices& settings, Actions actions, QWidget* parent)
    : Panel(std::nullopt, parent), _exportChoices(settings) {
  auto* head = new QHBoxLayout();
  head->setSpacing(8);
  _shape = new ThemedText(QString(), Polices::texte(13, QFont::DemiBold), [] { return RecorderColours::text(); }, this);
  _shape->setWrapped(1.3);
  head->addWidget(_shape, 1);
  _settings = new RecorderButton(RecorderButton::Kind::text, QStringLiteral("Réglages"), Icones::code(u"tune"),
                                 [] { return RecorderColours::accent(); }, this);
  connect(_settings, &QAbstractButton::clicked, this, [action = actions.settings] {
    if (action) action();
  });
  head->addWidget(_settings);
  content()->addLayout(head);
  content()->addSpacing(2);

  // Built before any take is known; setValues passes it the take's paths and kept segments through
  // describe.
  _estimate = new LiveEstimate(capture, QString(), QString(), settings, {}, true, this);
  content()->addWidget(_estimate);
  content()->addSpacing(12);

  // Two pages share this place, and setValues picks one: the export button with its refusal, or
  // the progress with its cancel button.
  _bottom = new QStackedWidget(this);
  _idle = new QWidget(_bottom);
  auto* idle = new QVBoxLayout(_idle);
  idle->setContentsMargins(0, 0, 0, 0);
  idle->setSpacing(8);
  _export = new RecorderButton(RecorderButton::Kind::filled, QStringLiteral("Exporter"), Icones::code(u"movie"),
                               [] { return RecorderColours::accent(); }, _idle);
  // RecorderButton fixes its own width; this lets the main button fill the row while its height
  // stays fixed.
  _export->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(_export, &QAbstractButton::clicked, this, [action = actions.exportTake] {
    if (action) action();
  });
  idle->addWidget(_export);
  _refusal = new Hint(kNothingKept, std::nullopt, _idle);
  _refusal->setColour([] { return RecorderColours::warning(); });
  idle->addWidget(_refusal);
  _bottom->addWidget(_idle);

  _running = new QWidget(_bottom);
  auto* running = new QVBoxLayout(_running);
  running->setContentsMargins(0, 0, 0, 0);
  running->setSpacing(10);
  _progressBar = new ProgressLine(_running);
  running->addWidget(_progressBar);
  auto* progressRow = new QHBoxLayout();
  _progress = new ThemedText(progressLine(0), Polices::texte(12), [] { return RecorderColours::secondary(); }, _running);
  progressRow->addWidget(_progress, 1);
  _cancel = new RecorderButton(RecorderButton::Kind::text, QStringLiteral("Annuler"), 0,
                               [] { return RecorderColours::secondary(); }, _running);
  connect(_cancel, &QAbstractButton::clicked, this, [action = actions.cancel] {
    if (action) action();
  });
  progressRow->addWidget(_cancel);
  running->addLayout(progressRow);
  _bottom->addWidget(_running);
  content()->addWidget(_bottom);
}

// The shape line is read again from the shared choices at each call, so call this after changing
// them, even when the values are the same.
void ExportSummary::setValues(const Values& values) {
  _shape->setText(shapeLine(_exportChoices));
  _settings->setEnabled(!values.exporting);
  _estimate->describe(values.take.videoPath, values.take.metadataPath, values.kept);
  _bottom->setCurrentWidget(values.exporting ? _running : _idle);
  // The stack is as tall as the page it shows.
  _idle->setSizePolicy(QSizePolicy::Preferred, values.exporting ? QSizePolicy::Ignored : QSizePolicy::Preferred);
  // The hidden page gets Ignored, which QStackedLayout counts as no height. With Preferred on
  // both, the taller page would set the height for the two.
  _running->setSizePolicy(QSizePolicy::Preferred, values.exporting ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  _bottom->updateGeometry();
  // The bar and the text get the same raw progress; each turns a value that is not finite into
  // zero by itself.
  _progressBar->setFraction(values.progress);
  _progress->setText(progressLine(values.progress));
  _export->setEnabled(!values.exporting && !values.nothingKept);
  _export->setToolTip(values.nothingKept ? kNothingKept : QString());
  _refusal->setVisible(values.nothingKept);
}

QString ExportSummary::shapeLine(const ExportChoices& settings) {
  // Any format other than vertical is shown as "Paysage", and sound is mentioned only when it is
  // left out.
  const QString format =
      settings.format == OrvaneOutputFormat::vertical ? QStringLiteral("9:16") : QStringLiteral("Paysage");
  return format + QStringLiteral(" · ") + settings.resolution.label() + QStringLiteral(" · ") + settings.quality.label() +
         (settings.includeAudio ? QString() : QStringLiteral(" · sans son"));
}

QString ExportSummary::progressLine(double progress) {
  // std::lround has no defined result for NaN or infinity, so these count as 0. A progress of
  // 0.424 gives 42.4, shown as 42.
  const double fraction = std::isfinite(progress) ? progress : 0.0;
  return QStringLiteral("Export ") + QString::number(std::lround(fraction * 100)) + QStringLiteral(" %");
}

QString ExportSummary::shapeText() const { return _shape->text(); }

QString ExportSummary::progressText() const { return _progress->text(); }

// isVisibleTo ignores whether the panel itself is on screen, so the answer holds before it is
// shown. During an export the idle page is hidden, and the result is empty.
QString ExportSummary::refusal() const { return _refusal->isVisibleTo(this) ? _refusal->text() : QString(); }

ExportedCard::ExportedCard(std::function<void()> reveal, std::function<void()> done, QWidget* parent)
    : Panel(std::nullopt, parent) {
  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  row->addWidget(makeGlyph(Icones::code(u"check_circle"), 16, [] { return RecorderColours::success(); }, this), 0,
                 Qt::AlignVCenter);
  // Kept only as a local because this line never changes after construction.
  ThemedText* title = nullptr;
  row->addWidget(twoLines(title, _detail, this), 1);
  title->setText(QStringLiteral("Export terminé"));
  _reveal = makeRevealButton(std::move(reveal), this);
  row->addWidget(_reveal, 0, Qt::AlignVCenter);
  _done = new RecorderButton(RecorderButton::Kind::filled, QStringLiteral("Terminé"), 0,
                             [] { return RecorderColours::success(); }, this);
  // Overrides the height of 40 that a filled button asks for in its size hint.
  _done->setFixedHeight(34);
  connect(_done, &QAbstractButton::clicked, this, [done = std::move(done)] {
    if (done) done();
  });
  row->addWidget(_done, 0, Qt::AlignVCenter);
  content()->addLayout(row);
  // The accent does not depend on the export, so it is set here and not in setValues.
  reconstruire();
}

void ExportedCard::setValues(const ExportResult& exported) { _detail->setText(detail(exported)); }

void ExportedCard::reconstruire() { setAccent(RecorderColours::success()); }

QString ExportedCard::detail(const ExportResult& exported) {
  return pixels(exported.width, exported.height) + QStringLiteral(" · ") + seconds(exported.duration) +
         QStringLiteral(" s");
}

QString ExportedCard::detailText() const { return _detail->text(); }
