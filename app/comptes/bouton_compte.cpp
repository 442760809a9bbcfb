/*
 * Draws the account button, turns a press into a menu and the menu's choice into an action. The
 * session drives it: its aChange signal leads to _suivre, which shows or collapses the button,
 * while painting and the menu read the session's state at the moment they need it. The menu's
 * entries carry a string, and choisir maps that string to one of the destinations or to signing
 * out. The state is an optional, so code that reads the account has to check first that there is
 * one. The session is held by reference and must outlive the button.
 */
#include "bouton_compte.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <app/aide/a_propos.h>
#include "compte_pieces.h"
#include "compte_screen.h"
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/themed_text.h>
#include <app/navigation/destinations.h>
#include <app/apparence/icones.h>
#include "mise_a_jour_screen.h"
#include <app/navigation/navigateur.h>
#include <app/apparence/polices.h>
#include <app/services/session_orvane.h>

namespace {

constexpr int kDiametre = 32;

// The page is taken by value, so the coroutine owns it until push takes it over. The navigator
// found from `depuis` comes first, then the one cleNavigateur gives; with neither, the coroutine
// ends and the page is destroyed unshown.
QCoro::Task<> pousser(QWidget* depuis, std::unique_ptr<QWidget> page) {
  Navigateur* navigateur = Navigateur::de(depuis);
  if (navigateur == nullptr) navigateur = cleNavigateur.navigateur();
  if (navigateur == nullptr) co_return;
  co_await navigateur->push(std::move(page));
}

// The menu's first line, which cannot be chosen: the name in bold, the address below it.
QWidgetAction* entete(const CompteOrvane& compte, QMenu* menu) {
  auto* action = new QWidgetAction(menu);
  auto* vue = new QWidget(menu);
  vue->setFixedHeight(48);
  vue->setMinimumWidth(220);
  auto* colonne = new QVBoxLayout(vue);
  colonne->setContentsMargins(16, 5, 16, 5);
  colonne->setSpacing(1);
  auto* nom = new ThemedText(compte.nomAffiche(), Polices::texte(13.5, QFont::Bold), &CouleursCompte::texte, vue);
  nom->setObjectName(QStringLiteral("nom"));
  auto* email = new ThemedText(compte.email, Polices::texte(11.5), &CouleursCompte::discret, vue);
  email->setObjectName(QStringLiteral("email"));
  colonne->addWidget(nom);
  colonne->addWidget(email);
  action->setDefaultWidget(vue);
  // A disabled action triggers nothing, so choisir gets no call for this line, which carries no
  // data.
  action->setEnabled(false);
  return action;
}

}  // namespace

BoutonCompte::BoutonCompte(SessionOrvane* session, Destinations destinations, QWidget* parent)
    : QAbstractButton(parent),
      _session(session != nullptr ? *session : SessionOrvane::instance()),
      _destinations(std::move(destinations)) {
  setObjectName(QStringLiteral("boutonCompte"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Compte"));
  auto& d = _destinations;
  // The default account screen captures the session's address and not the button, so the session
  // has to live as long as this function can be called.
  SessionOrvane* suivie = &_session;
  if (!d.compte) {
    d.compte = [suivie](QWidget* depuis) { return pousser(depuis, std::make_unique<CompteScreen>(suivie)); };
  }
  // The editor and the console sit above the accounts: the start-up gives them.
  if (!d.projets) d.projets = [](QWidget* depuis) { return destinationsOrvane.montage(depuis); };
  if (!d.admin) d.admin = [](QWidget* depuis) { return destinationsOrvane.administration(depuis); };
  if (!d.maj) d.maj = [](QWidget* depuis) { return ouvrirMiseAJour(depuis, false); };
  if (!d.apropos) d.apropos = [](QWidget* depuis) { return ouvrirAPropos(depuis); };

  connect(&_session, &SessionOrvane::aChange, this, &BoutonCompte::_suivre);
  connect(this, &QAbstractButton::clicked, this, &BoutonCompte::_ouvrirMenu);
  // No signal has announced the state the session is already in, so the first size, tooltip and
  // enabled state are set here.
  _suivre();
}

QSize BoutonCompte::sizeHint() const { return _session.etat() ? QSize(kDiametre, kDiametre) : QSize(0, 0); }

// Pins the size to the hint, so a layout gives 32 by 32 pixels with an account and no room without
// one. The update is needed as well: another name can change the initials while the size stays the
// same, and nothing else would ask for a repaint.
void BoutonCompte::_suivre() {
  const bool compte = _session.etat().has_value();
  setFixedSize(sizeHint());
  setToolTip(compte ? _session.etat()->compte.nomAffiche() : QString());
  setEnabled(compte);
  update();
}

// The caller owns the menu, which has no parent yet. Account and colours are read once, here, so a
// menu kept across a change of profile or theme would show the old ones; _ouvrirMenu therefore
// builds a new one for each press.
std::unique_ptr<QMenu> BoutonCompte::construireMenu() {
  auto menu = std::make_unique<QMenu>();
  menu->setObjectName(QStringLiteral("menuCompte"));
  menu->setFont(Polices::texte(13));
  // The selection's tint is written with HexArgb because a plain name() would drop its alpha; the
  // other colours go in as #rrggbb.
  const PaletteOrvane& roles = PaletteOrvane::courante();
  // A pop-up is a window of its own: it takes the palette in effect here, not from the root.
  menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px 0; }"
                                     "QMenu::item { height: 48px; padding: 0 24px 0 14px; }"
                                     "QMenu::item:selected { background: %4; }"
                                     "QMenu::icon { padding-left: 16px; }"
                                     "QMenu::separator { height: 1px; background: %3; margin: 2px 0; }")
                          .arg(roles.menu.name(), roles.texte.name(), roles.separateur.name(),
                               withOpacity(roles.accent, 0.22).name(QColor::HexArgb)));
  // Without an account the menu comes back styled but with no entries.
  if (!_session.etat()) return menu;
  const CompteOrvane compte = _session.etat()->compte;
  menu->addAction(entete(compte, menu.get()));
  menu->addSeparator();
  const QColor discret = CouleursCompte::discret();
  // The value is what choisir compares, so a new line here needs its branch there. The same string
  // serves as object name, by which an entry can be found.
  const auto ligne = [&](const QString& texte, const char16_t* icone, const QString& valeur) {
    QAction* action = menu->addAction(Icones::icone(Icones::code(icone), 18, discret), texte);
    action->setData(valeur);
    action->setObjectName(valeur);
  };
  ligne(QStringLiteral("Mon compte"), u"person", QStringLiteral("compte"));
  ligne(QStringLiteral("Mes projets de montage"), u"video_library", QStringLiteral("projets"));
  if (compte.admin) ligne(QStringLiteral("Administration"), u"admin_panel_settings", QStringLiteral("admin"));
  ligne(QStringLiteral("Mise à jour"), u"system_update", QStringLiteral("maj"));
  ligne(QStringLiteral("À propos d'Orvane"), u"info", QStringLiteral("apropos"));
  menu->addSeparator();
  ligne(QStringLiteral("Se déconnecter"), u"logout", QStringLiteral("sortir"));
  return menu;
}

void BoutonCompte::_ouvrirMenu() {
  if (!_session.etat()) return;
  // Ownership passes from the unique_ptr to Qt: the button becomes the parent, and
  // WA_DeleteOnClose frees the menu when it closes.
  QMenu* menu = construireMenu().release();
  // Given a parent alone, setParent would reset the window flags and embed the menu in the button
  // as a child widget; passing its own flags keeps it a pop-up.
  menu->setParent(this, menu->windowFlags());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // popup returns at once, so the choice arrives by signal. The value is copied out of the action,
  // since the menu can be deleted while the chosen page is still open. The callback is empty
  // because nothing follows the end of the task.
  connect(menu, &QMenu::triggered, this, [this](QAction* action) {
    QCoro::connect(choisir(action->data().toString()), this, [] {});
  });
  // The right edges line up, with a gap of 4 pixels: for a button of 32 by 32 and a menu 260 wide,
  // the menu's corner is at (-228, 36) in the button's coordinates.
  menu->popup(mapToGlobal(QPoint(width() - menu->sizeHint().width(), height() + 4)));
}

// The value comes in as a copy because the log lines still read it after a wait. No member is read
// once a co_await has resumed, which matters since the button can be destroyed while a page is
// open. A value that matches no branch does nothing and the task completes at once.
QCoro::Task<> BoutonCompte::choisir(QString valeur) {
  QPointer garde(this);
  // _ouvrirMenu starts this task with no handler for a failure, so exceptions are caught here and
  // end as a log line.
  try {
    if (valeur == QLatin1String("compte")) {
      co_await _destinations.compte(this);
    } else if (valeur == QLatin1String("projets")) {
      co_await _destinations.projets(this);
    } else if (valeur == QLatin1String("admin")) {
      co_await _destinations.admin(this);
    } else if (valeur == QLatin1String("maj")) {
      co_await _destinations.maj(this);
    } else if (valeur == QLatin1String("apropos")) {
      co_await _destinations.apropos(this);
    } else if (valeur == QLatin1String("sortir")) {
      // The root then shows the sign-in screen, as the session notifies.
      co_await _session.deconnexion();
    }
  } catch (const std::exception& erreur) {
    qWarning("account: the menu's entry %s failed: %s", qPrintable(valeur), erreur.what());
  } catch (...) {
    qWarning("account: the menu's entry %s failed", qPrintable(valeur));
  }
}

// The return comes before any drawing, as there are no initials to read without an account.
void BoutonCompte::paintEvent(QPaintEvent*) {
  if (!_session.etat()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  QColor fond = CouleursCompte::accent();
  // darker(112) divides the HSV value by 1.12 while the button is held down: 224 becomes 200.
  if (isDown()) fond = fond.darker(112);
  painter.setBrush(fond);
  // The half-pixel inset keeps the antialiased rim inside the widget: at 32 pixels the disc runs
  // from 0.5 to 31.5.
  painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  if (hasFocus()) {
    painter.setPen(QPen(withOpacity(Qt::white, 0.8), 1.5));
    painter.setBrush(Qt::NoBrush);
    // The focus ring lies within the disc: its radius is 13.5 with a pen of 1.5, so it ends at
    // 14.25, leaving 1.25 pixels of accent around it.
    painter.drawEllipse(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
  }
  painter.setPen(Qt::white);
  painter.setFont(Polices::texte(12, QFont::Bold));
  painter.drawText(QRectF(rect()), Qt::AlignCenter, _session.etat()->compte.initiales());
}
