#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <optional>

class QCoreApplication;
class QMouseEvent;
class QWidget;

// Keeps the second press of a double click from acting on another widget than the first one got:
// when the first click changed the page (a sign-in answered within the double-click time), the
// second lands on the next page's control, which the user never meant to press. That press, its
// double click and its release are dropped. Presses on the same widget pass as they are.
class DoubleClickGuard : public QObject {
  Q_OBJECT

 public:
  // Watches every press of the application, once; the guard lives as long as the application.
  static void install(QCoreApplication& application);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit DoubleClickGuard(QObject* parent) : QObject(parent) {}
  bool _dropsPress(QWidget* target, const QMouseEvent& press);

  struct Press {
    QPointer<QWidget> target;
    quint64 time = 0;
    QPoint global;
    Qt::MouseButton button = Qt::NoButton;
  };
  std::optional<Press> _last;
  // The press being passed from a widget to its parents: judged once.
  struct Seen {
    quint64 time = 0;
    QPoint global;
  };
  std::optional<Seen> _current;
  bool _dropping = false;
};
