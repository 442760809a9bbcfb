/*
 * Keeps a paged, searchable list of accounts in step with the service. The first show, the search
 * timer, the pager, the refresh button and the return from a record all lead to _charger(), which
 * sends the search text and _page, stores the answer and has _remplir() rebuild the rows.
 * _actualiser() then copies the state (_page, _total, _occupe, _messageErreur) to the widgets, so
 * it must run after a change to any of them. _generation numbers the loads, so that an answer
 * overtaken by a newer request is dropped.
 */
#include "utilisateurs.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <app/services/api_orvane.h>
#include <app/comptes/auth_pieces.h>
#include <app/comptes/compte_pieces.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/themed_text.h>
#include "fiche_utilisateur.h"
#include "formats_admin.h"
#include <app/apparence/icones.h>
#include <app/navigation/navigateur.h>
#include "pieces_admin.h"
#include <app/apparence/polices.h>

using namespace administration;

namespace {

// One account of the list: a round avatar, the name, the address and phone, the videos and the
// last visit, and a chevron. A row without a usable "id" opens nothing.
class LigneUtilisateur : public QAbstractButton {
 public:
  // The title goes into the button's own text, which paintEvent() reads back. A row that cannot be
  // opened is disabled and so emits no click, and WA_Hover brings the repaint on enter and leave
  // that the hover tint needs.
  LigneUtilisateur(const QString& titre, const QString& sousTitre, bool ouvrable, QWidget* parent)
      : QAbstractButton(parent), _sousTitre(sousTitre), _ouvrable(ouvrable) {
    setText(titre);
    setEnabled(ouvrable);
    setCursor(ouvrable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(76);
    setAccessibleName(titre);
  }
  const QString& sousTitre() const { return _sousTitre; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() && _ouvrable) painter.fillRect(rect(), withOpacity(CouleursCompte::texte(), 0.04));
    const QRectF avatar(8, (height() - 40) / 2.0, 40, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(CouleursCompte::discret(), 0.25));
    painter.drawEllipse(avatar);
    painter.setPen(CouleursCompte::texte());
    painter.setFont(Icones::police(22));
    painter.drawText(avatar, Qt::AlignCenter, Icones::texte(Icones::code(u"person")));

    // The avatar ends at 8 + 40 = 48, so the text starts at 62. On the right, 40 px are kept for
    // the chevron, or 12 without one: a 400 px wide row that opens has 360 - 62 = 298 px for its
    // text, and longer text is elided.
    const double gauche = avatar.right() + 14;
    const double droite = width() - (_ouvrable ? 40 : 12);
    painter.setFont(Polices::texte(14, QFont::DemiBold));
    const QFontMetrics mesureTitre(painter.font());
    painter.drawText(QRectF(gauche, 10, droite - gauche, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     mesureTitre.elidedText(text(), Qt::ElideRight, static_cast<int>(droite - gauche)));
    painter.setPen(CouleursCompte::discret());
    painter.setFont(Polices::texte(12));
    const QFontMetrics mesure(painter.font());
    double y = 32;
    // Lines are 17 px high and start at 32, so two of them end at 66, inside the fixed height of
    // 76. A third would end at 83 and be cut off.
    for (const QString& ligne : _sousTitre.split(u'\n')) {
      painter.drawText(QRectF(gauche, y, droite - gauche, 17), Qt::AlignLeft | Qt::AlignVCenter,
                       mesure.elidedText(ligne, Qt::ElideRight, static_cast<int>(droite - gauche)));
      y += 17;
    }
    if (_ouvrable) {
      painter.setPen(CouleursCompte::discret());
      painter.setFont(Icones::police(22));
      painter.drawText(QRectF(width() - 36, 0, 28, height()), Qt::AlignCenter, Icones::texte(Icones::code(u"chevron_right")));
    }
  }

 private:
  QString _sousTitre;
  bool _ouvrable;
};

}  // namespace

// Names are trimmed before the test, so a first name " Ana " with a blank surname gives "Ana",
// with no stray space. The e-mail is used as it comes, and may itself be empty.
QString Utilisateurs::titre(const QJsonObject& ligne) {
  QStringList noms;
  for (const char* cle : {"prenom", "nom"}) {
    const QString texte = texteJson(ligne.value(QLatin1String(cle))).trimmed();
    if (!texte.isEmpty()) noms.append(texte);
  }
  return noms.isEmpty() ? texteJson(ligne.value(QStringLiteral("email"))) : noms.join(u' ');
}

Utilisateurs::Utilisateurs(ApiOrvane& api, QWidget* parent) : QWidget(parent), _api(api) {
  setObjectName(QStringLiteral("utilisateurs"));
  auto* pile = new QVBoxLayout(this);
  pile->setContentsMargins(0, 8, 0, 8);
  pile->setSpacing(10);

  auto* rangee = new QHBoxLayout();
  rangee->setSpacing(8);
  _recherche = new QLineEdit(this);
  _recherche->setObjectName(QStringLiteral("recherche"));
  _recherche->setPlaceholderText(QStringLiteral("Nom, e-mail ou téléphone"));
  _recherche->setFont(Polices::texte(13.5));
  _recherche->setClearButtonEnabled(true);
  _recherche->addAction(Icones::icone(Icones::code(u"search"), 18, CouleursCompte::discret()), QLineEdit::LeadingPosition);
  const PaletteOrvane& roles = PaletteOrvane::courante();
  _recherche->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                           "border-radius: 8px; padding: 6px 8px; }"
                                           "QLineEdit:focus { border: 1.5px solid %4; }")
                                .arg(withOpacity(CouleursCompte::texte(), 0.05).name(QColor::HexArgb), roles.texte.name(),
                                     CouleursCompte::bordure().name(), roles.accent.name()));
  rangee->addWidget(_recherche, 1);
  _actualiserBouton = new BoutonIcone(QStringLiteral("refresh"), QStringLiteral("Actualiser"), this);
  _actualiserBouton->setObjectName(QStringLiteral("actualiser"));
  connect(_actualiserBouton, &QAbstractButton::clicked, this, [this] { _lancer(); });
  rangee->addWidget(_actualiserBouton);
  pile->addLayout(rangee);

  _erreur = new ThemedText(QString(), Polices::texte(13), &CouleursCompte::erreur, this);
  _erreur->setObjectName(QStringLiteral("erreur"));
  _erreur->setWrapped(1.3);
  pile->addWidget(_erreur);
  _barre = new BarreFine(2, this);
  _barre->setObjectName(QStringLiteral("barre"));
  _barre->setRange(0, 0);
  pile->addWidget(_barre);

  auto* bas = new QHBoxLayout();
  bas->setSpacing(4);
  _compte = new ThemedText(QString(), Polices::texte(13), &CouleursCompte::discret, this);
  _compte->setObjectName(QStringLiteral("compte"));
  bas->addWidget(_compte, 1);
  _precedent = new BoutonIcone(QStringLiteral("chevron_left"), QStringLiteral("Page précédente"), this);
  _precedent->setObjectName(QStringLiteral("precedent"));
  // There is no bound check here: _actualiser() disables the button below page 2. _charger() calls
  // it before its first suspension, so the button already matches the new _page when this handler
  // returns.
  connect(_precedent, &QAbstractButton::clicked, this, [this] {
    --_page;
    _lancer();
  });
  _pagination = new ThemedText(QString(), Polices::texte(13), &CouleursCompte::texte, this);
  _pagination->setObjectName(QStringLiteral("pagination"));
  _suivant = new BoutonIcone(QStringLiteral("chevron_right"), QStringLiteral("Page suivante"), this);
  _suivant->setObjectName(QStringLiteral("suivant"));
  connect(_suivant, &QAbstractButton::clicked, this, [this] {
    ++_page;
    _lancer();
  });
  bas->addWidget(_precedent);
  bas->addWidget(_pagination);
  bas->addWidget(_suivant);
  pile->addLayout(bas);

  _liste = new QWidget(this);
  _rangees = new QVBoxLayout(_liste);
  _rangees->setContentsMargins(0, 0, 0, 0);
  _rangees->setSpacing(0);
  pile->addWidget(_liste);
  pile->addStretch(1);

  _delai.setSingleShot(true);
  _delai.setInterval(400);
  // A new search goes back to page 1, since the page reached in the former results may not exist
  // in the new ones.
  connect(&_delai, &QTimer::timeout, this, [this] {
    _page = 1;
    _lancer();
  });
  // start() restarts a running timer, so keystrokes at 0, 200 and 300 ms send one request, at 700
  // ms.
  connect(_recherche, &QLineEdit::textChanged, this, [this] { _delai.start(); });
  // This must come last, because it uses the labels, the bar and the pager buttons created above.
  _actualiser();
}

// Loads on the first show only. _charger() sets _demarre, so a load started before the widget is
// shown also counts, and coming back to the tab sends nothing.
void Utilisateurs::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_demarre) return;
  _lancer();
}

QAbstractButton* Utilisateurs::precedent() const { return _precedent; }
QAbstractButton* Utilisateurs::suivant() const { return _suivant; }
QAbstractButton* Utilisateurs::actualiser() const { return _actualiserBouton; }

// The layout holds separators as well as rows; the cast keeps the buttons.
QList<QAbstractButton*> Utilisateurs::lignes() const {
  QList<QAbstractButton*> trouvees;
  for (int i = 0; i < _rangees->count(); ++i) {
    if (auto* ligne = qobject_cast<QAbstractButton*>(_rangees->itemAt(i)->widget())) trouvees.append(ligne);
  }
  return trouvees;
}

// Starts a load without waiting for it, for callers that are not coroutines.
void Utilisateurs::_lancer() { QCoro::connect(_charger(), this, [] {}); }

QCoro::Task<> Utilisateurs::_charger() {
  _demarre = true;
  // The widget may be destroyed while the request is pending, and a coroutine does not keep it
  // alive. The pointer must be tested before any member is read after a co_await.
  QPointer garde(this);
  const int generation = ++_generation;
  _occupe = true;
  _messageErreur.reset();
  _actualiser();
  try {
    const CorpsOrvane corps{{QStringLiteral("recherche"), _recherche->text().trimmed()},
                            {QStringLiteral("page"), _page},
                            {QStringLiteral("par_page"), kParPage},
                            {QStringLiteral("filtre"), QStringLiteral("tous")}};
    const QString fichier = QStringLiteral("admin.php");
    const QString action = QStringLiteral("utilisateurs");
    const QJsonObject reponse = co_await _api.appeler(fichier, action, corps);
    // With load 4 pending, a new search starts load 5; if answer 4 arrives afterwards, 4 != 5 and
    // it leaves here. It does not clear _occupe, which now belongs to load 5. The order of the
    // test matters, as _generation is a member.
    if (!garde || generation != _generation) co_return;
    _total = entierService(reponse.value(QStringLiteral("total"))).value_or(0);
    _lignes = liste(reponse, QStringLiteral("lignes"));
    _remplir();
  } catch (const ErreurOrvane& erreur) {
    // An overtaken failure must not show its message over a newer load. For the newest one, _total
    // and the rows stay as the last successful load left them.
    if (!garde || generation != _generation) co_return;
    _messageErreur = erreur.message;
  }
  // Only the newest load gets here. The state is settled and shown before the signal, so listeners
  // see the final values; an overtaken load emits nothing.
  _occupe = false;
  _actualiser();
  emit charge();
}

void Utilisateurs::_actualiser() {
  _erreur->setVisible(_messageErreur.has_value());
  _erreur->setText(_messageErreur.value_or(QString()));
  _barre->setVisible(_occupe);
  const int pages = nombrePages(_total);
  _compte->setText(libelleComptes(_total));
  _pagination->setText(QStringLiteral("Page %1 / %2").arg(_page).arg(pages));
  _precedent->setEnabled(_page >= 2);
  _suivant->setEnabled(_page < pages);
}

// takeAt() hands over the layout item but not its widget, so both are released here. deleteLater()
// keeps the old row alive until control is back in the event loop, while lignes() stops finding it
// at once.
void Utilisateurs::_remplir() {
  while (QLayoutItem* element = _rangees->takeAt(0)) {
    if (QWidget* vue = element->widget()) vue->deleteLater();
    delete element;
  }
  for (qsizetype i = 0; i < _lignes.size(); ++i) {
    const QJsonObject ligne = _lignes.at(i).toObject();
    if (i > 0) _rangees->addWidget(new AuthRegle(_liste));
    // The line break is where paintEvent() splits the text: contact details above, activity below.
    const QString sousTitre = texteJson(ligne.value(QStringLiteral("email"))) + QStringLiteral(" · ") +
                              texteJson(ligne.value(QStringLiteral("telephone"))) + u'\n' +
                              compteOuZero(ligne.value(QStringLiteral("videos"))) + QStringLiteral(" vidéo(s) · vu ") +
                              _date(ligne.value(QStringLiteral("vu_le")));
    const QJsonValue id = ligne.value(QStringLiteral("id"));
    // The dereference below relies on this test, and the same value decides whether the row is
    // enabled.
    const bool ouvrable = entierService(id).has_value();
    auto* vue = new LigneUtilisateur(titre(ligne), sousTitre, ouvrable, _liste);
    vue->setObjectName(QStringLiteral("ligne"));
    if (ouvrable) {
      const qint64 numero = *entierService(id);
      const QString nom = titre(ligne);
      // The number and name are captured by value, because the loop's locals are gone when the
      // click comes.
      connect(vue, &QAbstractButton::clicked, this, [this, numero, nom] { QCoro::connect(_ouvrir(numero, nom), this, [] {}); });
    }
    _rangees->addWidget(vue);
  }
}

// The title is taken by value so that it lives in the coroutine's frame, whatever becomes of the
// row that was clicked.
QCoro::Task<> Utilisateurs::_ouvrir(qint64 id, QString titre) {
  QPointer garde(this);
  Navigateur* navigateur = Navigateur::de(this);
  if (navigateur == nullptr) co_return;
  auto fiche = std::make_unique<FicheUtilisateur>(_api, id, titre);
  co_await navigateur->push(std::move(fiche));
  // showEvent() does not reload once _demarre is set, so the refresh is made here. It sends the
  // current _page and search text, which keeps the user's place in the list.
  if (garde) co_await _charger();
}
