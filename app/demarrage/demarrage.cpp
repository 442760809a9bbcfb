#include "demarrage.h"

#include <QtGlobal>
#include <exception>

#include "contacts_orvane.h"
#include "icones.h"
#include "infos_orvane.h"
#include "orvane_app.h"
#include "polices.h"
#include "session_orvane.h"
#include "theme_orvane.h"

namespace {

QCoro::Task<> executer(const char* nom, const std::function<QCoro::Task<>()>& etape) {
  if (!etape) co_return;
  try {
    co_await etape();
  } catch (const std::exception& erreur) {
    qWarning("start-up: %s failed: %s", nom, erreur.what());
  } catch (...) {
    qWarning("start-up: %s failed", nom);
  }
}

}  // namespace

EtapesDemarrage EtapesDemarrage::application() {
  return {[] { return ThemeOrvane::instance().charger(); }, [] { return InfosOrvane::charger(); },
          [] { return SessionOrvane::instance().demarrer(); }, [] { return ContactsOrvane::instance().charger(); }};
}

QCoro::Task<> demarrer(QPointer<OrvaneApp> racine, EtapesDemarrage etapes) {
  if (!Polices::charger()) qWarning("start-up: the font %s is missing", qPrintable(Polices::famille()));
  if (!Icones::charger()) qWarning("start-up: the icon font cannot be loaded");
  co_await executer("theme", etapes.theme);
  co_await executer("application information", etapes.infos);
  co_await executer("session", etapes.session);
  co_await executer("contacts", etapes.contacts);
  if (racine) racine->montrer();
}
