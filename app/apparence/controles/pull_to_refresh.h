#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class PullMark;
class QScrollArea;

// Reloads a view that the pointer drags down, from anywhere in the scroll area it stands in, while that
// area shows its top, as a list is pulled past its start: a round mark comes down with the pull and
// turns; let go once it has come `kDistance` pixels and the view reloads. Owned by the view.
class PullToRefresh : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDistance = 80;

  PullToRefresh(QWidget* view, std::function<void()> refresh);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QScrollArea* _area() const;
  bool _atTop() const;
  void _follow(double pulled);

  QWidget* _view;
  QPointer<QWidget> _surface;  // the area's viewport, once the view stands in one
  std::function<void()> _refresh;
  std::optional<double> _start;
  double _pulled = 0;
  PullMark* _mark;
};
