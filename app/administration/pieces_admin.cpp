/*
 * Builds the two dialogs and the small widgets that the console's pages share. Both dialog
 * functions are coroutines: they fill a DialogueOrvane, call ajuster once text and buttons are in
 * place, then suspend until it is answered or closed. The widgets take their colours from
 * CouleursCompte; BarreFine bakes them into a style sheet and so has to be rebuilt to pick up new
 * ones.
 */
#include "pieces_admin.h"

#include <QPainter>
#include <QVBoxLayout>

#include <app/comptes/compte_pieces.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/round_icon_button.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>

namespace administration {

// The texts are passed by value, so the coroutine's frame holds its own copies and a caller's
// temporaries may end while the dialog is open.
QCoro::Task<> _message(QWidget* contexte, QString titre, QString texte) {
  auto* dialogue = new DialogueOrvane(contexte, titre);
  dialogue->setObjectName(QStringLiteral("messageAdmin"));
  dialogue->setMinimumWidth(340);
  auto* corps = new TexteSelectionnable(Polices::texte(13.5), &CouleursCompte::texte, dialogue);
  corps->setObjectName(QStringLiteral("texteMessage"));
  corps->setTexte(texte);
  dialogue->contenu()->addWidget(corps);
  dialogue->ajouterBouton(QStringLiteral("Fermer"), false)->setObjectName(QStringLiteral("fermer"));
  dialogue->ajuster();
  co_await DialogueOrvane::attendre(dialogue);
}

QCoro::Task<bool> _confirmer(QWidget* contexte, QString titre, QString texte, QString oui) {
  auto* dialogue = new DialogueOrvane(contexte, titre);
  dialogue->setObjectName(QStringLiteral("confirmationAdmin"));
  dialogue->setFixedWidth(420);
  auto* corps = new TexteSelectionnable(Polices::texte(13.5), &CouleursCompte::discret, dialogue);
  corps->setObjectName(QStringLiteral("texteQuestion"));
  corps->setTexte(texte);
  dialogue->contenu()->addWidget(corps);
  dialogue->ajouterBouton(QStringLiteral("Annuler"), false)->setObjectName(QStringLiteral("non"));
  dialogue->ajouterBouton(oui, true, true)->setObjectName(QStringLiteral("oui"));
  dialogue->ajuster();
  const std::optional<bool> reponse = co_await DialogueOrvane::attendre(dialogue);
  // A dialog that ends without an answer gives an empty optional, which counts as no; only an
  // explicit true lets the caller go on.
  co_return reponse.value_or(false);
}

}  // namespace administration

Section::Section(const QString& titre, QWidget* parent) : QWidget(parent) {
  auto* colonne = new QVBoxLayout(this);
  colonne->setContentsMargins(0, 6, 0, 0);
  colonne->setSpacing(8);
  auto* legende = new ThemedText(titre.toUpper(), Polices::texte(11, QFont::Bold, 1.2), &CouleursCompte::discret, this);
  legende->setObjectName(QStringLiteral("titreSection"));
  colonne->addWidget(legende);
  // The children have a layout of their own, so they stand 6 pixels apart while the caption keeps
  // its 8; enfants() hands out this inner layout.
  _enfants = new QVBoxLayout();
  _enfants->setSpacing(6);
  colonne->addLayout(_enfants);
}

BoutonIcone::BoutonIcone(const QString& icone, const QString& bulle, QWidget* parent)
    : QAbstractButton(parent), _code(Icones::code(icone)) {
  setToolTip(bulle);
  // The button has no text, so the tooltip doubles as the name that assistive tools read.
  setAccessibleName(bulle);
  setCursor(Qt::PointingHandCursor);
  // With this attribute Qt repaints the widget when the pointer enters or leaves it.
  setAttribute(Qt::WA_Hover);
  setFixedSize(38, 38);
}

void BoutonIcone::paintEvent(QPaintEvent*) {
  // The colours are asked for at each paint, so a repaint is enough after a change of theme.
  const QColor glyphe = isEnabled() ? CouleursCompte::texte() : withOpacity(CouleursCompte::discret(), 0.45);
  paintRoundIconButton(*this, hasFocus(), glyphe, _code);
}

BarreFine::BarreFine(int hauteur, QWidget* parent) : QProgressBar(parent), _hauteur(hauteur) {
  setTextVisible(false);
  setFixedHeight(hauteur);
  reconstruire();
}

void BarreFine::reconstruire() {
  // Half the height rounds the ends fully: a height of 6 gives a radius of 3. The division drops a
  // half, so 5 gives 2.
  const int rayon = _hauteur / 2;
  setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: %3px; }"
                               "QProgressBar::chunk { background: %2; border-radius: %3px; }")
                    .arg(CouleursCompte::bordure().name(), CouleursCompte::accent().name())
                    .arg(rayon));
}
