#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QTimer>

#include "auth_form.h"
#include <app/services/session_orvane.h>

class AuthButton;
class AuthField;
class AuthLien;
class ThemedText;

// The account confirmation: the 6-digit code sent on sign-up, or when an unconfirmed account signs in.
class ConfirmationForm : public AuthForm {
  Q_OBJECT

 public:
  ConfirmationForm(const QString& email, const QStringList& canaux, const std::optional<QString>& message,
                   SessionOrvane& session = SessionOrvane::instance(), QWidget* parent = nullptr);

  // "sur WhatsApp", "par e-mail", or both ("sur WhatsApp et par e-mail") for both or neither.
  static QString _libelleCanaux(const QStringList& canaux);

  const QString& information() const { return _information; }
  int secondesRestantes() const { return _secondes; }
  AuthField* code() const { return _code; }
  AuthButton* confirmer() const { return _confirmer; }
  AuthLien* lienRenvoyer() const { return _lienRenvoyer; }
  AuthLien* retour() const { return _retour; }
  // The one-second tick of the countdown.
  QTimer& minuteur() { return _minuteur; }

 private:
  QCoro::Task<> _valider();
  QCoro::Task<> _renvoyer();
  void _lancerAttente();
  void _actualiser() override;

  QString _email;
  QString _information;
  int _secondes = 60;
  QTimer _minuteur;
  ThemedText* _texte;
  AuthField* _code;
  AuthButton* _confirmer;
  AuthLien* _lienRenvoyer;
  AuthLien* _retour;
};
