#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <functional>
#include <memory>
#include <optional>

class RecordButtonHalo;

// The round record button: a 68-pixel ring with a red disc that turns into a rounded square
// while recording (180 ms), glowing red then; under it a soft shadow. Without an action it is
// drawn at 40 % and does nothing. The widget is the ring alone, masked round, so that everything
// around it takes its own clicks; the shadow, the glow and the focus ring are painted by a halo
// beside it that lets the pointer through.
class RecordButton : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kDiameter = 68;
  static constexpr int kMargin = 34;  // room around the ring for the shadow and the glow
  static inline const QString kStartTip = QStringLiteral("Démarrer l'enregistrement (Ctrl+Alt+S)");
  static inline const QString kStopTip = QStringLiteral("Arrêter l'enregistrement (Ctrl+Alt+S)");

  explicit RecordButton(QWidget* parent = nullptr);
  ~RecordButton() override;

  bool recording() const { return _recording; }
  void setRecording(bool recording);
  // None disables the button.
  void setAction(std::function<void()> action);
  bool hasAction() const { return static_cast<bool>(_action); }
  // 0 the disc, 1 the square; moves between them.
  double shape() const { return _shape; }

  QSize sizeHint() const override { return {kDiameter + 2, kDiameter + 2}; }
  // The halo shows and hides with the button.
  void setVisible(bool visible) override;
  // Puts the halo right under the button, both above their siblings.
  void raiseWithHalo();
  const QWidget* halo() const;
  bool showsFocusRing() const { return hasFocus() && _keyboardFocus; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void _followWithHalo();

  // A child of the same parent: whichever of the two goes first, the other learns it.
  QPointer<RecordButtonHalo> _halo;
  // When the last press that counted came, so that a double click counts as one press.
  std::optional<quint64> _lastPress;
  bool _recording = false;
  std::function<void()> _action;
  double _shape = 0;
  bool _keyboardFocus = false;
  QVariantAnimation _morph;
};
