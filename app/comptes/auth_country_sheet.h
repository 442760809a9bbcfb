#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

#include "pays.h"

class AuthField;
class QListWidget;

// The searchable country list, a modal sheet over the bottom of the window, 75 % of its height.
class CountrySheet : public QWidget {
  Q_OBJECT

 public:
  // Opens over the window of `contexte`; completes when the sheet closes, with the tapped country or
  // none when it was closed without a choice (Esc, a click outside).
  static QCoro::Task<std::optional<Country>> choisir(QWidget* contexte);

  ~CountrySheet() override;

  AuthField* recherche() const { return _recherche; }
  QListWidget* liste() const { return _liste; }
  // Closes with the row's country, or without a choice.
  void fermer(std::optional<Country> choix);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* objet, QEvent* evenement) override;

 private:
  struct Issue;
  class Panneau;

  CountrySheet(QWidget* fenetre, std::shared_ptr<Issue> issue);
  void _filtrer();
  void _placer();

  std::shared_ptr<Issue> _issue;
  Panneau* _panneau;
  AuthField* _recherche;
  QListWidget* _liste;
  QList<Country> _lignes;
  bool _fermee = false;
};
