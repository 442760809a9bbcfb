/*
 * Shows a modal "about" sheet over a window and lets the caller await its end. ouvrirAPropos puts
 * a Voile over the window; the Voile holds a Feuille, which scrolls the APropos content. Feuille
 * only measures mouse drags, and Voile turns them into a new height or a downward shift, then
 * decides on release whether to close. The coroutine and the Voile share one Fin: closing or
 * destroying the Voile ends it, and that resumes the coroutine. Link rows and ouvrirLien both go
 * through ouvrir, whose opener can be replaced.
 */
#include "a_propos.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <coroutine>
#include <memory>

#include <app/services/contacts_orvane.h>
#include <app/apparence/controles/clear_scroll_area.h>
#include <app/apparence/controles/choice_button.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/icones.h>
#include <app/services/infos_orvane.h>
#include <app/apparence/orvane_mark.h>
#include <app/apparence/polices.h>
#include "app/reglages_a_propos.h"
#include <app/navigation/reprise.h>
#include <app/apparence/theme_orvane.h>

namespace {

// Share of the window's height the sheet opens at, and the range it can be dragged in.
constexpr double kOuverture = 0.78;
// Below this share the sheet no longer shrinks: a further pull slides it down instead. In a window
// 1000 pixels high the sheet is between 450 and 940 pixels high.
constexpr double kMinimum = 0.45;
constexpr double kMaximum = 0.94;
constexpr int kLargeurMax = 560;
constexpr double kRayon = 20;

// Holds the one replaceable opener, empty until remplacerOuvreurLiens sets it. It is returned by
// reference so that the same object can be both read and swapped.
OuvreurLiens& ouvreurCourant() {
  static OuvreurLiens ouvreur;
  return ouvreur;
}

void ouvrir(const QUrl& adresse) {
  // A text without a scheme can still parse as a valid relative URL, so validity alone is not
  // enough to hand it to an opener.
  if (!adresse.isValid() || adresse.scheme().isEmpty()) return;
  try {
    const OuvreurLiens& ouvreur = ouvreurCourant();
    if (ouvreur) {
      ouvreur(adresse);
    } else {
      QDesktopServices::openUrl(adresse);
    }
  } catch (...) {
    // A failing opener shows nothing.
  }
}

// Applies the same two conditions as ouvrir, but before a row is filled: a setting that is empty
// or malformed gives no address, and its row then ignores clicks.
std::optional<QUrl> adresseReglee(const char* texte) {
  const QUrl adresse(QString::fromUtf8(texte), QUrl::StrictMode);
  if (!adresse.isValid() || adresse.scheme().isEmpty()) return std::nullopt;
  return adresse;
}

QColor sombreOuBlanc() { return themeClair() ? QColor(Qt::white) : QColor::fromRgba(0xFF16161C); }

// The end of one showing of the sheet; the waiter resumes from the event loop, never from inside
// the sheet's own destruction.
struct Fin {
  bool terminee = false;
  std::coroutine_handle<> suite;

  // May be called several times, since both Voile::fermer and the destructor of Voile do so; only
  // the first call counts. When nothing waits yet, the flag alone is enough, because await_ready
  // then skips the suspension. The handle is cleared as it is taken, so it cannot be resumed
  // twice.
  void terminer() {
    if (terminee) return;
    terminee = true;
    if (suite) reprendrePlusTard(std::exchange(suite, nullptr));
  }
};

// Shares ownership of the Fin, so the state outlives the Voile that ends it. There is room for one
// waiter: a second await_suspend on the same Fin would overwrite the first handle.
struct AttendreFin {
  std::shared_ptr<Fin> fin;
  bool await_ready() const noexcept { return fin->terminee; }
  void await_suspend(std::coroutine_handle<> suite) noexcept { fin->suite = suite; }
  void await_resume() const noexcept {}
};

// The bar at the top of the sheet that shows it can be dragged.
class Poignee : public QWidget {
 public:
  explicit Poignee(QWidget* parent) : QWidget(parent) {
    setFixedHeight(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(PanelColours::current().hintText, 0.55));
    painter.drawRoundedRect(QRectF((width() - 40) / 2.0, 0, 40, 4), 2, 2);
  }
};

// The product mark on a rounded tile tinted with the accent.
class TuileMarque : public QWidget {
 public:
  explicit TuileMarque(QWidget* parent) : QWidget(parent) {
    setFixedSize(76, 76);
    auto* centre = new QVBoxLayout(this);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(new OrvaneMark(46, this), 0, Qt::AlignCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(PanelColours::current().accent, 0.14));
    painter.drawRoundedRect(QRectF(rect()), 22, 22);
  }
};

// One segment of the theme choice: its icon and label, filled with the accent when selected.
class SegmentTheme : public ChoiceButton {
 public:
  // The mode travels as the integer value of the base button, and mode() casts it back, so the
  // enum needs no field of its own.
  SegmentTheme(ModeTheme mode, const QString& libelle, char32_t icone, bool choisi, QWidget* parent)
      : ChoiceButton(static_cast<int>(mode), choisi, parent), _icone(icone) {
    setText(libelle);
    setAccessibleName(libelle);
    setFont(Polices::texte(13, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

  ModeTheme mode() const { return static_cast<ModeTheme>(value().toInt()); }
  QSize sizeHint() const override {
    // The 52 is the 17 pixel icon, the 7 pixel gap and 28 pixels of side margin; the first two
    // must match those in paintEvent.
    return {static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 52, 36};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const PanelColours couleurs = PanelColours::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The same selection() value sets the opacity of the fill and the blend of the ink towards
    // white, so the label stays in step with its background.
    painter.setBrush(withOpacity(couleurs.accent, selection()));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    const QColor encre = blend(couleurs.labelText, Qt::white, selection());
    const QFontMetricsF mesures(font());
    const double texte = mesures.horizontalAdvance(text());
    // Centres icon, gap and label as one block. With a width of 140 and a label of 60 the block
    // takes 84, so the icon starts at 28 and the label at 52.
    const double x = (width() - (17 + 7 + texte)) / 2;
    painter.setPen(encre);
    painter.setFont(Icones::police(17));
    painter.drawText(QRectF(x, 0, 17, height()), Qt::AlignCenter, Icones::texte(_icone));
    painter.setFont(font());
    painter.drawText(QRectF(x + 24, 0, texte + 2, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text());
    if (hasFocus()) {
      painter.setPen(QPen(couleurs.accent, 1.5));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }
  }

 private:
  char32_t _icone;
};

// "Système", "Clair", "Sombre": the segment of the current mode is selected; a click chooses it.
class ChoixTheme : public QWidget {
 public:
  ChoixTheme(ThemeOrvane& theme, QWidget* parent) : QWidget(parent), _theme(theme) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* ligne = new QHBoxLayout(this);
    ligne->setContentsMargins(3, 3, 3, 3);
    ligne->setSpacing(2);
    const struct {
      ModeTheme mode;
      const char* libelle;
      const char16_t* icone;
      const char* nom;
    } segments[] = {{ModeTheme::systeme, "Système", u"brightness_auto", "themeSysteme"},
                    {ModeTheme::clair, "Clair", u"light_mode", "themeClair"},
                    {ModeTheme::sombre, "Sombre", u"dark_mode", "themeSombre"}};
    for (const auto& entree : segments) {
      auto* segment = new SegmentTheme(entree.mode, QString::fromUtf8(entree.libelle), Icones::code(entree.icone),
                                       entree.mode == theme.mode(), this);
      segment->setObjectName(QLatin1String(entree.nom));
      // This handler only asks the theme to change. The selected segment is updated by suivre once
      // the theme emits aChange, so a change made elsewhere is followed in the same way.
      connect(segment, &QAbstractButton::clicked, this, [this, segment] {
        QCoro::connect(_theme.choisir(segment->mode()), this, [] {});
      });
      ligne->addWidget(segment);
      _segments.push_back(segment);
    }
    connect(&theme, &ThemeOrvane::aChange, this, &ChoixTheme::suivre);
  }

  // Compares each segment with the theme's mode instead of tracking the previous choice, so it
  // gives the right selection whatever was shown before.
  void suivre() {
    for (SegmentTheme* segment : _segments) segment->setSelected(segment->mode() == _theme.mode());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const PanelColours couleurs = PanelColours::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(couleurs.lines, 1));
    painter.setBrush(couleurs.pageBackground);
    // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }

 private:
  ThemeOrvane& _theme;
  std::vector<SegmentTheme*> _segments;
};

// A link row: icon, title, subtitle and an open-in-new mark; a click opens its address.
class Action : public QAbstractButton {
 public:
  Action(const char* nom, char32_t icone, QString titre, bool surligne, QWidget* parent)
      : QAbstractButton(parent), _icone(icone), _surligne(surligne) {
    setObjectName(QLatin1String(nom));
    setText(std::move(titre));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint the row when the pointer enters or leaves; the hover tint in paintEvent
    // depends on it.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
      if (_adresse) ouvrir(*_adresse);
    });
  }

  // The address is stored before the early return, because it can change while the subtitle stays
  // the same. Only the subtitle is painted, so only its change needs a repaint.
  void montrer(const QString& sousTitre, std::optional<QUrl> adresse) {
    _adresse = std::move(adresse);
    if (sousTitre == _sousTitre) return;
    _sousTitre = sousTitre;
    setAccessibleDescription(sousTitre);
    update();
  }

  QSize sizeHint() const override { return {320, 62}; }
  QSize minimumSizeHint() const override { return {160, 62}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const PanelColours couleurs = PanelColours::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cadre = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fond = _surligne ? withOpacity(couleurs.accent, 0.10) : QColor(Qt::transparent);
    if (underMouse()) fond = blend(fond, withOpacity(couleurs.lines, 0.9), 0.45);
    painter.setPen(hasFocus() ? QPen(couleurs.accent, 1.5) : QPen(Qt::NoPen));
    painter.setBrush(fond);
    painter.drawRoundedRect(cadre, 12, 12);

    painter.setPen(_surligne ? couleurs.accent : couleurs.labelText);
    painter.setFont(Icones::police(22));
    painter.drawText(QRectF(14, 0, 24, height()), Qt::AlignCenter, Icones::texte(_icone));
    painter.setPen(couleurs.hintText);
    painter.setFont(Icones::police(17));
    painter.drawText(QRectF(width() - 36, 0, 20, height()), Qt::AlignCenter, Icones::texte(Icones::code(u"open_in_new")));

    const double gauche = 52;
    // The text starts after the icon and leaves 44 pixels on the right for the open-in-new mark.
    // In a row 320 wide it gets 224 and ends at 276, 8 pixels before the mark. Rows narrower than
    // 96 get zero rather than a negative width.
    const double largeur = std::max(0.0, width() - gauche - 44.0);
    const QFont titre = Polices::texte(14, QFont::DemiBold);
    const QFont sous = Polices::texte(12);
    painter.setPen(couleurs.mainText);
    painter.setFont(titre);
    painter.drawText(QRectF(gauche, 11, largeur, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(titre).elidedText(text(), Qt::ElideRight, largeur));
    painter.setPen(couleurs.hintText);
    painter.setFont(sous);
    painter.drawText(QRectF(gauche, 32, largeur, 18), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(sous).elidedText(_sousTitre, Qt::ElideRight, largeur));
  }

 private:
  char32_t _icone;
  bool _surligne;
  QString _sousTitre;
  std::optional<QUrl> _adresse;
};

// The colour is handed on as a function that reads the current palette, not as a fixed value taken
// when the text is created.
ThemedText* texte(const QString& contenu, const QFont& police, ThemedText::Colour couleur, QWidget* parent) {
  auto* vue = new ThemedText(contenu, police, std::move(couleur), parent);
  vue->setAlignment(Qt::AlignCenter);
  return vue;
}

// The sheet's content: mark, name, version, description, theme choice and links. Follows the
// contacts store: the chat and mail rows change in place when it notifies.
class APropos : public QWidget, public Reconstructible {
 public:
  // Builds each widget once, in display order. _version, _whatsapp and _support must all be set
  // before the closing call to reconstruire, which uses them without a null check.
  APropos(ThemeOrvane& theme, ContactsOrvane& contacts, QWidget* parent) : QWidget(parent), _contacts(contacts) {
    setObjectName(QStringLiteral("contenuAPropos"));
    auto* liste = new QVBoxLayout(this);
    liste->setContentsMargins(20, 0, 20, 26);
    liste->setSpacing(0);

    liste->addWidget(new Poignee(this));
    liste->addSpacing(10);
    liste->addWidget(new TuileMarque(this), 0, Qt::AlignHCenter);
    liste->addSpacing(14);
    liste->addWidget(texte(QStringLiteral("Orvane"), Polices::texte(28, QFont::Black),
                           [] { return PanelColours::current().mainText; }, this));
    liste->addSpacing(4);
    liste->addWidget(texte(QStringLiteral("Enregistrement d'écran et montage vidéo"), Polices::texte(13),
                           [] { return PanelColours::current().labelText; }, this));
    _version = new QLabel(this);
    _version->setObjectName(QStringLiteral("versionAPropos"));
    _version->setAlignment(Qt::AlignCenter);
    _version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _version->setFont(Polices::texte(12));
    _version->setContentsMargins(0, 6, 0, 0);
    liste->addWidget(_version);
    liste->addSpacing(16);
    auto* description = texte(
        QStringLiteral("Orvane filme votre écran et vous rend une vidéo déjà prête : recadrage qui suit la souris, "
                       "effets de clic, musique, coupe des reprises. Son éditeur intégré permet de couper, "
                       "d'assembler, d'ajouter des pistes vidéo et audio, des images et des textes, et de changer "
                       "la vitesse."),
        Polices::texte(13.5), [] { return PanelColours::current().labelText; }, this);
    description->setObjectName(QStringLiteral("descriptionAPropos"));
    description->setWrapped(1.5);
    liste->addWidget(description);
    liste->addSpacing(24);

    auto* apparence = new ThemedText(QStringLiteral("APPARENCE"), Polices::texte(10.5, QFont::Bold, 0.9),
                                     [] { return PanelColours::current().hintText; }, this);
    liste->addWidget(apparence);
    liste->addSpacing(10);
    liste->addWidget(new ChoixTheme(theme, this));
    liste->addSpacing(22);

    // Adds a row and the gap below it, and returns the row so that the caller can fill it. The
    // fixed links are filled at once; the two contact rows stay blank until reconstruire.
    const auto ligne = [&](const char* nom, const char16_t* icone, const char* titre, bool surligne) {
      auto* action = new Action(nom, Icones::code(icone), QString::fromUtf8(titre), surligne, this);
      liste->addWidget(action);
      liste->addSpacing(4);
      return action;
    };
    ligne("lienSite", u"public", "Site d'Orvane", true)
        ->montrer(QString::fromUtf8(ORVANE_SITE_SOUS_TITRE), adresseReglee(ORVANE_SITE_ADRESSE));
    ligne("lienHistoire", u"history", "Notre histoire", false)
        ->montrer(QString::fromUtf8(ORVANE_HISTOIRE_SOUS_TITRE), adresseReglee(ORVANE_HISTOIRE_ADRESSE));
    ligne("lienBoutique", u"storefront", "Boutique", false)
        ->montrer(QString::fromUtf8(ORVANE_BOUTIQUE_SOUS_TITRE), adresseReglee(ORVANE_BOUTIQUE_ADRESSE));
    _whatsapp = ligne("lienWhatsapp", u"chat", "Nous écrire sur WhatsApp", false);
    _support = ligne("lienSupport", u"mail", "Écrire au support", false);
    liste->addSpacing(18);
    auto* copyright = texte(InfosOrvane::copyright(), Polices::texte(11.5), [] { return PanelColours::current().hintText; },
                            this);
    copyright->setObjectName(QStringLiteral("copyrightAPropos"));
    copyright->setVisible(!copyright->text().isEmpty());
    liste->addWidget(copyright);
    liste->addStretch(1);

    // Using this widget as the context drops the connection when it is destroyed; the contacts
    // store can outlive the sheet.
    connect(&contacts, &ContactsOrvane::aChange, this, [this] { reconstruire(); });
    reconstruire();
  }

  // Rewrites texts, colours and addresses on the existing widgets and creates none, so it can run
  // any number of times without losing focus or scroll position.
  void reconstruire() override {
    const QString version = InfosOrvane::libelleVersion();
    _version->setText(version);
    _version->setVisible(!version.isEmpty());
    QPalette palette = _version->palette();
    // A selectable label paints with the text role.
    palette.setColor(QPalette::WindowText, PanelColours::current().hintText);
    palette.setColor(QPalette::Text, PanelColours::current().hintText);
    _version->setPalette(palette);

    const QString chiffres = _contacts.whatsapp();
    // Without the test for an empty number, the bare prefix would still be a valid address and the
    // row would open it.
    _whatsapp->montrer(_contacts.whatsappLisible(),
                       chiffres.isEmpty() ? std::nullopt
                                          : std::optional<QUrl>(QUrl(QStringLiteral("https://wa.me/") + chiffres,
                                                                     QUrl::StrictMode)));
    // lienMessagerie returns nothing for an address it rejects; the row then still shows the text
    // but a click does nothing.
    _support->montrer(_contacts.email(), lienMessagerie(_contacts.email()));
  }

 private:
  ContactsOrvane& _contacts;
  QLabel* _version;
  Action* _whatsapp;
  Action* _support;
};

// Declared ahead because Feuille keeps a reference to it. The Feuille methods that call it are
// defined further down, once Voile is complete.
class Voile;

// The sheet itself: rounded top corners, white or near-black by the palette in effect; a drag on
// it moves its top edge.
class Feuille : public QWidget {
 public:
  Feuille(Voile& voile, ThemeOrvane& theme, ContactsOrvane& contacts);

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath forme;
    const QRectF cadre(rect());
    forme.moveTo(cadre.bottomLeft());
    forme.lineTo(cadre.left(), cadre.top() + kRayon);
    forme.arcTo(QRectF(cadre.left(), cadre.top(), 2 * kRayon, 2 * kRayon), 180, -90);
    forme.lineTo(cadre.right() - kRayon, cadre.top());
    forme.arcTo(QRectF(cadre.right() - 2 * kRayon, cadre.top(), 2 * kRayon, 2 * kRayon), 90, -90);
    forme.lineTo(cadre.bottomRight());
    forme.closeSubpath();
    // The corners outside the path stay unpainted, so the dimmed window shows through them.
    painter.fillPath(forme, sombreOuBlanc());
  }
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Voile& _voile;
  // Global y of the left press that began the drag; empty when no drag is under way, which is what
  // the move and release handlers test.
  std::optional<double> _depart;
};

// The modal layer over the whole window: dims it, holds the sheet at its bottom, closes on a click
// outside the sheet, on Escape, or when the sheet is dragged well below its lowest height.
class Voile : public QWidget {
 public:
  // The focused widget is recorded in the initialiser list, before setFocus below takes the focus
  // away, so that fermer can give it back.
  Voile(QWidget* hote, ThemeOrvane& theme, ContactsOrvane& contacts, std::shared_ptr<Fin> fin)
      : QWidget(hote), _hote(hote), _fin(std::move(fin)), _avant(hote->focusWidget()) {
    setObjectName(QStringLiteral("aPropos"));
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    setPalette(orvaneTheme());
    _feuille = new Feuille(*this, theme, contacts);
    connect(&theme, &ThemeOrvane::aChange, this, [this] {
      setPalette(orvaneTheme());
      reconstruireTout(this);
      update();
    });
    // The layer belongs to no layout, so it watches the window's resize events to keep covering
    // it.
    hote->installEventFilter(this);
    setGeometry(hote->rect());

    _montee.setDuration(220);
    _montee.setEasingCurve(QEasingCurve::OutCubic);
    // Animates a share of the sheet's height rather than pixels, from fully lowered to in place,
    // so a resize during the rise can recompute the offset.
    _montee.setStartValue(1.0);
    _montee.setEndValue(0.0);
    connect(&_montee, &QVariantAnimation::valueChanged, this, [this](const QVariant& valeur) {
      _descente = valeur.toDouble() * hauteur();
      placer();
      update();
    });
    // Places the sheet entirely below the window before show(), so it does not appear at its final
    // place for a frame before rising.
    _descente = hauteur();
    placer();
    raise();
    show();
    setFocus(Qt::PopupFocusReason);
    _montee.start();
  }

  // Covers the case where the window is destroyed without a call to fermer: otherwise the
  // coroutine would stay suspended. After fermer this call does nothing.
  ~Voile() override { _fin->terminer(); }

  // The flag matters because the object lives on until the event loop deletes it, and another
  // closing event may arrive before that. Deletion is deferred since this runs inside event
  // handlers of the layer or of its sheet. Focus goes back after hide(), so that hiding does not
  // move it again.
  void fermer() {
    if (_fermee) return;
    _fermee = true;
    _montee.stop();
    hide();
    if (_avant) _avant->setFocus(Qt::PopupFocusReason);
    _fin->terminer();
    deleteLater();
  }

  // The sheet's height at the fraction, in pixels.
  double hauteur() const { return std::round(_fraction * height()); }

  // _descente shifts the sheet without resizing it; what passes the bottom edge is clipped. In a
  // window 800 by 1000 at 0.78 the sheet is 560 by 780 at x 120, y 220; a _descente of 100 moves
  // it to y 320.
  void placer() {
    const int largeur = std::min(kLargeurMax, width());
    const int haut = static_cast<int>(hauteur());
    _feuille->setGeometry((width() - largeur) / 2, height() - haut + static_cast<int>(std::round(_descente)), largeur,
                          haut);
  }

  // Stops the opening rise, whose next step would overwrite _descente. The starting values are
  // saved because glisser receives the total distance since the press, not the distance since the
  // last move.
  void debutGlisser() {
    _montee.stop();
    _fractionDepart = _fraction;
    _descenteDepart = _descente;
  }

  // `decalage` pixels downwards since the press.
  void glisser(double decalage) {
    if (height() <= 0) return;
    // The visible height wanted. In a window 1000 high with the sheet at 780, a pull of 100 down
    // gives 680, a fraction of 0.68. A pull of 400 gives 380, under the minimum of 450, so the
    // fraction stays at 0.45 and _descente becomes 70. A pull of 300 up gives 1080, capped at 940.
    const double voulue = _fractionDepart * height() - _descenteDepart - decalage;
    const double minimum = kMinimum * height();
    if (voulue >= minimum) {
      _fraction = std::min(voulue, kMaximum * height()) / height();
      _descente = 0;
    } else {
      _fraction = kMinimum;
      _descente = minimum - voulue;
    }
    placer();
  }

  // In a window 1000 high the limit is 150 pixels below the lowest height, so less than 300 pixels
  // of the sheet remain visible. A smaller pull returns the sheet to the height that the drag left
  // in _fraction.
  void lacher() {
    // Pulled down by more than a third of its lowest height: it goes.
    if (_descente > kMinimum * height() / 3) {
      fermer();
      return;
    }
    _descente = 0;
    placer();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The dimming follows the visible share of the sheet: lowered by 390 of its 780 pixels, it
    // halves the opacity from 120 to 60. The test on the height avoids a division by zero in an
    // empty window.
    const double montre = hauteur() > 0 ? 1.0 - std::clamp(_descente / hauteur(), 0.0, 1.0) : 1.0;
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::round(120 * montre))));
  }

  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    // Presses that the sheet does not handle, such as those of other buttons, also arrive here, so
    // the position has to be checked before closing.
    if (!_feuille->geometry().contains(event->position().toPoint())) fermer();
  }

  // Takes the wheel events that the scroll area leaves, for example at the end of its content, so
  // that the page below does not scroll.
  void wheelEvent(QWheelEvent* event) override { event->accept(); }

  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      fermer();
      return;
    }
    // Nothing below the sheet takes keys while it is shown.
    event->accept();
  }

  // Tab moves among the sheet's own controls only.
  bool focusNextPrevChild(bool suivant) override {
    QList<QWidget*> cibles;
    for (QWidget* enfant : findChildren<QWidget*>()) {
      if ((enfant->focusPolicy() & Qt::TabFocus) && enfant->isVisibleTo(this) && enfant->isEnabled()) {
        cibles.append(enfant);
      }
    }
    if (cibles.isEmpty()) return true;
    // In the order of the focus chain.
    QList<QWidget*> chaine;
    // findChildren lists widgets in tree order, so the candidates are sorted by walking the focus
    // chain. The chain is circular and spans the window; the walk ends when it comes back to this
    // layer.
    for (QWidget* w = nextInFocusChain(); w != nullptr && w != this; w = w->nextInFocusChain()) {
      if (cibles.contains(w)) chaine.append(w);
    }
    if (chaine.isEmpty()) chaine = cibles;
    const int ici = static_cast<int>(chaine.indexOf(window()->focusWidget()));
    const int n = static_cast<int>(chaine.size());
    // Adding n - 1 steps back without a negative remainder. With 5 targets, Tab from index 4 gives
    // 5 % 5 = 0 and Shift+Tab from 0 gives 4. When the focus is on none of them, as just after
    // opening, it goes to the first or the last.
    const int prochain = ici < 0 ? (suivant ? 0 : n - 1) : (ici + (suivant ? 1 : n - 1)) % n;
    chaine[prochain]->setFocus(suivant ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }

  // Only observes: the event still reaches the window. During the rise the pixel offset is
  // recomputed from the animated share, since the sheet's height has changed with the window's.
  bool eventFilter(QObject* objet, QEvent* event) override {
    if (objet == _hote && event->type() == QEvent::Resize) {
      setGeometry(_hote->rect());
      if (_montee.state() == QAbstractAnimation::Running) _descente = _montee.currentValue().toDouble() * hauteur();
      placer();
    }
    return QWidget::eventFilter(objet, event);
  }

 private:
  QPointer<QWidget> _hote;
  std::shared_ptr<Fin> _fin;
  // Null once that widget is destroyed; fermer then leaves the focus alone.
  QPointer<QWidget> _avant;
  Feuille* _feuille = nullptr;
  QVariantAnimation _montee;
  // Height of the sheet as a share of the layer's height, so it keeps its proportion when the
  // window is resized.
  double _fraction = kOuverture;
  // Pixels by which the sheet sits below its resting place; zero when it is fully shown.
  double _descente = 0;
  double _fractionDepart = kOuverture;
  double _descenteDepart = 0;
  bool _fermee = false;
};

Feuille::Feuille(Voile& voile, ThemeOrvane& theme, ContactsOrvane& contacts) : QWidget(&voile), _voile(voile) {
  setObjectName(QStringLiteral("feuilleAPropos"));
  auto* colonne = new QVBoxLayout(this);
  // The scroll bar starts below the rounded corners.
  colonne->setContentsMargins(0, 10, 0, 0);
  QScrollArea* zone = makeClearScrollArea(this);
  // Keeps the scroll area itself out of the targets collected by focusNextPrevChild.
  zone->setFocusPolicy(Qt::NoFocus);
  // The sheet paints the background, under the rounded corners too.
  setClearContent(zone, new APropos(theme, contacts, zone));
  colonne->addWidget(zone);
}

void Feuille::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  event->accept();
  // Global coordinates, because the sheet moves under the pointer during the drag: a local y would
  // shift with it and falsify the distance.
  _depart = event->globalPosition().y();
  _voile.debutGlisser();
}

void Feuille::mouseMoveEvent(QMouseEvent* event) {
  if (!_depart) return QWidget::mouseMoveEvent(event);
  _voile.glisser(event->globalPosition().y() - *_depart);
}

void Feuille::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing another button during a drag does not end it; only the left button does.
  if (!_depart || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  _depart.reset();
  _voile.lacher();
}

}  // namespace

// Returns the previous opener so that the caller can put it back later. Passing an empty one
// restores the system's.
OuvreurLiens remplacerOuvreurLiens(OuvreurLiens ouvreur) { return std::exchange(ouvreurCourant(), std::move(ouvreur)); }

// Never suspends: the opener has already been called when the task completes. Blank text is
// ignored here, and text without a scheme is ignored by ouvrir.
QCoro::Task<> ouvrirLien(QString adresse) {
  const QString propre = adresse.trimmed();
  if (!propre.isEmpty()) ouvrir(QUrl(propre, QUrl::StrictMode));
  co_return;
}

// Returns a link only for an address that passes ContactsOrvane's check once trimmed, so callers
// can pass raw text, including an empty one.
std::optional<QUrl> lienMessagerie(const QString& adresse) {
  const QString propre = adresse.trimmed();
  if (!ContactsOrvane::adresseValable(propre)) return std::nullopt;
  QUrl lien;
  lien.setScheme(QStringLiteral("mailto"));
  // Decoded: a "?", "#" or "%" in the address stays part of the address, encoded.
  lien.setPath(propre, QUrl::DecodedMode);
  if (!lien.isValid()) return std::nullopt;
  return lien;
}

QCoro::Task<> ouvrirAPropos(QWidget* contexte) {
  if (contexte == nullptr) co_return;
  // Shared because either side may go first: the layer can be destroyed while the coroutine waits,
  // and the coroutine resumes later from the event loop.
  auto fin = std::make_shared<Fin>();
  // Owned by the window, which may close it by going away.
  new Voile(contexte->window(), ThemeOrvane::instance(), ContactsOrvane::instance(), fin);
  // Named: g++ 12 destroys a brace-initialised temporary awaiter twice.
  AttendreFin attente{fin};
  // Nothing after this point may use contexte, which can have been destroyed together with its
  // window during the wait.
  co_await attente;
}
