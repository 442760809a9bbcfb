#include "fenetre_montage.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <orvane_capture/orvane_capture.h>

namespace {

// One awaited call per statement: g++ 12 miscompiles an await inside a conditional expression.
QCoro::Task<bool> demanderPlugin(bool basculer) {
  OrvaneCapture capture;
  bool reponse = false;
  if (basculer) {
    reponse = co_await capture.toggleWindowMaximised();
  } else {
    reponse = co_await capture.isWindowMaximised();
  }
  co_return reponse;
}

}  // namespace

FenetreMontage FenetreMontage::plugin() {
  return {[] { return demanderPlugin(false); }, [] { return demanderPlugin(true); }};
}

QCoro::Task<bool> agrandirFenetre(FenetreMontage fenetre) {
  try {
    const bool deja = co_await fenetre.estMaximisee();
    if (deja) co_return false;
    const bool agrandie = co_await fenetre.basculer();
    if (!agrandie) co_return false;
    // On X11 the state changes once the window manager answered: the editor is laid out at the
    // maximised size when it comes within the wait.
    QElapsedTimer ecoule;
    ecoule.start();
    while (ecoule.elapsed() < fenetre.attente.count()) {
      const bool maintenant = co_await fenetre.estMaximisee();
      if (maintenant) break;
      QTimer minuterie;
      minuterie.setSingleShot(true);
      minuterie.start(std::chrono::milliseconds(40));
      co_await minuterie;
    }
    co_return true;
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<> restaurerFenetre(FenetreMontage fenetre, bool agrandie) {
  if (!agrandie) co_return;
  try {
    const bool maximisee = co_await fenetre.estMaximisee();
    if (maximisee) co_await fenetre.basculer();
  } catch (...) {
    // The window keeps its size: nothing the user loses.
  }
}
