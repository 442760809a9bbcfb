#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <app/apparence/theme_orvane.h>

class QLabel;
class QVBoxLayout;
class ThemedText;

// The top of an account form: the product mark beside the name in a gradient, and a subtitle below.
class AuthMasthead : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kSousTitre = QStringLiteral("L'enregistrement qui arrive déjà monté");

  explicit AuthMasthead(std::optional<QString> sousTitre = std::nullopt, QWidget* parent = nullptr);
  QString sousTitre() const;

 private:
  ThemedText* _sousTitre;
};

// A rounded card that stacks its rows at full width.
class AuthCard : public QWidget {
  Q_OBJECT
 public:
  explicit AuthCard(QList<QWidget*> rangees = {}, QWidget* parent = nullptr);
  void ajouter(QWidget* rangee, Qt::Alignment alignement = {});

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* _colonne;
};

// Rows stacked `espace` pixels apart in a plain widget (a label and its field), hidden rows taking no
// room.
QWidget* empiler(const QList<QWidget*>& rangees, int espace);

// The small label above a field.
class AuthFieldLabel : public QWidget {
  Q_OBJECT
 public:
  explicit AuthFieldLabel(const QString& texte, QWidget* parent = nullptr);
};

// Nothing while there is no message; otherwise a red-tinted banner with an error icon and the message
// as selectable text.
class AuthErreur : public QWidget, public Reconstructible {
  Q_OBJECT
 public:
  explicit AuthErreur(std::optional<QString> message = std::nullopt, QWidget* parent = nullptr);

  void setMessage(const std::optional<QString>& message);
  QString message() const;  // "" when none

  void reconstruire() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* _texte;
  QString _message;  // as given: the label shows it with French spaces
};

// A horizontal rule broken in its middle by a word.
class AuthSeparator : public QWidget {
  Q_OBJECT
 public:
  explicit AuthSeparator(QString mot, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _mot;
};

// A small text link in the accent colour, faded while disabled; an optional icon before the text.
class AuthLien : public QAbstractButton {
  Q_OBJECT
 public:
  AuthLien(const QString& texte, std::function<void()> action, QWidget* parent = nullptr);
  void setIcone(QString icone);
  void setCouleur(std::function<QColor()> couleur);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _icone;
  std::function<QColor()> _couleur;
};

// A thin horizontal rule in the border colour.
class AuthRegle : public QWidget {
  Q_OBJECT
 public:
  explicit AuthRegle(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
