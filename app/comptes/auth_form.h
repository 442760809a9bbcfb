#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <optional>

class AuthButton;
class AuthCard;
class AuthErreur;
class Navigateur;
class SessionOrvane;

// What every account form shares: while an operation runs its main button shows the spinner and its
// buttons and links are disabled; its banner is cleared when an operation starts and shows the
// failure's message when it fails.
class AuthForm : public QWidget {
  Q_OBJECT

 public:
  // Shown for a failure that is not one of the web service's.
  static inline const QString kEchecInattendu = QStringLiteral("Une erreur inattendue est survenue. Réessayez.");

  bool occupe() const { return _occupe; }
  AuthErreur* banniere() const { return _banniere; }

 protected:
  AuthForm(SessionOrvane& session, QWidget* parent);

  // The failure of an operation as the user reads it, with the service's code ("" for others).
  struct Echec {
    QString message;
    QString code;
  };
  static Echec _echec(const std::exception_ptr& erreur);
  // Awaits an operation: none when it succeeds, else its failure.
  static QCoro::Task<std::optional<Echec>> _essayer(QCoro::Task<> operation);
  template <typename T>
  static QCoro::Task<std::optional<Echec>> _essayer(QCoro::Task<T> operation, T& resultat) {
    try {
      resultat = co_await std::move(operation);
    } catch (...) {
      co_return _echec(std::current_exception());
    }
    co_return std::nullopt;
  }

  // Lays the form out: the masthead, a card that begins with the banner, and the footer under it.
  AuthCard* _disposer(const std::optional<QString>& sousTitre);

  // A main button shows the spinner while busy; the other controls are disabled.
  void _principal(AuthButton* bouton);
  void _bloquerPendant(QWidget* controle);
  void _poserOccupe(bool occupe);
  void _poserErreur(const std::optional<QString>& message);
  // Called after each change of the busy state, for what depends on more than that.
  virtual void _actualiser() {}

  Navigateur* _navigateur() const;

  SessionOrvane& _session;
  AuthErreur* _banniere;

 private:
  bool _occupe = false;
  QList<QPointer<AuthButton>> _boutons;
  QList<QPointer<QWidget>> _bloques;
};
