#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPalette>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QSettings;
class QWidget;

// The theme modes, in this order; each is stored by its name.
enum class ModeTheme { sombre, clair, systeme };

QString nomMode(ModeTheme mode);
// The mode whose name equals the text exactly; none otherwise.
std::optional<ModeTheme> modeDepuisNom(const QString& nom);

// True while the light palette is in effect. Only ThemeOrvane writes it.
bool themeClair();

// The platform's brightness, behind an interface so that tests can flip it.
class LuminositePlateforme : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool claire() const = 0;

 signals:
  void changee();
};

// The desktop's colour scheme as the engine reads it (desktop portal, else palette lightness).
class LuminositeSysteme : public LuminositePlateforme {
  Q_OBJECT
 public:
  explicit LuminositeSysteme(QObject* parent = nullptr);
  ~LuminositeSysteme() override;
  bool claire() const override;

 private:
  struct Schema;
  std::unique_ptr<Schema> _schema;
};

// Holds the theme mode and sets themeClair from it. Notifies `aChange` after a choice, and after a
// change of the platform's brightness in `systeme` mode.
class ThemeOrvane : public QObject {
  Q_OBJECT

 public:
  struct Dependances {
    std::function<std::unique_ptr<QSettings>()> preferences;  // the user's preferences when empty
    std::unique_ptr<LuminositePlateforme> luminosite;         // the desktop's when empty
  };

  explicit ThemeOrvane(Dependances dependances = {}, QObject* parent = nullptr);
  ~ThemeOrvane() override;

  // The application's theme, made at first use.
  static ThemeOrvane& instance();

  ModeTheme mode() const { return _mode; }
  // Whether the light palette applies to the current mode.
  bool clair() const;
  LuminositePlateforme& luminosite() const { return *_luminosite; }

  // Reads "orvane.theme": a missing or unknown name gives `sombre`, an unreadable store leaves the
  // mode. Never notifies.
  QCoro::Task<> charger();
  // Sets the mode, notifies, then stores its name; a failed store keeps the mode for this run.
  QCoro::Task<> choisir(ModeTheme mode);
  // The platform's brightness changed: only in `systeme` mode, sets themeClair and notifies.
  void systemeChange();

 signals:
  void aChange();

 private:
  std::unique_ptr<QSettings> _ouvrir() const;

  std::function<std::unique_ptr<QSettings>()> _preferences;
  std::unique_ptr<LuminositePlateforme> _luminosite;
  ModeTheme _mode = ModeTheme::sombre;
};

// The colour roles of the application's theme, for one palette.
struct PaletteOrvane {
  QColor accent;
  QColor surface;
  QColor erreur;
  QColor texte;       // text on surface, body and display text, app-bar foreground
  QColor fond;        // page and app-bar background
  QColor dialogue;    // dialog background
  QColor menu;        // pop-up menu background
  QColor separateur;  // dividers

  static const PaletteOrvane& sombre();
  static const PaletteOrvane& clair();
  // The one of themeClair.
  static const PaletteOrvane& courante();
};

// The application's palette for themeClair, over a standard light or dark base.
QPalette orvaneTheme();
// Slim scroll bars in the colours of themeClair: the toolkit's own draw them in light grey
// whatever the palette. The application's style sheet, so that every window has them.
QString feuilleBarresDefilement();

// A view whose look depends on more than its palette: reconstruireTout asks it to rebuild.
class Reconstructible {
 public:
  virtual ~Reconstructible() = default;
  virtual void reconstruire() = 0;
};

// Visits every widget below the given one depth first, each before its own children: rebuilds it
// when it is Reconstructible, then repaints it. The given widget itself is not visited.
void reconstruireTout(QWidget* element);
