#pragma once

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

class QMenu;
class SessionOrvane;

// The signed-in user's round avatar in the recorder's header: the initials on the accent, the name
// as tooltip. A press opens the account menu, built anew from the profile of that moment. While the
// session holds no account state it takes no room.
class BoutonCompte : public QAbstractButton {
  Q_OBJECT

 public:
  // What the entries open; each empty member takes the application's own.
  struct Destinations {
    std::function<QCoro::Task<>(QWidget*)> compte;    // the account screen
    std::function<QCoro::Task<>(QWidget*)> projets;   // the editor's home
    std::function<QCoro::Task<>(QWidget*)> admin;     // the administration console
    std::function<QCoro::Task<>(QWidget*)> maj;       // the update screen
    std::function<QCoro::Task<>(QWidget*)> apropos;   // the about sheet
  };

  explicit BoutonCompte(SessionOrvane* session = nullptr, Destinations destinations = {}, QWidget* parent = nullptr);

  // The menu as it opens now: a header, then the entries whose data is their value.
  std::unique_ptr<QMenu> construireMenu();
  // Does what the value chosen in the menu asks and completes when that is done.
  QCoro::Task<> choisir(QString valeur);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _suivre();
  void _ouvrirMenu();

  SessionOrvane& _session;
  Destinations _destinations;
};
