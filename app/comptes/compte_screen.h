#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>

#include "compte_pieces.h"

class AuthButton;
class AuthErreur;
class ChipChoice;
class SessionOrvane;
class ThemedText;

// "Mon compte": the profile with its civility, names and phone, the e-mail change with its code,
// this machine's identity, the about sheet and the sign-out. The fields are filled from the profile
// once, when the screen is made; the session's later news never overwrite what the user typed.
class CompteScreen : public PageTitree {
  Q_OBJECT

 public:
  explicit CompteScreen(SessionOrvane* session = nullptr, QWidget* parent = nullptr);

  // Saves the profile: the phone goes as its digits only.
  QCoro::Task<> _enregistrer();
  // Opens the e-mail change dialog and completes when it closes.
  QCoro::Task<> _changerEmail(QString actuelle);

  // The views, for the tests.
  Champ* prenom() const { return _prenom; }
  Champ* nom() const { return _nom; }
  Champ* telephone() const { return _telephone; }
  ChipChoice* civilites() const { return _civilites; }
  const QString& civilite() const { return _civilite; }
  AuthButton* enregistrerBouton() const { return _enregistrerBouton; }
  AuthErreur* erreur() const { return _erreur; }
  ThemedText* confirmation() const { return _confirmation; }
  ThemedText* horsLigne() const { return _horsLigne; }
  ThemedText* email() const { return _email; }
  QAbstractButton* modifierEmail() const { return _modifierEmail; }
  ThemedText* poste() const { return _poste; }
  TexteSelectionnable* identifiant() const { return _identifiant; }
  QAbstractButton* aPropos() const { return _aPropos; }
  QAbstractButton* deconnexion() const { return _deconnexion; }

 private:
  void _actualiser();
  QCoro::Task<> _seDeconnecter();

  SessionOrvane& _session;
  QString _civilite;
  bool _occupe = false;
  std::optional<QString> _messageErreur;
  std::optional<QString> _messageConfirmation;

  QWidget* _contenu;
  ThemedText* _horsLigne;
  AuthErreur* _erreur;
  ThemedText* _confirmation;
  ThemedText* _email;
  QAbstractButton* _modifierEmail;
  ChipChoice* _civilites;
  Champ* _prenom;
  Champ* _nom;
  Champ* _telephone;
  AuthButton* _enregistrerBouton;
  ThemedText* _poste;
  TexteSelectionnable* _identifiant;
  QAbstractButton* _aPropos;
  QAbstractButton* _deconnexion;
};
