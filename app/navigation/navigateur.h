#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QStackedLayout;

// A stack of pages shown one at a time. Each pushed page has an awaitable result: the value it is
// popped with, or none when it goes without an answer (Esc, Alt+Left, the mouse's Back button,
// popToFirst, or the navigator going away). The first page is never popped.
class Navigateur : public QWidget {
  Q_OBJECT

 public:
  explicit Navigateur(std::unique_ptr<QWidget> premiere, QWidget* parent = nullptr);
  ~Navigateur() override;

  // The navigator nearest above a widget, or null.
  static Navigateur* de(const QWidget* widget);

  // Shows the page on top and waits until it leaves.
  QCoro::Task<std::optional<QVariant>> push(std::unique_ptr<QWidget> page);
  // Removes the top page with its result; false when only the first page is left.
  bool pop(std::optional<QVariant> resultat = std::nullopt);
  // Puts the page in place of the top one (the first page too), which leaves with the given result.
  QCoro::Task<std::optional<QVariant>> replace(std::unique_ptr<QWidget> page,
                                               std::optional<QVariant> resultat = std::nullopt);
  // Removes every page above the first, without answers.
  void popToFirst();

  int profondeur() const { return static_cast<int>(_pages.size()); }
  QWidget* pageCourante() const;
  QWidget* premiere() const;

 signals:
  void pagesChangees();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // The mouse's Back button, also over a widget that takes every press (a text field).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Attente;
  class AttendreResultat;
  struct Page {
    QPointer<QWidget> widget;
    std::shared_ptr<Attente> attente;  // null for the first page
  };

  QCoro::Task<std::optional<QVariant>> _attendre(std::shared_ptr<Attente> attente);
  std::shared_ptr<Attente> _empiler(std::unique_ptr<QWidget> page);
  void _retirer(Page page, std::optional<QVariant> resultat);
  void _montrerSommet();

  QStackedLayout* _pile;
  std::vector<Page> _pages;
};

// The application's navigator key: the root installs its navigator here, and what opens pages or
// dialogs from outside a screen (the update announcements) finds it through it.
class CleNavigateur {
 public:
  Navigateur* navigateur() const { return _navigateur.data(); }  // null while no root is shown
  void installer(Navigateur* navigateur) { _navigateur = navigateur; }

 private:
  QPointer<Navigateur> _navigateur;
};

extern CleNavigateur cleNavigateur;
