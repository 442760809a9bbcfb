#pragma once

// The editor bars' small icon button and their vertical separator.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>

class BoutonOutil : public QAbstractButton {
  Q_OBJECT

 public:
  using Action = std::function<void()>;

  BoutonOutil(QString icone, const QString& infobulle, Action action = {}, bool actif = false,
              QWidget* parent = nullptr);

  // Without an action the button shows greyed and a tap does nothing.
  void fixerAction(Action action);
  void fixerActif(bool actif);
  void fixerIcone(const QString& icone);
  bool aUneAction() const { return bool(_action); }
  bool actif() const { return _actif; }

  QSize sizeHint() const override { return {32, 32}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  QString _icone;
  Action _action;
  bool _actif;
  bool _survol = false;
};

// A bordered button with an icon and a caption, in the colours of the current theme.
class BoutonLegende : public QAbstractButton {
  Q_OBJECT

 public:
  BoutonLegende(QString icone, const QString& legende, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _icone;
};

// A 1 × 20 line with 6 of space on each side.
class SeparateurOutils : public QWidget {
 public:
  explicit SeparateurOutils(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};
