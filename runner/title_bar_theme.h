#pragma once

#include <QObject>

#include <engine/host/colour_scheme.h>

class QWidget;

namespace orvane::runner {

// Asks the window manager for a dark or light frame, following the desktop's colour scheme. Window
// managers that ignore the hint keep their own frame.
class TitleBarTheme : public QObject {
  Q_OBJECT
 public:
  explicit TitleBarTheme(QWidget& window);

 private:
  void apply();

  QWidget& window_;
  engine::ColourScheme scheme_;
};

}  // namespace orvane::runner
