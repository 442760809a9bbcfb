/*
 * Watches the mouse events of a view, or of the viewport of the scroll area around it, and runs a
 * callback after a long enough downward drag from the top. A press sets _start, moves hand the
 * distance to _follow, which stores _pulled and places the mark, and the release compares _pulled
 * with kDistance. Hiding the view cancels the pull. The filter returns false throughout, so the
 * watched widgets still receive their events.
 */
#include "pull_to_refresh.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

#include "panel_colours.h"
#include <app/apparence/icones.h>

// The round mark that follows a pull: faint while short of the distance, full once past it.
class PullMark : public QWidget {
 public:
  static constexpr int kSize = 36;

  explicit PullMark(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pullMark"));
    // The mark lies over the view, so without this it would take presses meant for what is under
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(kSize, kSize);
    hide();
  }

  void setShare(double share) {
    _share = share;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const PanelColours colours = PanelColours::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.35 + 0.65 * std::min(_share, 1.0));
    painter.setPen(QPen(colours.lines, 1));
    painter.setBrush(colours.cardSurface);
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(270 * _share);
    painter.setPen(colours.accent);
    painter.setFont(Icones::police(22));
    painter.drawText(QRectF(-kSize / 2.0, -kSize / 2.0, kSize, kSize), Qt::AlignCenter,
                     Icones::texte(Icones::code(u"refresh")));
  }

 private:
  double _share = 0;
};

PullToRefresh::PullToRefresh(QWidget* view, std::function<void()> refresh)
    : QObject(view), _view(view), _refresh(std::move(refresh)), _mark(new PullMark(view)) {
  view->installEventFilter(this);
}

QScrollArea* PullToRefresh::_area() const {
  for (QWidget* w = _view->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
  }
  return nullptr;
}

bool PullToRefresh::_atTop() const {
  const QScrollArea* area = _area();
  if (area == nullptr) return true;
  const QScrollBar* bar = area->verticalScrollBar();
  return bar->value() == bar->minimum();
}

void PullToRefresh::_follow(double pulled) {
  _pulled = pulled;
  if (pulled <= 0) {
    _mark->hide();
    return;
  }
  // The mark stops coming down after a pull of 100 pixels, though its rotation goes on. Its centre
  // sits at half the pull: at 80 pixels the centre is at 40 and the top edge at 22.
  const double shown = std::min(pulled, 1.25 * kDistance);
  _mark->move((_view->width() - PullMark::kSize) / 2, static_cast<int>(shown / 2) - PullMark::kSize / 2);
  _mark->setShare(pulled / kDistance);
  _mark->show();
  _mark->raise();
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _view && event->type() == QEvent::Show) {
    // The whole page pulls, below the view too: presses the view and the rest of the page leave
    // unanswered all reach the area's viewport.
    QScrollArea* area = _area();
    if (area != nullptr && _surface != area->viewport()) {
      _surface = area->viewport();
      _surface->installEventFilter(this);
    }
  }
  if (watched == _view && event->type() == QEvent::Hide) {
    _start.reset();
    _follow(0);
  }
  // Once the viewport is known, the view's own mouse events are passed over; a press that travels
  // from the view up to the viewport would otherwise be handled twice.
  if (watched != (_surface ? _surface.data() : _view)) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() == Qt::LeftButton && _atTop()) _start = press->globalPosition().y();
      break;
    }
    case QEvent::MouseMove: {
      if (!_start) break;
      const auto* move = static_cast<QMouseEvent*>(event);
      // A move without the left button means the release went elsewhere, so the pull is dropped
      // without a refresh.
      if (!(move->buttons() & Qt::LeftButton)) {
        _start.reset();
        _follow(0);
        break;
      }
      // Leaving the top hides the mark but keeps _start, so the pull can resume from the same
      // point.
      _follow(_atTop() ? std::max(0.0, move->globalPosition().y() - *_start) : 0.0);
      break;
    }
    case QEvent::MouseButtonRelease: {
      if (!_start) break;
      // Read before _follow(0) clears _pulled; the callback then runs with the pull already reset.
      const bool far = _pulled >= kDistance;
      _start.reset();
      _follow(0);
      if (far && _refresh) _refresh();
      break;
    }
    default:
      break;
  }
  return false;
}
