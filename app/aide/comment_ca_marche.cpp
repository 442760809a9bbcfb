/*
 * Builds the help screen from a fixed list of sections: each entry becomes a tab and a scrolling
 * page under the same index, and that shared index is what keeps the bar and the stack together.
 * The tab bar holds the current section; a tab click reaches the stack through its signal, while a
 * sideways swipe goes through choisirRubrique. Colours are read from the current palette when
 * something is painted, except for the step labels, whose palette reconstruire() sets. The
 * coroutine at the end creates the screen and hands it to a navigator, which must exist for
 * anything to be shown.
 */
#include "comment_ca_marche.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/round_icon_button.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/icones.h>
#include <app/navigation/navigateur.h>
#include <app/apparence/polices.h>
#include <app/apparence/theme_orvane.h>

namespace {

constexpr int kLargeurMax = 720;
// One notch of a wheel, or a short sideways swipe of a touchpad.
constexpr int kBalayage = 120;

// Functions rather than constants, because the palette depends on the theme in effect. The texts
// below receive the function itself as their colour, not a colour computed once.
QColor principal() { return PanelColours::current().mainText; }
QColor secondaire() { return PanelColours::current().labelText; }
QColor discret() { return PanelColours::current().hintText; }
// The tips' bulb has its own two ambers, a darker one on the light theme and a paler one on the
// dark, instead of a palette entry.
QColor orange() { return themeClair() ? QColor::fromRgba(0xFFE08600) : QColor::fromRgba(0xFFFFB340); }

// Body text that wraps. The parent owns the result, so callers only place it in a layout.
ThemedText* paragraphe(const QString& texte, double pixels, ThemedText::Colour couleur, QWidget* parent,
                       QFont::Weight poids = QFont::Normal) {
  auto* vue = new ThemedText(texte, Polices::texte(pixels, poids), std::move(couleur), parent);
  vue->setWrapped(1.5);
  return vue;
}

// "ÉTAPES", "BON À SAVOIR": small, bold, letter-spaced, muted.
ThemedText* legende(const QString& texte, QWidget* parent) {
  return new ThemedText(texte, Polices::texte(11, QFont::Bold, 1.1), discret, parent);
}

// The step's number from 1, in white on a round accent badge.
class Pastille : public QWidget {
 public:
  // The number is kept as text because it serves twice: as the accessible name, since a painted
  // digit is invisible to a screen reader, and as what paintEvent draws.
  Pastille(int numero, QWidget* parent) : QWidget(parent), _numero(QString::number(numero)) {
    setObjectName(QStringLiteral("numeroEtape"));
    setAccessibleName(_numero);
    setFixedSize(26, 26);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PanelColours::current().accent);
    painter.drawEllipse(QRectF(rect()));
    painter.setPen(Qt::white);
    painter.setFont(Polices::texte(12.5, QFont::Bold));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, _numero);
  }

 private:
  QString _numero;
};

// The worked example: tinted with the accent and outlined in it.
class CadreExemple : public QWidget {
 public:
  // Copies what it needs from the section into child widgets and keeps no reference to it. The
  // lines stack in the order of the list; an empty list leaves the title alone in the frame.
  explicit CadreExemple(const Rubrique& rubrique, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("exemple"));
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(16, 14, 16, 14);
    colonne->setSpacing(6);
    auto* titre = paragraphe(rubrique.titreExemple, 14, principal, this, QFont::Bold);
    titre->setObjectName(QStringLiteral("titreExemple"));
    colonne->addWidget(titre);
    for (const QString& ligne : rubrique.exemple) {
      auto* vue = paragraphe(QStringLiteral("• ") + ligne, 13.5, secondaire, this);
      vue->setObjectName(QStringLiteral("ligneExemple"));
      colonne->addWidget(vue);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QColor accent = PanelColours::current().accent;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(accent, 0.45), 1));
    painter.setBrush(withOpacity(accent, 0.08));
    // The half-pixel inset puts the centre of the 1 pixel outline on pixel centres: the line stays
    // sharp and is not cut at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

// One section: introduction, numbered steps, the example and the tips, in a column centred and at
// most 720 pixels wide.
class VueRubrique : public QScrollArea, public Reconstructible {
 public:
  // Builds the whole page once. The section is only read here; what must be recoloured later is
  // remembered in _etapes.
  VueRubrique(const Rubrique& rubrique, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is what makes the texts wrap; with the
    // horizontal bar off, a line wider than the viewport could not be reached by a bar.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);

    auto* contenu = new QWidget(this);
    auto* centre = new QHBoxLayout(contenu);
    centre->setContentsMargins(20, 20, 20, 32);
    auto* colonneVue = new QWidget(contenu);
    colonneVue->setObjectName(QStringLiteral("colonneRubrique"));
    colonneVue->setMaximumWidth(kLargeurMax);
    colonneVue->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The column takes the width up to its maximum; the two spacers share what is left.
    centre->addStretch(0);
    // With a viewport 1000 pixels wide, the margins leave 960: the column stops at 720 and each
    // spacer gets 120. At 600 wide the column takes the full 560 and the spacers get nothing.
    centre->addWidget(colonneVue, 1);
    centre->addStretch(0);
    auto* colonne = new QVBoxLayout(colonneVue);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);

    auto* introduction = paragraphe(rubrique.introduction, 15, principal, colonneVue);
    introduction->setObjectName(QStringLiteral("introduction"));
    colonne->addWidget(introduction);
    colonne->addSpacing(24);
    colonne->addWidget(legende(QStringLiteral("ÉTAPES"), colonneVue));
    colonne->addSpacing(12);
    int numero = 0;
    for (const Etape& etape : rubrique.etapes) {
      auto* ligne = new QHBoxLayout();
      ligne->setSpacing(12);
      // The number is incremented before use, so the first badge shows 1. Top alignment keeps it
      // beside the first line when the step's text wraps over several.
      ligne->addWidget(new Pastille(++numero, colonneVue), 0, Qt::AlignTop);
      auto* texte = new QLabel(colonneVue);
      texte->setObjectName(QStringLiteral("etape"));
      texte->setWordWrap(true);
      texte->setTextFormat(Qt::RichText);
      texte->setFont(Polices::texte(14));
      // The texts are escaped before they enter the markup, so a "<" or "&" in them is shown as
      // written. Giving both to one arg() call matters too: they are put in together, so a "%2"
      // inside a title would not be taken for the second placeholder, as it would with two chained
      // calls.
      texte->setText(QStringLiteral("<p style=\"margin:0; line-height:140%;\"><b>%1. </b>%2</p>")
                         .arg(frenchNoBreakSpaces(etape.titre.toHtmlEscaped()), frenchNoBreakSpaces(etape.texte.toHtmlEscaped())));
      texte->setContentsMargins(0, 3, 0, 0);
      ligne->addWidget(texte, 1);
      // Kept for reconstruire(): these are plain QLabels, which take no colour function as
      // ThemedText does.
      _etapes.append(texte);
      colonne->addLayout(ligne);
      colonne->addSpacing(14);
    }
    colonne->addSpacing(8);
    colonne->addWidget(new CadreExemple(rubrique, colonneVue));
    colonne->addSpacing(24);
    colonne->addWidget(legende(QStringLiteral("BON À SAVOIR"), colonneVue));
    colonne->addSpacing(12);
    for (const QString& astuce : rubrique.astuces) {
      auto* ligne = new QHBoxLayout();
      ligne->setSpacing(10);
      // The bulb is a glyph of the icon font, drawn as text, hence the icon font passed with it.
      auto* ampoule = new ThemedText(Icones::texte(Icones::code(u"lightbulb")), Icones::police(18), orange, colonneVue);
      ampoule->setFixedSize(20, 21);
      ampoule->setAlignment(Qt::AlignCenter);
      ligne->addWidget(ampoule, 0, Qt::AlignTop);
      auto* texte = paragraphe(astuce, 13.5, secondaire, colonneVue);
      texte->setObjectName(QStringLiteral("astuce"));
      ligne->addWidget(texte, 1);
      colonne->addLayout(ligne);
      colonne->addSpacing(10);
    }
    // Takes the height left over when the section is shorter than the viewport; without it the
    // blocks would spread apart.
    colonne->addStretch(1);
    // setWidget turns on the content's autoFillBackground, so switching it off has to come after
    // this call; done before, it would be undone.
    setWidget(contenu);
    // The page shows through, as the other screens do.
    contenu->setAutoFillBackground(false);
    // Gives the step labels their first colour; until here they have the default palette.
    reconstruire();
  }

  // A QLabel draws its text in its palette's WindowText role. Each palette is copied and only that
  // role changed, so the others stay. Running it again is harmless: it creates nothing and only
  // rewrites colours.
  void reconstruire() override {
    for (QLabel* etape : _etapes) {
      QPalette palette = etape->palette();
      palette.setColor(QPalette::WindowText, principal());
      etape->setPalette(palette);
    }
  }

 private:
  QList<QLabel*> _etapes;
};

// The tabs: the section's icon and title, the selected one in the accent over a line.
class Onglets : public QTabBar {
 public:
  // No base line and no expansion, since paintEvent draws the bar itself and the tabs keep their
  // natural width. When they don't all fit, scroll buttons appear instead of shortened titles.
  explicit Onglets(QWidget* parent) : QTabBar(parent) {
    setObjectName(QStringLiteral("ongletsAide"));
    setExpanding(false);
    setDrawBase(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
    setFont(Polices::texte(13.5, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
  }

 protected:
  // Icon 20, gap 8 and 16 of margin on each side, around the title's width rounded up. A title
  // measuring 80.3 gives 81 + 60 = 141. paintEvent uses the same 20 and 8, so a change here must
  // be made there as well.
  QSize tabSizeHint(int index) const override {
    const double texte = QFontMetricsF(font()).horizontalAdvance(tabText(index));
    return {static_cast<int>(std::ceil(texte)) + 20 + 8 + 32, 46};
  }
  // The minimum equals the preferred size, so a narrow window makes the bar scroll rather than
  // squeeze its tabs.
  QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

  // Replaces the style's drawing completely: whatever a tab must show, including hover and focus,
  // has to be drawn in this loop.
  void paintEvent(QPaintEvent*) override {
    const PanelColours couleurs = PanelColours::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < count(); ++i) {
      const QRect cadre = tabRect(i);
      const bool choisi = i == currentIndex();
      const QColor encre = choisi ? couleurs.accent : couleurs.labelText;
      // The cursor's position is global and could fall within the tab's frame while another window
      // covers it; underMouse() rules that out.
      if (!choisi && cadre.contains(mapFromGlobal(QCursor::pos())) && underMouse()) {
        painter.fillRect(cadre.adjusted(0, 4, 0, -4), withOpacity(couleurs.lines, 0.5));
      }
      const double texte = QFontMetricsF(font()).horizontalAdvance(tabText(i));
      // Centres icon, gap and title as one block. For the 141 pixel tab with an 80.3 title, the
      // block is 108.3 wide and starts 16.35 from the left edge.
      const double x = cadre.x() + (cadre.width() - (20 + 8 + texte)) / 2;
      painter.setPen(encre);
      painter.setFont(Icones::police(20));
      // The icon's name travels in the tab's data, set by the screen's constructor, and is turned
      // into a glyph here.
      painter.drawText(QRectF(x, cadre.y(), 20, cadre.height()), Qt::AlignCenter,
                       Icones::texte(Icones::code(tabData(i).toString())));
      painter.setFont(font());
      // 28 is the icon plus the gap. The two extra pixels are slack, so that rounding does not cut
      // the last letter.
      painter.drawText(QRectF(x + 28, cadre.y(), texte + 2, cadre.height()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tabText(i));
      if (choisi) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(couleurs.accent);
        // QRect::bottom() is the last row inside the frame, not the edge after it: for a tab 46
        // high at y 0 it is 45, so the line covers 43 to 46 and ends flush with the tab.
        painter.drawRoundedRect(QRectF(cadre.x() + 8, cadre.bottom() - 2, cadre.width() - 16, 3), 1.5, 1.5);
      }
      // The ring goes on the selected tab only, as the arrow keys move the selection itself.
      if (choisi && hasFocus()) {
        painter.setPen(QPen(couleurs.accent, 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(cadre).adjusted(2, 5, -2, -6), 8, 8);
      }
    }
  }
};

// The navigator's back button.
class BoutonRetour : public QAbstractButton {
 public:
  // Knows nothing of navigation: the screen that creates it connects the click.
  explicit BoutonRetour(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("retour"));
    setAccessibleName(QStringLiteral("Retour"));
    setToolTip(QStringLiteral("Retour"));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    paintRoundIconButton(*this, _focusClavier, PanelColours::current().mainText, Icones::code(u"arrow_back"));
  }

  // The focus ring shows for the keyboard's focus only, not for the page's first focus.
  void focusInEvent(QFocusEvent* event) override {
    // Decided again at each arrival of focus, so a click after a Tab removes the ring.
    _focusClavier = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
  }

 private:
  bool _focusClavier = false;
};

// The top bar: back button and title, the tabs under them, a line at the bottom.
class Barre : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Only the last pixel row is painted; the rest of the bar lets the page behind it show.
    painter.fillRect(QRect(0, height() - 1, width(), 1), PanelColours::current().lines);
  }
};

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid
// and later calls cost nothing. The order of the entries gives the tab indexes and the
// "rubrique0", "rubrique1" object names; a new entry gets its tab and page without other changes.
// The values within an entry follow the order of Rubrique's fields. Figures in the texts must
// agree with each other: 0.8 Mb/s over 180 seconds is 144 Mb, hence the 18 Mo of the first
// example.
const QList<Rubrique>& rubriquesAide() {
  static const QList<Rubrique> rubriques{
      {QStringLiteral("Enregistrer"),
       QStringLiteral("fiber_manual_record"),
       QStringLiteral("Orvane filme votre écran et vous rend une vidéo déjà soignée : le cadre suit la souris, les clics se voient, les reprises se coupent."),
       {
           {QStringLiteral("Régler"), QStringLiteral("Choisissez l'écran, le micro (ou aucun son), puis le compte à rebours dans les réglages.")},
           {QStringLiteral("Démarrer"), QStringLiteral("Le gros bouton rouge, ou Ctrl+Alt+S depuis n'importe quelle application.")},
           {QStringLiteral("Marquer une reprise"), QStringLiteral("Vous vous êtes trompé ? Appuyez sur le raccourci de reprise affiché, puis recommencez la phrase : le passage raté sera retiré.")},
           {QStringLiteral("Arrêter"), QStringLiteral("Le même bouton, ou Ctrl+Alt+S. La prise s'affiche avec son aperçu.")},
       },
       QStringLiteral("Exemple : un tutoriel de 3 minutes"),
       {
           QStringLiteral("Ctrl+Alt+S, vous montrez la création d'une facture, deux reprises marquées en route."),
           QStringLiteral("Ctrl+Alt+S : la prise s'ouvre, les deux passages ratés sont déjà proposés à la coupe."),
           QStringLiteral("« Exporter » en qualité Compacte : environ 0,8 Mb/s en 1080p, soit près de 18 Mo pour 3 minutes."),
       },
       {
           QStringLiteral("La prise d'origine n'est jamais modifiée : vous pouvez exporter de nouveau avec d'autres réglages."),
           QStringLiteral("Fermer Orvane pendant un enregistrement demande confirmation."),
       }},
      {QStringLiteral("Monter une vidéo"),
       QStringLiteral("movie_creation"),
       QStringLiteral("L'éditeur assemble vos vidéos, sons, images et textes sur une timeline, puis produit un fichier léger."),
       {
           {QStringLiteral("Ouvrir l'éditeur"), QStringLiteral("« Monter cette vidéo » sur une prise, ou « Importer et monter » depuis l'accueil pour partir de vos fichiers.")},
           {QStringLiteral("Assembler"), QStringLiteral("Glissez les clips sur la piste principale : ils se placent bout à bout. Faites-les glisser pour changer l'ordre.")},
           {QStringLiteral("Couper"), QStringLiteral("Placez la tête de lecture puis « Diviser » (S ou Ctrl+B) ; « Supprimer » (Suppr) retire le morceau sélectionné. Les poignées aux deux bouts raccourcissent un clip.")},
           {QStringLiteral("Enrichir"), QStringLiteral("Onglets Médias, Audio, Texte, Images : ajoutez une musique intégrée ou un son, un texte (double-clic pour l'écrire), une image ; placez-les à la souris sur l'aperçu.")},
           {QStringLiteral("Régler"), QStringLiteral("Le panneau de droite règle l'élément choisi : vitesse de 0,25× à 4×, volume, fondus, rotation, styles de texte.")},
           {QStringLiteral("Exporter"), QStringLiteral("« Exporter » : nom, dossier, résolution, qualité. La taille estimée s'affiche avant de lancer.")},
       },
       QStringLiteral("Exemple : une démonstration accélérée avec musique"),
       {
           QStringLiteral("Importer deux vidéos, diviser la première à 0:42 et supprimer la fin."),
           QStringLiteral("Passer le second clip à 2× : sa durée est divisée par deux, la voix garde sa hauteur."),
           QStringLiteral("Ajouter la musique « Velours » à 25 % de volume, un titre en haut pendant 4 secondes, puis Exporter en Compacte."),
       },
       {
           QStringLiteral("Ctrl+Z annule, Ctrl+Y rétablit, sans limite. Le projet s'enregistre tout seul (Ctrl+S pour le forcer)."),
           QStringLiteral("Espace lit ou arrête, ← et → avancent d'une image, F met l'aperçu en plein écran."),
           QStringLiteral("L'aperçu s'arrête à 100 % de volume ; le fichier exporté, lui, applique bien jusqu'à 200 %."),
       }},
  };
  return rubriques;
}

CommentCaMarcheScreen::CommentCaMarcheScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("commentCaMarche"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* barre = new Barre(this);
  auto* colonne = new QVBoxLayout(barre);
  // No bottom margin, so the tabs rest on the bar's lower edge, where its line runs.
  colonne->setContentsMargins(8, 8, 12, 0);
  colonne->setSpacing(2);
  auto* haut = new QHBoxLayout();
  haut->setSpacing(6);
  auto* retour = new BoutonRetour(barre);
  // The navigator is looked up at the click, not now: the screen is constructed without a parent
  // and only later pushed, so there may be none above it yet. Shown outside a navigator, the
  // button does nothing.
  connect(retour, &QAbstractButton::clicked, this, [this] {
    if (Navigateur* navigateur = Navigateur::de(this)) navigateur->pop();
  });
  haut->addWidget(retour);
  auto* titre = new ThemedText(QStringLiteral("Comment ça marche"), Polices::texte(19, QFont::DemiBold), principal, barre);
  titre->setObjectName(QStringLiteral("titre"));
  titre->setElided(true);
  haut->addWidget(titre, 1);
  colonne->addLayout(haut);

  _onglets = new Onglets(barre);
  _pages = new QStackedWidget(this);
  // Tab and page are added in the same turn, so both have the same index. The connection below
  // passes that index from one to the other unchanged; inserting a tab without a page would shift
  // every section after it.
  for (const Rubrique& rubrique : rubriquesAide()) {
    const int index = _onglets->addTab(rubrique.titre);
    _onglets->setTabData(index, rubrique.icone);
    _onglets->setTabToolTip(index, rubrique.titre);
    auto* vue = new VueRubrique(rubrique, _pages);
    vue->setObjectName(QStringLiteral("rubrique%1").arg(index));
    _pages->addWidget(vue);
  }
  colonne->addWidget(_onglets, 0, Qt::AlignLeft);
  page->addWidget(barre);
  page->addWidget(_pages, 1);
  // One way only: the tab bar leads and the stack follows. Changing the stack directly would leave
  // the wrong tab selected.
  connect(_onglets, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);
  choisirRubrique(0);
}

int CommentCaMarcheScreen::rubriqueCourante() const { return _onglets->currentIndex(); }

// An index out of range is ignored, which lets the swipe ask for the section before the first or
// after the last without checking. The stack is set explicitly because the tab bar emits no signal
// when the index is already current.
void CommentCaMarcheScreen::choisirRubrique(int index) {
  if (index < 0 || index >= _onglets->count()) return;
  _onglets->setCurrentIndex(index);
  _pages->setCurrentIndex(index);
}

// Null for an index without a page, as QStackedWidget::widget answers.
QWidget* CommentCaMarcheScreen::vueRubrique(int index) const { return _pages->widget(index); }

// Adds up sideways movement until it is worth one section, because a touchpad sends many small
// deltas: three events of -40 reach -120 and bring the next section, while a movement back
// subtracts.
void CommentCaMarcheScreen::wheelEvent(QWheelEvent* event) {
  const QPoint angle = event->angleDelta();
  // Vertical scrolling goes to the base class; an exact diagonal counts as vertical.
  if (std::abs(angle.x()) <= std::abs(angle.y())) return QWidget::wheelEvent(event);
  event->accept();
  _balayage += angle.x();
  if (std::abs(_balayage) < kBalayage) return;
  // Fingers moving left (or the wheel tilted right) bring the next section.
  choisirRubrique(rubriqueCourante() + (_balayage < 0 ? 1 : -1));
  // Reset rather than reduced by 120, so a single event of -240 moves one section, not two. It is
  // also reset when there was no section to go to, so a push against the end does not build up.
  _balayage = 0;
}

// `depuis` is used only before the wait, to find the navigator, so it may be destroyed while the
// page is up. Null is accepted and leads straight to the application's navigator.
QCoro::Task<> ouvrirCommentCaMarche(QWidget* depuis) {
  Navigateur* navigateur = depuis != nullptr ? Navigateur::de(depuis) : nullptr;
  if (navigateur == nullptr) navigateur = cleNavigateur.navigateur();
  if (navigateur == nullptr) co_return;
  auto page = std::make_unique<CommentCaMarcheScreen>();
  // The page is given away here: the navigator owns it from now on.
  co_await navigateur->push(std::move(page));
}
