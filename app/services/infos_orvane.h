#pragma once

#include <QCoro/QCoroTask>
#include <QString>

// The application's version and build, read once at start-up, and the texts made from them.
class InfosOrvane {
 public:
  static inline QString version;  // "" until loaded, for example "1.1.2"
  static inline QString build;    // "" until loaded or when the platform gives none, for example "5"

  // Does nothing once the version is known; a failure leaves both texts as they are.
  static QCoro::Task<> charger();

  // "Version 1.1.2 (build 5)", or "" while no version is known.
  static QString libelleVersion();
  static QString copyright();

  // The support contacts as shown, from ContactsOrvane::instance().
  static QString whatsappAffiche();  // the chat number in its readable form
  static QString email();            // the support e-mail address
  static QString whatsapp();         // the click-to-chat address of the chat number

  struct Version {
    QString version;
    QString build;
  };
  // "1.1.2+5" with no build number gives 1.1.2 and 5; a build number that is given wins.
  static Version decouper(const QString& texteVersion, const QString& numeroBuild);
};
