#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <app/administration/admin_screen.h>
#include <app/comptes/auth_screen.h>
#include <app/apparence/controles/double_click_guard.h>
#include <app/apparence/controles/menus_champs_texte.h>
#include "demarrage.h"
#include <app/navigation/destinations.h>
#include "orvane_app.h"
#include <app/editeur/ecrans/ouvrir_montage.h>
#include <app/editeur/lecture/prechauffage_lecteurs.h>
#include <app/recorder/recorder_screen.h>
#include <engine/host/application_host.h>
#include <orvane_capture/capture_channels.h>

#define ORVANE_APP_EXPORT extern "C" __attribute__((visibility("default")))

// The application's entry: gives the screens the editor and the console they open, builds the root
// inside the engine's view and starts the start-up, which shows the first screen once the theme,
// the application information, the session and the contacts are ready: the recorder for a
// signed-in user, else the sign-in screen. Until then the root is a plain page.
ORVANE_APP_EXPORT bool OrvaneApplicationMain(orvane::engine::ApplicationHost* host) {
  if (host == nullptr || host->root_view == nullptr) return false;
  CaptureChannels::install(*host);
  DoubleClickGuard::install(*QCoreApplication::instance());
  MenusChampsTexte::install(*QCoreApplication::instance());
  prechauffage_lecteurs::lancer();
  destinationsOrvane.installer({
      .montage = [](QWidget* depuis, QStringList videos, QHash<QString, QString> metadonnees) {
        return ouvrirMontage(depuis, std::move(videos), std::move(metadonnees));
      },
      .administration = [](QWidget* depuis) { return ouvrirAdministration(depuis); },
  });
  const OrvaneApp::Accueils accueils{
      .enregistreur = [] { return std::make_unique<RecorderScreen>(); },
      .connexion = [] { return std::make_unique<AuthScreen>(); },
  };
  auto* racine = new OrvaneApp(accueils, host->root_view);
  host->root_view->layout()->addWidget(racine);
  // Runs on by itself; it catches everything it meets.
  demarrer(racine);
  return true;
}
