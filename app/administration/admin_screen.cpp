/*
 * Builds the administration console and pushes it onto the navigator. The right is checked once,
 * in the constructor: without it the page holds a single centred line and the tab members stay
 * null; with it a tab bar drives a stack of three pages that share the session's ApiOrvane. A tab
 * change goes through _montrer, which sizes and shows the page, then _placerBouton, which needs
 * the new current page to decide whether the publish button shows. Resizing places that button
 * again.
 */
#include "admin_screen.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <app/comptes/auth_button.h>
#include <app/apparence/controles/sliding_tabs.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/icones.h>
#include <app/navigation/navigateur.h>
#include <app/apparence/polices.h>
#include <app/services/session_orvane.h>
#include "tableau.h"
#include "utilisateurs.h"
#include "versions.h"

namespace {

// The test for a value comes first because the next operand dereferences the state. The API
// pointer is part of the test so that the constructor can dereference it once this returns true.
bool administrateur(const SessionOrvane& session) {
  return session.etat().has_value() && session.etat()->compte.admin && session.api() != nullptr;
}

SessionOrvane& laSession(SessionOrvane* session) { return session != nullptr ? *session : SessionOrvane::instance(); }

}  // namespace

AdminScreen::AdminScreen(SessionOrvane* session, QWidget* parent)
    : PageTitree(administrateur(laSession(session)) ? QStringLiteral("Administration Orvane") : QStringLiteral("Administration"),
                 960, parent) {
  setObjectName(QStringLiteral("administration"));
  SessionOrvane& suivie = laSession(session);
  if (!administrateur(suivie)) {
    _reserve = new ThemedText(QStringLiteral("Réservé à l'administrateur."), Polices::texte(14), &CouleursCompte::discret, this);
    _reserve->setObjectName(QStringLiteral("reserve"));
    _reserve->setAlignment(Qt::AlignCenter);
    colonne()->addStretch(1);
    colonne()->addWidget(_reserve);
    colonne()->addStretch(1);
    return;
  }
  ApiOrvane& api = *suivie.api();

  _onglets = new QTabBar(this);
  _onglets->setObjectName(QStringLiteral("onglets"));
  _onglets->setExpanding(false);
  _onglets->setDrawBase(false);
  _onglets->setFont(Polices::texte(13, QFont::DemiBold));
  _onglets->setIconSize(QSize(18, 18));
  const QColor discret = CouleursCompte::discret();
  _onglets->addTab(Icones::icone(Icones::code(u"dashboard"), 18, discret), QStringLiteral("Tableau de bord"));
  _onglets->addTab(Icones::icone(Icones::code(u"people"), 18, discret), QStringLiteral("Utilisateurs"));
  _onglets->addTab(Icones::icone(Icones::code(u"system_update"), 18, discret), QStringLiteral("Versions"));
  _onglets->setStyleSheet(QStringLiteral("QTabBar::tab { background: transparent; color: %1; padding: 10px 16px; "
                                         "border: none; border-bottom: 2px solid transparent; }"
                                         "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %3; }")
                              .arg(CouleursCompte::discret().name(), CouleursCompte::texte().name(),
                                   CouleursCompte::accent().name()));
  colonne()->addWidget(new SlidingTabs(_onglets, this));

  _pages = new QStackedWidget(this);
  _tableau = new Tableau(api, _pages);
  _utilisateurs = new Utilisateurs(api, _pages);
  _versions = new Versions(api, _pages);
  _pages->addWidget(_tableau);
  _pages->addWidget(_utilisateurs);
  _pages->addWidget(_versions);
  colonne()->addWidget(_pages, 1);

  // The publish button floats over the page's bottom right while the versions show.
  _versions->boutonPublier()->setParent(this);
  connect(_onglets, &QTabBar::currentChanged, this, [this](int index) {
    _montrer(index);
    _placerBouton();
  });
  // The tab bar chose its first tab when it was added, before the connection above, so that signal
  // reached nobody here and the first page is set up by hand.
  _montrer(0);
  _placerBouton();
}

void AdminScreen::_montrer(int index) {
  // The page takes the height of the tab shown, not that of the tallest one.
  for (int i = 0; i < _pages->count(); ++i) {
    const auto politique = i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored;
    _pages->widget(i)->setSizePolicy(politique, politique);
  }
  _pages->setCurrentIndex(index);
  _pages->updateGeometry();
}

void AdminScreen::resizeEvent(QResizeEvent* event) {
  PageTitree::resizeEvent(event);
  _placerBouton();
}

void AdminScreen::_placerBouton() {
  // Without the right there is neither stack nor button, yet resize events still arrive and come
  // here.
  if (_versions == nullptr) return;
  QWidget* bouton = _versions->boutonPublier();
  bouton->setVisible(_pages->currentWidget() == _versions);
  // Keeps 24 px from both edges: on a page of 800 by 600, a button of 160 by 40 lands at x 616 and
  // y 536.
  bouton->move(width() - bouton->width() - 24, height() - bouton->height() - 24);
  bouton->raise();
}

QCoro::Task<> ouvrirAdministration(QWidget* depuis, SessionOrvane* session) {
  // Prefers the navigator found from the calling widget, then the one cleNavigateur gives; with
  // neither, the coroutine ends without opening a page.
  Navigateur* navigateur = depuis != nullptr ? Navigateur::de(depuis) : nullptr;
  if (navigateur == nullptr) navigateur = cleNavigateur.navigateur();
  if (navigateur == nullptr) co_return;
  co_await navigateur->push(std::make_unique<AdminScreen>(session));
}
