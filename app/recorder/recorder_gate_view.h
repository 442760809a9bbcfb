#pragma once

#include <QWidget>
#include <functional>

class RecorderButton;

// Shown when screen capture is not possible: a lock, the reason and "Vérifier à nouveau".
class PermissionGate : public QWidget {
  Q_OBJECT

 public:
  static inline const QString kTitle = QStringLiteral("Autorisation requise");
  static inline const QString kText = QStringLiteral(
      "Cette session ne permet pas la capture d'écran. Une session X11 est nécessaire : choisissez une session "
      "Xorg sur l'écran de connexion.");

  explicit PermissionGate(std::function<void()> retry, QWidget* parent = nullptr);

  RecorderButton* retryButton() const { return _retry; }

 private:
  RecorderButton* _retry;
};
