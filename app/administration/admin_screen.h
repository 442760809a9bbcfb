#pragma once

#include <QCoro/QCoroTask>

#include <app/comptes/compte_pieces.h>

class QStackedWidget;
class QTabBar;
class SessionOrvane;
class Tableau;
class ThemedText;
class Utilisateurs;
class Versions;

// The administration console: the dashboard, the users and the published versions, for an account
// whose profile has the administrator flag when the page is made; anyone else reads that it is
// reserved to the administrator.
class AdminScreen : public PageTitree {
  Q_OBJECT

 public:
  explicit AdminScreen(SessionOrvane* session = nullptr, QWidget* parent = nullptr);

  QTabBar* onglets() const { return _onglets; }  // null without the right
  Tableau* tableau() const { return _tableau; }
  Utilisateurs* utilisateurs() const { return _utilisateurs; }
  Versions* versions() const { return _versions; }
  ThemedText* reserve() const { return _reserve; }  // null with the right

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _montrer(int index);
  void _placerBouton();

  QTabBar* _onglets = nullptr;
  QStackedWidget* _pages = nullptr;
  Tableau* _tableau = nullptr;
  Utilisateurs* _utilisateurs = nullptr;
  Versions* _versions = nullptr;
  ThemedText* _reserve = nullptr;
};

// The account menu's "Administration": pushes the console of the session (the application's when
// null) and completes when it is left.
QCoro::Task<> ouvrirAdministration(QWidget* depuis, SessionOrvane* session = nullptr);
