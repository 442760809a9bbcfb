#pragma once

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QProgressBar>
#include <QString>
#include <QWidget>

#include <app/apparence/theme_orvane.h>

class QVBoxLayout;

namespace administration {

// A modal dialog with a title, its text (selectable) and "Fermer"; completes when it closes.
QCoro::Task<> _message(QWidget* contexte, QString titre, QString texte);

// A yes/no question with "Annuler" and the given answer; true only for that answer.
QCoro::Task<bool> _confirmer(QWidget* contexte, QString titre, QString texte, QString oui);

}  // namespace administration

// A block under a caption: the title upper-cased, small, bold and letter-spaced, then its children.
class Section : public QWidget {
  Q_OBJECT

 public:
  explicit Section(const QString& titre, QWidget* parent = nullptr);
  QVBoxLayout* enfants() const { return _enfants; }

 private:
  QVBoxLayout* _enfants;
};

// A round button showing one icon of the icon font, with a tooltip.
class BoutonIcone : public QAbstractButton {
  Q_OBJECT

 public:
  BoutonIcone(const QString& icone, const QString& bulle, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  char32_t _code;
};

// A flat progress bar of the given height in the accent over the border colour; without a range it
// runs back and forth.
class BarreFine : public QProgressBar, public Reconstructible {
  Q_OBJECT

 public:
  explicit BarreFine(int hauteur, QWidget* parent = nullptr);
  void reconstruire() override;

 private:
  int _hauteur;
};
