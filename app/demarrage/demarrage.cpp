/*
 * Brings the application up one step at a time, so that a failed step costs only its own result,
 * and ends by showing the root if it still exists.
 */
#include "demarrage.h"

#include <QtGlobal>
#include <exception>

#include <app/services/contacts_orvane.h>
#include <app/apparence/icones.h>
#include <app/services/infos_orvane.h>
#include "orvane_app.h"
#include <app/apparence/polices.h>
#include <app/services/session_orvane.h>
#include <app/apparence/theme_orvane.h>

namespace {

// etape refers into demarrer's own parameter, which lives in that coroutine's frame until the step
// has finished.
QCoro::Task<> executer(const char* nom, const std::function<QCoro::Task<>()>& etape) {
  // An empty step is skipped: calling it would throw std::bad_function_call and log a failure.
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

// Both parameters are taken by value because the caller may return at the first suspension.
QCoro::Task<> demarrer(QPointer<OrvaneApp> racine, EtapesDemarrage etapes) {
  if (!Polices::charger()) qWarning("start-up: the font %s is missing", qPrintable(Polices::famille()));
  if (!Icones::charger()) qWarning("start-up: the icon font cannot be loaded");
  co_await executer("theme", etapes.theme);
  co_await executer("application information", etapes.infos);
  co_await executer("session", etapes.session);
  co_await executer("contacts", etapes.contacts);
  if (racine) racine->montrer();
}
