/*
 * Covers a window with a dimmed overlay and a bottom panel where the user searches for a country,
 * then hands the pick to a waiting coroutine. choisir creates the sheet and the Issue they share;
 * fermer stores the choice there and schedules the deletion, and the destructor queues the signal
 * that wakes the coroutine. The sheet's fields and the list are kept in step by _filtrer, so a row
 * number is enough to find its country in _lignes.
 */
#include "auth_country_sheet.h"

#include <QCoro/QCoroSignal>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "auth_field.h"
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/polices.h>

namespace {

constexpr int kLargeurMax = 560;
constexpr int kRayon = 20;
// Holds the dial code apart from the display text, so that the delegate can measure it and draw it
// at the right.
constexpr int kRoleIndicatif = Qt::UserRole + 1;

// Each row: the flag and the French name, and "+" with the dial code at the right.
class DelegueLigne : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 44}; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const PanelColours couleurs = PanelColours::current();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF cadre = QRectF(option.rect).adjusted(6, 1, -6, -1);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(withOpacity(couleurs.accent, 0.10));
      painter->drawRoundedRect(cadre, 10, 10);
    }
    const QString indicatif = u'+' + index.data(kRoleIndicatif).toString();
    painter->setFont(Polices::texte(13, QFont::DemiBold));
    // The code is measured first because the name gets only the width that remains.
    const double largeurIndicatif = QFontMetricsF(painter->font()).horizontalAdvance(indicatif) + 2;
    painter->setPen(couleurs.labelText);
    painter->drawText(QRectF(cadre.right() - 12 - largeurIndicatif, cadre.top(), largeurIndicatif, cadre.height()),
                      Qt::AlignRight | Qt::AlignVCenter, indicatif);
    painter->setFont(Polices::texte(14));
    painter->setPen(couleurs.mainText);
    // The 36 is three gaps of 12: left edge, right edge, and between name and code. In a frame 516
    // wide with a code 40 wide, the name runs from 12 to 452 and the code starts at 464.
    const QRectF nom(cadre.left() + 12, cadre.top(), cadre.width() - 36 - largeurIndicatif, cadre.height());
    painter->drawText(nom, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetricsF(painter->font()).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                                nom.width()));
    painter->restore();
  }
};

// Told once the sheet is gone, from the event loop, whatever closed it.
class FinFeuille : public QObject {
  Q_OBJECT
 signals:
  void fini();
};

}  // namespace

// Outlives the sheet through shared ownership. choix stays empty unless fermer receives a country,
// so a sheet destroyed along with its window also counts as no choice.
struct CountrySheet::Issue {
  std::optional<Country> choix;
  FinFeuille fin;
};

// The sheet itself: rounded top corners in the card colour, a drag handle at the top.
class CountrySheet::Panneau : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    const PanelColours couleurs = PanelColours::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath contour;
    const QRectF cadre(rect());
    // Runs clockwise from the bottom left. Only the top corners are curved, as the panel rests on
    // the window's bottom edge.
    contour.moveTo(cadre.bottomLeft());
    contour.lineTo(cadre.left(), kRayon);
    contour.quadTo(cadre.topLeft(), QPointF(kRayon, 0));
    contour.lineTo(cadre.right() - kRayon, 0);
    contour.quadTo(cadre.topRight(), QPointF(cadre.right(), kRayon));
    contour.lineTo(cadre.bottomRight());
    contour.closeSubpath();
    painter.setPen(QPen(couleurs.lines, 1));
    painter.setBrush(couleurs.cardSurface);
    painter.drawPath(contour);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(couleurs.labelText, 0.45));
    painter.drawRoundedRect(QRectF(width() / 2.0 - 20, 10, 40, 4), 2, 2);
  }
};

QCoro::Task<std::optional<Country>> CountrySheet::choisir(QWidget* contexte) {
  if (contexte == nullptr) co_return std::nullopt;
  auto issue = std::make_shared<Issue>();
  // Owned by the window; it deletes itself when it closes.
  new CountrySheet(contexte->window(), issue);
  // The signal comes from a queued call, on a later turn of the event loop, so it cannot fire
  // before this wait is in place.
  co_await qCoro(&issue->fin, &FinFeuille::fini);
  co_return issue->choix;
}

CountrySheet::CountrySheet(QWidget* fenetre, std::shared_ptr<Issue> issue)
    : QWidget(fenetre), _issue(std::move(issue)), _panneau(new Panneau(this)), _liste(new QListWidget(_panneau)) {
  setObjectName(QStringLiteral("CountrySheet"));
  // Stops mouse events the sheet leaves unhandled from reaching the window it covers.
  setAttribute(Qt::WA_NoMousePropagation);
  auto* colonne = new QVBoxLayout(_panneau);
  colonne->setContentsMargins(16, 26, 16, 8);
  colonne->setSpacing(10);

  AuthField::Options recherche;
  recherche.indice = QStringLiteral("Pays ou indicatif");
  recherche.icone = QStringLiteral("search");
  _recherche = new AuthField(std::move(recherche), _panneau);
  _recherche->saisie()->installEventFilter(this);
  colonne->addWidget(_recherche);

  _liste->setObjectName(QStringLiteral("pays"));
  _liste->setFrameShape(QFrame::NoFrame);
  // setItemDelegate takes no ownership; the list is made the parent so that the delegate is
  // deleted with it.
  _liste->setItemDelegate(new DelegueLigne(_liste));
  _liste->setMouseTracking(true);
  _liste->setUniformItemSizes(true);
  _liste->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _liste->viewport()->setAutoFillBackground(false);
  _liste->setAutoFillBackground(false);
  colonne->addWidget(_liste, 1);

  connect(_recherche->saisie(), &QLineEdit::textChanged, this, [this] { _filtrer(); });
  // One press can emit both itemClicked and itemActivated where the platform activates on a single
  // click; fermer ignores the second call.
  const auto choisirLigne = [this](QListWidgetItem* ligne) {
    const int rang = _liste->row(ligne);
    if (rang >= 0 && rang < _lignes.size()) fermer(_lignes[rang]);
  };
  connect(_liste, &QListWidget::itemClicked, this, choisirLigne);
  connect(_liste, &QListWidget::itemActivated, this, choisirLigne);
  _filtrer();

  // A child is not resized with its parent unless a layout does it, so the window's resizes are
  // watched here. This comes after _recherche is set, because eventFilter reads it.
  fenetre->installEventFilter(this);
  _placer();
  raise();
  show();
  _recherche->saisie()->setFocus(Qt::PopupFocusReason);
}

// The lambda holds its own reference to the Issue, which keeps the signal's object alive until the
// call has run.
CountrySheet::~CountrySheet() {
  // The waiter resumes from the event loop, once nothing of the sheet is left.
  QMetaObject::invokeMethod(&_issue->fin, [issue = _issue] { emit issue->fin.fini(); }, Qt::QueuedConnection);
}

// The first call wins. Deletion is deferred because calls come from event handlers and signals of
// the sheet and its children, which must return before those objects go.
void CountrySheet::fermer(std::optional<Country> choix) {
  if (_fermee) return;
  _fermee = true;
  _issue->choix = std::move(choix);
  hide();
  deleteLater();
}

// Rebuilds _lignes and the list together and in the same order; changing one alone would make a
// click return the wrong country.
void CountrySheet::_filtrer() {
  _lignes = searchCountries(_recherche->texte());
  _liste->clear();
  for (const Country& pays : _lignes) {
    auto* ligne = new QListWidgetItem(pays.flag() + QStringLiteral("  ") + pays.nom, _liste);
    ligne->setData(kRoleIndicatif, pays.indicatif);
  }
}

// In an 800 by 600 window the panel is 560 by 450 at (120, 150); a window narrower than 560 gets a
// panel of its full width.
void CountrySheet::_placer() {
  if (parentWidget() == nullptr) return;
  // A new size triggers resizeEvent, which calls this method again; that second pass sets the same
  // size, so it stops there.
  setGeometry(parentWidget()->rect());
  const int largeur = std::min(width(), kLargeurMax);
  const int hauteur = static_cast<int>(height() * 0.75);
  _panneau->setGeometry((width() - largeur) / 2, height() - hauteur, largeur, hauteur);
}

void CountrySheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

void CountrySheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _placer();
}

// Presses on the panel's bare surface also rise to this handler, hence the test on its geometry
// before closing.
void CountrySheet::mousePressEvent(QMouseEvent* event) {
  // A press outside the sheet closes it without a choice.
  if (!_panneau->geometry().contains(event->position().toPoint())) fermer(std::nullopt);
  event->accept();
}

// Covers Escape when the focus is outside the search field: a key press that a child leaves
// unhandled rises through its parents to the sheet.
void CountrySheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    fermer(std::nullopt);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool CountrySheet::eventFilter(QObject* objet, QEvent* evenement) {
  if (objet == parentWidget() && evenement->type() == QEvent::Resize) _placer();
  // Esc in the search field closes the sheet.
  if (objet == _recherche->saisie() && evenement->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(evenement)->key() == Qt::Key_Escape) {
    fermer(std::nullopt);
    // Consumes the key so that the line edit does not handle it as well.
    return true;
  }
  return QWidget::eventFilter(objet, evenement);
}

#include "auth_country_sheet.moc"
