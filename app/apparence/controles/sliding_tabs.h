#pragma once

#include <QPoint>
#include <QScrollArea>
#include <optional>

class QTabBar;

// A row of tabs wider than its room: it slides sideways under a drag or the wheel, keeps the current
// tab in view, and never shows the toolkit's scroll buttons. A press let go without a drag picks the
// tab under it.
class SlidingTabs : public QScrollArea {
 public:
  SlidingTabs(QTabBar* tabs, QWidget* parent = nullptr);

  QTabBar* tabs() const { return _tabs; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _showCurrent();

  QTabBar* _tabs;
  std::optional<QPoint> _pressedAt;
  int _offsetAtPress = 0;
  bool _dragging = false;
};
