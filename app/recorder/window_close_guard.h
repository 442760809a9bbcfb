#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Holds back the close of the window a screen is shown in while `busy` says so, and asks `allow`
// first: a close it grants goes through. It follows the screen into whichever window holds it; a
// close asked about meanwhile waits for that answer.
class WindowCloseGuard : public QObject {
  Q_OBJECT

 public:
  using Busy = std::function<bool()>;
  using Allow = std::function<QCoro::Task<bool>()>;

  WindowCloseGuard(QWidget* screen, Busy busy, Allow allow, QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<> _closeWindowWhenAllowed(QPointer<QWidget> window);
  void _watchWindow();

  QPointer<QWidget> _screen;
  Busy _busy;
  Allow _allow;
  // A close of the window is being asked about; further closes wait for that answer.
  bool _exitAsked = false;
  // The exit was granted: the next close of the window goes through.
  bool _exitGranted = false;
  QPointer<QWidget> _window;
};
