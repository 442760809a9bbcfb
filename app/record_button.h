#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>
#include <functional>

// The round record button: a 68-pixel ring with a red disc that turns into a rounded square
// while recording (180 ms), glowing red then; under it a soft shadow. Without an action it is
// drawn at 40 % and does nothing. Only the ring answers the pointer; the widget is larger than the
// ring to hold the glow and the shadow.
class RecordButton : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kDiameter = 68;
  static constexpr int kMargin = 34;  // room around the ring for the shadow and the glow
  static inline const QString kStartTip = QStringLiteral("Démarrer l'enregistrement (Ctrl+Alt+S)");
  static inline const QString kStopTip = QStringLiteral("Arrêter l'enregistrement (Ctrl+Alt+S)");

  explicit RecordButton(QWidget* parent = nullptr);

  bool recording() const { return _recording; }
  void setRecording(bool recording);
  // None disables the button.
  void setAction(std::function<void()> action);
  bool hasAction() const { return static_cast<bool>(_action); }
  // 0 the disc, 1 the square; moves between them.
  double shape() const { return _shape; }

  QSize sizeHint() const override { return {kDiameter + 2 * kMargin, kDiameter + 2 * kMargin}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  bool _recording = false;
  std::function<void()> _action;
  double _shape = 0;
  bool _keyboardFocus = false;
  QVariantAnimation _morph;
};
