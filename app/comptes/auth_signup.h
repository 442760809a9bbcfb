#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

#include "auth_form.h"
#include "pays.h"
#include <app/services/session_orvane.h>

class AuthButton;
class AuthField;
class AuthLien;
class ChipChoice;
class QAbstractButton;
class ThemedText;

// The phone number: a chip with the chosen country's flag and dial code, which opens the picker,
// beside the national number.
class PhoneField : public QWidget {
  Q_OBJECT

 public:
  // The national number shown as the hint and in the format line while the field is empty.
  static inline const QString kExemple = QStringLiteral("812 345 678");

  PhoneField(const Country& pays, std::function<void()> ouvrirChoix, QWidget* parent = nullptr);

  void setPays(const Country& pays);
  QAbstractButton* puce() const { return _puce; }
  AuthField* numero() const { return _numero; }

 private:
  class Puce;

  Puce* _puceChoix;
  QAbstractButton* _puce;
  AuthField* _numero;
};

// The sign-up form: civility, names, e-mail, phone and password.
class SignUpForm : public AuthForm {
  Q_OBJECT

 public:
  explicit SignUpForm(SessionOrvane& session = SessionOrvane::instance(), QWidget* parent = nullptr);

  const QString& civilite() const { return _civilite; }
  const Country& pays() const { return _pays; }
  ChipChoice* civilites() const { return _civilites; }
  AuthField* prenom() const { return _prenom; }
  AuthField* nom() const { return _nom; }
  AuthField* email() const { return _email; }
  PhoneField* telephone() const { return _telephone; }
  AuthField* motDePasse() const { return _motDePasse; }
  ThemedText* format() const { return _format; }
  AuthButton* creer() const { return _creer; }
  AuthLien* dejaInscrit() const { return _dejaInscrit; }

 private:
  QCoro::Task<> _submit();
  QCoro::Task<> _pickCountry();
  void _actualiserFormat();

  QString _civilite = QStringLiteral("M.");
  Country _pays = kDefaultCountry;
  ChipChoice* _civilites;
  AuthField* _prenom;
  AuthField* _nom;
  AuthField* _email;
  PhoneField* _telephone;
  ThemedText* _format;
  AuthField* _motDePasse;
  AuthButton* _creer;
  AuthLien* _dejaInscrit;
};
