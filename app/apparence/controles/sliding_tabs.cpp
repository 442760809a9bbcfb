/*
 * Holds a tab bar in a scroll area without visible bars and takes over its left button and wheel
 * through an event filter. A press records the pointer and the scroll offset, moves slide the row
 * once the drag distance is reached, and a release without a drag selects a tab. When the current
 * tab changes, from here or elsewhere, _showCurrent scrolls to it.
 */
#include "sliding_tabs.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>
#include <cstdlib>

#include "clear_scroll_area.h"

SlidingTabs::SlidingTabs(QTabBar* tabs, QWidget* parent) : QScrollArea(parent), _tabs(tabs) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  viewport()->setAutoFillBackground(false);
  tabs->setUsesScrollButtons(false);
  // Whole titles: the row is as wide as they make it, and slides.
  tabs->setElideMode(Qt::ElideNone);
  setClearContent(this, tabs);
  // Taken after the elide mode is set, and only once, from the size hint the tab bar has now.
  setFixedHeight(tabs->sizeHint().height());
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  tabs->installEventFilter(this);
  connect(tabs, &QTabBar::currentChanged, this, &SlidingTabs::_showCurrent);
}

void SlidingTabs::_showCurrent() {
  const QRect tab = _tabs->tabRect(_tabs->currentIndex());
  // With no current tab the rectangle is invalid and nothing scrolls. Half the tab's width as
  // margin around its centre brings the whole tab into view.
  if (tab.isValid()) ensureVisible(tab.center().x(), tab.center().y(), tab.width() / 2, 0);
}

bool SlidingTabs::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _tabs) return false;
  QScrollBar* bar = horizontalScrollBar();
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() != Qt::LeftButton) return false;
      // Global coordinates, because the tab bar itself moves under the pointer while the row
      // slides.
      _pressedAt = press->globalPosition().toPoint();
      _offsetAtPress = bar->value();
      _dragging = false;
      return true;
    }
    case QEvent::MouseMove: {
      if (!_pressedAt) return false;
      const int moved = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().x() - _pressedAt->x();
      // Once begun, a drag stays one even if the pointer comes back, so its release picks no tab.
      _dragging = _dragging || std::abs(moved) >= QApplication::startDragDistance();
      // Counted from the press: an offset of 100 and a move of 30 pixels to the left give 130.
      if (_dragging) bar->setValue(_offsetAtPress - moved);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!_pressedAt) return false;
      const auto* release = static_cast<QMouseEvent*>(event);
      if (!_dragging) {
        const int index = _tabs->tabAt(release->position().toPoint());
        if (index >= 0) _tabs->setCurrentIndex(index);
      }
      _pressedAt.reset();
      _dragging = false;
      return true;
    }
    case QEvent::Wheel: {
      // The wheel slides the row instead of changing the tab; a row that fits lets the page scroll.
      auto* wheel = static_cast<QWheelEvent*>(event);
      if (bar->maximum() == 0) {
        wheel->ignore();
        return true;
      }
      const QPoint pixels = wheel->pixelDelta();
      const QPoint angle = wheel->angleDelta();
      // The larger axis counts, so a vertical wheel slides the row too. A usual wheel notch of 120
      // gives 40 pixels.
      const int step = !pixels.isNull() ? (std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y())
                                        : (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) / 3;
      bar->setValue(bar->value() - step);
      wheel->accept();
      return true;
    }
    default:
      return false;
  }
}
