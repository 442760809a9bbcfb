#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class Navigateur;
class ThemeOrvane;
class SessionOrvane;

// The application's root: a page in the palette in effect, then, once the start-up has run, the
// root navigator whose first page is the home. The home is the signed-in screen (key
// "enregistreur") while someone is signed in, else the sign-in screen (key "connexion"); a change of
// key replaces the screen and drops its state.
class OrvaneApp : public QWidget {
  Q_OBJECT

 public:
  using Fabrique = std::function<std::unique_ptr<QWidget>()>;
  // Each empty factory gives an empty page.
  struct Accueils {
    Fabrique enregistreur;  // while signed in
    Fabrique connexion;     // while nobody is
  };
  // Whether someone is signed in, and how to hear of a change.
  struct SourceSession {
    std::function<bool()> connecte;
    std::function<QMetaObject::Connection(QObject* contexte, std::function<void()> changement)> ecouter;
    static SourceSession de(SessionOrvane& session);
  };

  static inline const QString kCleEnregistreur = QStringLiteral("enregistreur");
  static inline const QString kCleConnexion = QStringLiteral("connexion");

  // Follows ThemeOrvane::instance() and SessionOrvane::instance().
  explicit OrvaneApp(Accueils accueils = {}, QWidget* parent = nullptr);
  OrvaneApp(Accueils accueils, ThemeOrvane& theme, SourceSession session, QWidget* parent = nullptr);
  ~OrvaneApp() override;

  // The last step of the start-up: listens to the theme, the platform and the session, and shows
  // the navigator with the home. Does nothing the second time.
  void montrer();

  Navigateur* navigateur() const { return _navigateur; }  // null before montrer
  QWidget* accueil() const;                               // the home's current screen
  QString cleAccueil() const;                             // "" before montrer

 private:
  class Accueil;
  class Fondu;

  void _themeChange();
  void _appliquerTheme();

  Accueils _accueils;
  ThemeOrvane& _theme;
  SourceSession _session;
  Navigateur* _navigateur = nullptr;
  Accueil* _accueil = nullptr;
};
