#pragma once

#include <QVariantAnimation>
#include <QWidget>

// Covers the whole screen while a take's countdown runs: black at 82 %, "PRÉPAREZ-VOUS", the
// seconds left in large thin digits that grow into place at each change, and when to speak.
class CountdownOverlay : public QWidget {
  Q_OBJECT

 public:
  static inline const QString kTitle = QStringLiteral("PRÉPAREZ-VOUS");
  static inline const QString kAdvice = QStringLiteral("Commencez à parler à la fin du décompte");

  explicit CountdownOverlay(QWidget* parent = nullptr);

  int secondsLeft() const { return _seconds; }
  void setSecondsLeft(int seconds);
  // The digits' scale, from 0.6 to 1 after each change.
  double scale() const { return _scale; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int _seconds = 0;
  double _scale = 1;
  QVariantAnimation _grow;
};
