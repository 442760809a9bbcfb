/*
 * Turns the chosen mode into one global light or dark flag, then derives the palette and the
 * scroll bar style sheet from that flag. The flag is a cached result: charger, choisir and
 * systemeChange recompute it with clair(), and the last two do so before emitting aChange because
 * listeners read it. The drawing functions never look at the mode. reconstruireTout stands apart
 * and refreshes the widgets below a given one.
 */
#include "theme_orvane.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QWidget>

#include <engine/host/colour_scheme.h>

namespace {

const QString kCleTheme = QStringLiteral("orvane.theme");

// False agrees with the initial mode, sombre, until the first load. It is a plain variable without
// locking, so reads and writes belong on one thread.
bool gThemeClair = false;

// These names are the stored form: renaming one makes saved preferences unknown, and they then
// load as sombre. A new mode needs an entry here, otherwise nomMode returns an empty string, which
// also loads as sombre.
constexpr struct {
  ModeTheme mode;
  const char* nom;
} kModes[] = {{ModeTheme::sombre, "sombre"}, {ModeTheme::clair, "clair"}, {ModeTheme::systeme, "systeme"}};

void visiter(QWidget* element) {
  for (QObject* enfant : element->children()) {
    QPointer<QWidget> widget = qobject_cast<QWidget*>(enfant);
    // Children that are not widgets, such as layouts and timers, are skipped along with whatever
    // is below them.
    if (!widget) continue;
    // Reconstructible is not a QObject, so qobject_cast cannot find it and dynamic_cast is needed.
    if (auto* vue = dynamic_cast<Reconstructible*>(widget.data())) vue->reconstruire();
    if (!widget) continue;
    widget->update();
    // The children are read after the rebuild, so widgets it has just created are visited too.
    visiter(widget);
  }
}

}  // namespace

QString nomMode(ModeTheme mode) {
  for (const auto& entree : kModes) {
    if (entree.mode == mode) return QString::fromLatin1(entree.nom);
  }
  return {};
}

std::optional<ModeTheme> modeDepuisNom(const QString& nom) {
  for (const auto& entree : kModes) {
    if (nom == QLatin1String(entree.nom)) return entree.mode;
  }
  return std::nullopt;
}

bool themeClair() { return gThemeClair; }

// Holds the engine's type here, so the header needs only a forward declaration.
struct LuminositeSysteme::Schema {
  orvane::engine::ColourScheme schema;
};

LuminositeSysteme::LuminositeSysteme(QObject* parent)
    : LuminositePlateforme(parent), _schema(std::make_unique<Schema>()) {
  connect(&_schema->schema, &orvane::engine::ColourScheme::changed, this, &LuminositePlateforme::changee);
}

// Defined here because destroying the unique_ptr needs the complete Schema type.
LuminositeSysteme::~LuminositeSysteme() = default;

bool LuminositeSysteme::claire() const { return !_schema->schema.prefersDark(); }

ThemeOrvane::ThemeOrvane(Dependances dependances, QObject* parent)
    : QObject(parent),
      _preferences(std::move(dependances.preferences)),
      _luminosite(std::move(dependances.luminosite)) {
  // Ensures that _luminosite is not null, since clair() and luminosite() dereference it unchecked.
  // The constructor neither loads the stored mode nor listens to changee; both are left to the
  // caller.
  if (!_luminosite) _luminosite = std::make_unique<LuminositeSysteme>();
}

ThemeOrvane::~ThemeOrvane() = default;

ThemeOrvane& ThemeOrvane::instance() {
  // Owned by the application object, like the session; made again for a new one.
  static QPointer<ThemeOrvane> unique;
  if (!unique) {
    unique = new ThemeOrvane();
    // The application object deletes the theme, which clears the QPointer. Call instance() once
    // that object exists: without it the theme has no parent and nothing deletes it.
    unique->setParent(QCoreApplication::instance());
  }
  return *unique;
}

bool ThemeOrvane::clair() const {
  switch (_mode) {
    case ModeTheme::sombre:
      return false;
    case ModeTheme::clair:
      return true;
    case ModeTheme::systeme:
      // Asks the platform at each call, so the answer can differ from themeClair until
      // systemeChange runs.
      return _luminosite->claire();
  }
  return false;
}

// Opens a new store at each use. The injected function may return null, so both callers test the
// pointer.
std::unique_ptr<QSettings> ThemeOrvane::_ouvrir() const {
  return _preferences ? _preferences() : std::make_unique<QSettings>();
}

QCoro::Task<> ThemeOrvane::charger() {
  const auto prefs = _ouvrir();
  if (prefs && prefs->status() == QSettings::NoError) {
    // A missing key reads as an empty string, which matches no entry and so gives sombre.
    _mode = modeDepuisNom(prefs->value(kCleTheme).toString()).value_or(ModeTheme::sombre);
  }
  // Runs even when the store could not be read, so the flag still agrees with the mode that was
  // kept.
  gThemeClair = clair();
  co_return;
}

QCoro::Task<> ThemeOrvane::choisir(ModeTheme mode) {
  _mode = mode;
  // Must precede the signal: a listener that rebuilds its colours reads themeClair and would
  // otherwise get the old palette.
  gThemeClair = clair();
  emit aChange();
  if (const auto prefs = _ouvrir()) {
    prefs->setValue(kCleTheme, nomMode(mode));
    // Writes at once. The resulting status is not read, so a failed write changes nothing in
    // memory.
    prefs->sync();
  }
  co_return;
}

void ThemeOrvane::systemeChange() {
  if (_mode != ModeTheme::systeme) return;
  gThemeClair = clair();
  // Emitted even when the brightness comes out the same as before.
  emit aChange();
}

const PaletteOrvane& PaletteOrvane::sombre() {
  // Values go by position, in the order of the fields in PaletteOrvane: accent, surface, erreur,
  // texte, fond, dialogue, menu, separateur. Reordering the fields means reordering both palettes.
  static const PaletteOrvane palette{QColor::fromRgba(0xFF7C5CFF), QColor::fromRgba(0xFF16161C),
                                     QColor::fromRgba(0xFFFF453A), QColor::fromRgba(0xFFF2F2F5),
                                     QColor::fromRgba(0xFF0D0D11), QColor::fromRgba(0xFF16161C),
                                     QColor::fromRgba(0xFF1F1F27), QColor::fromRgba(0xFF2A2A34)};
  return palette;
}

const PaletteOrvane& PaletteOrvane::clair() {
  static const PaletteOrvane palette{QColor::fromRgba(0xFF6A48F0), QColor(Qt::white),
                                     QColor::fromRgba(0xFFE5342A), QColor::fromRgba(0xFF16161C),
                                     QColor::fromRgba(0xFFF4F5F8), QColor(Qt::white),
                                     QColor::fromRgba(0xFFEEF0F5), QColor::fromRgba(0xFFDADDE5)};
  return palette;
}

// The reference points at one of two static palettes, so one kept across a theme change still
// shows the old colours.
const PaletteOrvane& PaletteOrvane::courante() { return themeClair() ? clair() : sombre(); }

QPalette orvaneTheme() {
  const bool clair = themeClair();
  const PaletteOrvane& roles = PaletteOrvane::courante();
  // The base: a plain light or dark palette generated from its button and window colours.
  QPalette palette = clair ? QPalette(QColor(0xEF, 0xEF, 0xEF), QColor(0xEF, 0xEF, 0xEF))
                           : QPalette(QColor(0x35, 0x35, 0x3C), QColor(0x20, 0x20, 0x26));
  // Active and inactive windows look alike. The disabled colour keeps 38 % of the alpha, so an
  // opaque colour drops from 255 to about 97.
  const auto poser = [&palette](QPalette::ColorRole role, const QColor& couleur) {
    palette.setColor(QPalette::Active, role, couleur);
    palette.setColor(QPalette::Inactive, role, couleur);
    QColor eteinte = couleur;
    eteinte.setAlphaF(couleur.alphaF() * 0.38);
    palette.setColor(QPalette::Disabled, role, eteinte);
  };
  poser(QPalette::Window, roles.fond);
  poser(QPalette::WindowText, roles.texte);
  poser(QPalette::Base, roles.surface);
  poser(QPalette::AlternateBase, roles.menu);
  poser(QPalette::Text, roles.texte);
  poser(QPalette::Button, roles.surface);
  poser(QPalette::ButtonText, roles.texte);
  poser(QPalette::ToolTipBase, roles.menu);
  poser(QPalette::ToolTipText, roles.texte);
  poser(QPalette::Highlight, roles.accent);
  poser(QPalette::HighlightedText, Qt::white);
  poser(QPalette::Link, roles.accent);
  poser(QPalette::LinkVisited, roles.accent);
  poser(QPalette::Mid, roles.separateur);
  poser(QPalette::BrightText, roles.erreur);
  // Backgrounds do not fade when disabled.
  palette.setColor(QPalette::Disabled, QPalette::Window, roles.fond);
  // Both overrides have to follow the calls to poser, which would overwrite them with faded
  // colours. Button, AlternateBase and ToolTipBase do keep the fade.
  palette.setColor(QPalette::Disabled, QPalette::Base, roles.surface);
  return palette;
}

void reconstruireTout(QWidget* element) {
  if (element != nullptr) visiter(element);
}

// The result is a snapshot of the current palette, so it has to be built and applied again after a
// theme change.
QString feuilleBarresDefilement() {
  const PaletteOrvane& roles = PaletteOrvane::courante();
  // Style sheets take the alpha here as an integer from 0 to 255: 0.25 gives 64 and 0.45 gives
  // 115.
  const auto teinte = [](QColor couleur, double opacite) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(couleur.red())
        .arg(couleur.green())
        .arg(couleur.blue())
        .arg(qRound(opacite * 255));
  };
  return QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
             "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }"
             "QScrollBar::handle { background: %1; border-radius: 3px; margin: 2px; }"
             "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }"
             "QScrollBar::handle:vertical { min-height: 28px; }"
             "QScrollBar::handle:horizontal { min-width: 28px; }"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
      .arg(teinte(roles.texte, 0.25), teinte(roles.texte, 0.45));
}
