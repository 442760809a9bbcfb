/*
 * Gives the account forms their common layout, busy state and error handling. A subclass lays
 * itself out with _disposer and registers its controls through _principal and _bloquerPendant,
 * which _poserOccupe then switches together. _essayer turns an exception into an Echec, whose
 * message suits _poserErreur.
 */
#include "auth_form.h"

#include <QVBoxLayout>

#include "auth_button.h"
#include "auth_footer.h"
#include "auth_pieces.h"
#include <app/services/erreur_orvane.h>
#include <app/navigation/navigateur.h>

AuthForm::AuthForm(SessionOrvane& session, QWidget* parent)
    : QWidget(parent), _session(session), _banniere(new AuthErreur(std::nullopt, this)) {
  _banniere->setObjectName(QStringLiteral("banniere"));
}

// Rethrowing recovers the exception's type; the pointer must not be null. Anything but an
// ErreurOrvane gets the general message and an empty code.
AuthForm::Echec AuthForm::_echec(const std::exception_ptr& erreur) {
  try {
    std::rethrow_exception(erreur);
  } catch (const ErreurOrvane& refus) {
    return {refus.message, refus.code};
  } catch (...) {
    return {kEchecInattendu, QString()};
  }
}

AuthCard* AuthForm::_disposer(const std::optional<QString>& sousTitre) {
  auto* colonne = new QVBoxLayout(this);
  colonne->setContentsMargins(0, 0, 0, 0);
  colonne->setSpacing(0);
  colonne->addWidget(new AuthMasthead(sousTitre, this));
  colonne->addSpacing(26);
  auto* carte = new AuthCard({_banniere}, this);
  colonne->addWidget(carte);
  colonne->addSpacing(22);
  colonne->addWidget(new TandrelFooter(this));
  return carte;
}

QCoro::Task<std::optional<AuthForm::Echec>> AuthForm::_essayer(QCoro::Task<> operation) {
  try {
    co_await std::move(operation);
  } catch (...) {
    co_return _echec(std::current_exception());
  }
  co_return std::nullopt;
}

void AuthForm::_principal(AuthButton* bouton) { _boutons.append(bouton); }

void AuthForm::_bloquerPendant(QWidget* controle) { _bloques.append(controle); }

void AuthForm::_poserOccupe(bool occupe) {
  _occupe = occupe;
  // The QPointer entries become null when a control is deleted, so such controls are skipped.
  for (const QPointer<AuthButton>& bouton : _boutons) {
    if (bouton) bouton->setOccupe(occupe);
  }
  for (const QPointer<QWidget>& controle : _bloques) {
    if (controle) controle->setEnabled(!occupe);
  }
  // Comes last so that an override can disable again a control that was just enabled.
  _actualiser();
}

void AuthForm::_poserErreur(const std::optional<QString>& message) { _banniere->setMessage(message); }

Navigateur* AuthForm::_navigateur() const { return Navigateur::de(this); }
