#include "tooltip_delay.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QHoverEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Watches one control: hovering restarts the wait, the wait's end asks the control for its tooltip
// as the toolkit would.
class TooltipDelay : public QObject {
  Q_OBJECT

 public:
  TooltipDelay(QWidget* control, int milliseconds) : QObject(control), _control(control) {
    setObjectName(QStringLiteral("tooltipDelay"));
    _wait.setSingleShot(true);
    setDelay(milliseconds);
    connect(&_wait, &QTimer::timeout, this, &TooltipDelay::show);
    // Hover events reach the control without mouse tracking, so its own behaviour is left alone.
    control->setAttribute(Qt::WA_Hover);
    control->installEventFilter(this);
  }

  void setDelay(int milliseconds) { _wait.setInterval(milliseconds); }
  int delay() const { return _wait.interval(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != _control) return false;
    switch (event->type()) {
      case QEvent::HoverEnter:
      case QEvent::HoverMove:
        _where = static_cast<QHoverEvent*>(event)->position().toPoint();
        _wait.start();
        break;
      case QEvent::HoverLeave:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::Hide:
        _wait.stop();
        break;
      case QEvent::ToolTip:
        // Only the request this filter sends passes.
        return !_asking;
      default:
        break;
    }
    return false;
  }

 private:
  void show() {
    if (!_control->isVisible()) return;
    QHelpEvent request(QEvent::ToolTip, _where, _control->mapToGlobal(_where));
    _asking = true;
    QCoreApplication::sendEvent(_control, &request);
    _asking = false;
  }

  QWidget* _control;
  QTimer _wait;
  QPoint _where;
  bool _asking = false;
};

TooltipDelay* delayOf(const QWidget* control) {
  return control->findChild<TooltipDelay*>(QStringLiteral("tooltipDelay"), Qt::FindDirectChildrenOnly);
}

}  // namespace

void setTooltipDelay(QWidget* control, int milliseconds) {
  if (TooltipDelay* existing = delayOf(control)) {
    existing->setDelay(milliseconds);
    return;
  }
  new TooltipDelay(control, milliseconds);  // owned by the control
}

int tooltipDelay(const QWidget* control) {
  const TooltipDelay* delay = delayOf(control);
  return delay != nullptr ? delay->delay() : -1;
}

#include "tooltip_delay.moc"
