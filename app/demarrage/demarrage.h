#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>

class OrvaneApp;

// The steps of the application's start-up, each awaited before the next.
struct EtapesDemarrage {
  std::function<QCoro::Task<>()> theme;     // ThemeOrvane::instance().charger()
  std::function<QCoro::Task<>()> infos;     // InfosOrvane::charger()
  std::function<QCoro::Task<>()> session;   // SessionOrvane::instance().demarrer()
  std::function<QCoro::Task<>()> contacts;  // ContactsOrvane::instance().charger()

  static EtapesDemarrage application();
};

// Loads the fonts, runs the steps in order, then shows the root's first screen unless the root has
// gone. A step that throws is logged and the next one runs; nothing escapes.
QCoro::Task<> demarrer(QPointer<OrvaneApp> racine, EtapesDemarrage etapes = EtapesDemarrage::application());
