/*
 * Passes maximise queries and requests to a window it does not own; once that widget is destroyed
 * the QPointer reads null, so queries give false and requests do nothing.
 */
#pragma once

#include <QPointer>
#include <QWidget>

#include <engine/window_control.h>

namespace orvane::engine {

class QtWindowControl final : public WindowControl {
 public:
  explicit QtWindowControl(QWidget& window) : window_(&window) {}

  bool IsMaximised() const override { return window_ && window_->isMaximized(); }
  void SetMaximised(bool maximised) override {
    if (!window_) return;
    if (maximised) {
      window_->showMaximized();
    } else {
      window_->showNormal();
    }
  }

 private:
  QPointer<QWidget> window_;
};

}  // namespace orvane::engine
