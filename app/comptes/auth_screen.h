#pragma once

#include <QCoro/QCoroTask>

#include "auth_form.h"
#include "auth_shell.h"
#include <app/services/session_orvane.h>

class AuthButton;
class AuthField;
class AuthLien;

// The sign-in form: e-mail and password, the forgotten-password link, and the way to sign up.
class SignInForm : public AuthForm {
  Q_OBJECT

 public:
  explicit SignInForm(SessionOrvane& session = SessionOrvane::instance(), QWidget* parent = nullptr);

  AuthField* email() const { return _email; }
  AuthField* motDePasse() const { return _motDePasse; }
  AuthLien* oublie() const { return _oublie; }
  AuthButton* seConnecter() const { return _seConnecter; }
  AuthButton* creerCompte() const { return _creerCompte; }

 private:
  QCoro::Task<> _submit();

  AuthField* _email;
  AuthField* _motDePasse;
  AuthLien* _oublie;
  AuthButton* _seConnecter;
  AuthButton* _creerCompte;
};

// The sign-in screen, the root's home while nobody is signed in.
class AuthScreen : public AuthShell {
  Q_OBJECT

 public:
  explicit AuthScreen(SessionOrvane& session = SessionOrvane::instance(), QWidget* parent = nullptr);

  SignInForm* signIn() const;
};
