/*
 * Declares a form whose _codeEnvoye flag decides which step is visible, with one coroutine to
 * request the code and one to submit it. The accessors lend out child widgets, which still belong
 * to the form's widget tree.
 */
#pragma once

#include <QCoro/QCoroTask>

#include "auth_form.h"
#include <app/services/session_orvane.h>

class AuthButton;
class AuthField;
class AuthLien;

// The forgotten-password form: a code sent to the account's address, then a new password with it.
class OubliForm : public AuthForm {
  Q_OBJECT

 public:
  explicit OubliForm(const QString& email, SessionOrvane& session = SessionOrvane::instance(),
                     QWidget* parent = nullptr);

  bool codeEnvoye() const { return _codeEnvoye; }
  AuthField* email() const { return _email; }
  AuthField* code() const { return _code; }
  AuthField* nouveau() const { return _nouveau; }
  AuthButton* recevoir() const { return _recevoir; }
  AuthButton* enregistrer() const { return _enregistrer; }
  AuthLien* renvoyer() const { return _renvoyer; }
  AuthLien* retour() const { return _retour; }

 private:
  QCoro::Task<> _envoyer();
  QCoro::Task<> _valider();
  void _montrerEtat();

  // Set after the first successful send and not cleared again, so the form does not return to its
  // first step.
  bool _codeEnvoye = false;
  AuthField* _email;
  AuthField* _code;
  AuthField* _nouveau;
  AuthButton* _recevoir;
  AuthButton* _enregistrer;
  AuthLien* _renvoyer;
  AuthLien* _retour;
  QWidget* _etapeCode;
};
