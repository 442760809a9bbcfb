/*
 * Shows a take's picture with its controls below, and switches those controls on the controller's
 * readiness. Frame works out one picture rectangle from its own size and the ratio, and lays both
 * the native preview and the corner overlay on it, over a black backing. The controller's changed
 * signal and a new lead-in both end in _refresh, which alone decides what is visible below the
 * picture.
 */
#include "preview_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include <app/apparence/controles/hint.h>
#include <app/apparence/icones.h>
#include "recorder_clocks.h"
#include "recorder_widgets.h"
#include "trim_bar.h"
#include <orvane_capture/orvane_preview.h>
#include <orvane_capture/preview_controller.h>

using std::chrono::microseconds;

namespace {

constexpr double kCorner = 8;

// Zero, negative, infinite and NaN ratios become 16:9, so Frame can divide by the ratio.
double usableRatio(double ratio) { return std::isfinite(ratio) && ratio > 0 ? ratio : 16.0 / 9.0; }

// Paints the card's surface outside a rounded rectangle, over the native picture, so that its
// corners look cut without clipping the picture itself.
class Corners : public QWidget {
 public:
  // The overlay lies over the preview, so it must let the pointer through.
  explicit Corners(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    QPainterPath inside;
    inside.addRoundedRect(QRectF(rect()), kCorner, kCorner);
    painter.fillPath(outside.subtracted(inside), RecorderColours::surface());
  }
};

}  // namespace

// The picture at the take's proportions, centred across the card, at most 190 pixels high.
class PreviewCard::Frame : public QWidget {
 public:
  Frame(OrvanePreviewController& controller, double ratio, QWidget* parent) : QWidget(parent), _ratio(ratio) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    preview = new OrvanePreview(&controller, this);
    _corners = new Corners(this);
  }

  void setRatio(double ratio) {
    if (ratio == _ratio) return;
    _ratio = ratio;
    // The layout must ask for the height again; _place then runs directly, because an unchanged
    // size would bring no resize event.
    updateGeometry();
    _place();
  }

  double ratio() const { return _ratio; }

  bool hasHeightForWidth() const override { return true; }
  // The height follows the width up to the cap: at 16:9 a width of 160 gives 90, while 338 gives
  // 190.1, held to 190.
  int heightForWidth(int width) const override {
    return static_cast<int>(std::lround(std::min(kMaxPreviewHeight, width / _ratio)));
  }
  QSize sizeHint() const override { return {338, heightForWidth(338)}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

  OrvanePreview* preview;

 protected:
  void resizeEvent(QResizeEvent*) override { _place(); }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(_picture()), kCorner, kCorner);
  }

 private:
  // The height is settled first, then the width that goes with it, and the room left over is split
  // between the two sides. In a frame of 338 by 190 with a ratio of 0.5, the picture is 95 by 190
  // and starts at x 121.
  QRect _picture() const {
    const int h = std::min(height(), heightForWidth(width()));
    const int w = std::min(width(), static_cast<int>(std::lround(h * _ratio)));
    return {(width() - w) / 2, (height() - h) / 2, w, h};
  }

  void _place() {
    const QRect picture = _picture();
    preview->setGeometry(picture);
    _corners->setGeometry(picture);
    // The overlay must stay above the preview, or the picture's square corners would show.
    _corners->raise();
    update();
  }

  double _ratio;
  Corners* _corners;
};

PreviewCard::PreviewCard(OrvanePreviewController& controller, double aspectRatio, bool enabled, microseconds leadIn,
                         QWidget* parent)
    : Panel(std::nullopt, parent), _controller(controller), _leadIn(leadIn) {
  content()->setSpacing(10);
  _frame = new Frame(controller, usableRatio(aspectRatio), this);
  _preview = _frame->preview;
  addWidget(_frame);

  _spinnerBox = new QWidget(this);
  _spinnerBox->setFixedHeight(44);
  auto* spinnerRow = new QHBoxLayout(_spinnerBox);
  spinnerRow->setContentsMargins(0, 0, 0, 0);
  spinnerRow->addWidget(new Spinner(18, 2, _spinnerBox), 0, Qt::AlignCenter);
  addWidget(_spinnerBox);

  _hintRow = new QWidget(this);
  auto* hintRow = new QHBoxLayout(_hintRow);
  hintRow->setContentsMargins(0, 0, 0, 0);
  hintRow->setSpacing(6);
  hintRow->addWidget(makeGlyph(Icones::code(u"auto_fix_high"), 14, [] { return RecorderColours::accent(); }, _hintRow),
                     0, Qt::AlignTop);
  _hint = new Hint(QString(), std::nullopt, _hintRow);
  hintRow->addWidget(_hint, 1);
  addWidget(_hintRow);

  _trimBar = new TrimBar(controller, enabled, this);
  addWidget(_trimBar);

  connect(&_controller, &OrvanePreviewController::changed, this, &PreviewCard::_refresh);
  // The controller may already be ready, so the first state is read here without waiting for a
  // signal.
  _refresh();
}

void PreviewCard::setAspectRatio(double aspectRatio) { _frame->setRatio(usableRatio(aspectRatio)); }

double PreviewCard::aspectRatio() const { return _frame->ratio(); }

void PreviewCard::setCardEnabled(bool enabled) { _trimBar->setBarEnabled(enabled); }

void PreviewCard::setLeadIn(microseconds leadIn) {
  if (leadIn == _leadIn) return;
  _leadIn = leadIn;
  _refresh();
}

// The visibility test is needed because _refresh leaves the old text in place when it hides the
// row. isVisibleTo answers for the row within the card, even while the card itself is not on
// screen.
QString PreviewCard::leadInHint() const { return _hintRow->isVisibleTo(this) ? _hint->text() : QString(); }

bool PreviewCard::waiting() const { return _spinnerBox->isVisibleTo(this); }

void PreviewCard::_refresh() {
  const bool ready = _controller.isReady();
  _spinnerBox->setVisible(!ready);
  _trimBar->setVisible(ready);
  // The comparison is strict: a lead-in of exactly 300 ms stays untold.
  const bool told = ready && _leadIn > kToldLeadIn;
  _hintRow->setVisible(told);
  if (told) {
    _hint->setText(QStringLiteral("Blanc du début ignoré (") + trimClock(_leadIn) +
                   QStringLiteral("). Glissez la poignée gauche pour le remettre."));
  }
}
