/*
 * Shows the editor's empty home page in a maximised window and gives the window its former size
 * back when the page leaves. ouvrirMontage toggles the window only if it is not maximised yet, and
 * `maximisee` remembers that there is something to undo.
 */
#include "ouvrir_montage.h"

#include <QPointer>
#include <memory>
#include <stdexcept>

#include "compte_pieces.h"
#include "navigateur.h"
#include "orvane_capture/orvane_capture.h"

namespace {

// The editor's home until the editor exists: its page, empty.
std::unique_ptr<QWidget> accueilMontage() {
  auto page = std::make_unique<PageTitree>(QStringLiteral("Mes projets de montage"), 960);
  page->setObjectName(QStringLiteral("accueilMontage"));
  return page;
}

// The co_await keeps `capture` alive in this frame until its call has completed.
QCoro::Task<bool> demanderPlugin(bool basculer) {
  OrvaneCapture capture;
  co_return basculer ? co_await capture.toggleWindowMaximised() : co_await capture.isWindowMaximised();
}

// Asks again before toggling: if the user has already restored the window, a blind toggle would
// maximise it.
QCoro::Task<> restaurer(FenetreMontage& fenetre) {
  try {
    if (co_await fenetre.estMaximisee()) co_await fenetre.basculer();
  } catch (...) {
    // The window keeps its size: nothing the user loses.
  }
}

}  // namespace

FenetreMontage FenetreMontage::plugin() {
  return {[] { return demanderPlugin(false); }, [] { return demanderPlugin(true); }};
}

QCoro::Task<> ouvrirMontage(QWidget* contexte, QStringList, QVariantMap, FenetreMontage fenetre) {
  // The awaits below give `contexte` time to be destroyed.
  QPointer<QWidget> garde(contexte);
  bool maximisee = false;
  try {
    if (!co_await fenetre.estMaximisee()) {
      co_await fenetre.basculer();
      maximisee = true;
    }
  } catch (...) {
    // Failures of the size are ignored.
  }
  Navigateur* navigateur = garde ? Navigateur::de(garde) : nullptr;
  if (navigateur == nullptr) navigateur = cleNavigateur.navigateur();
  if (navigateur == nullptr) {
    if (maximisee) co_await restaurer(fenetre);
    throw std::runtime_error("no navigator to open the editor on");
  }
  co_await navigateur->push(accueilMontage());
  if (maximisee) co_await restaurer(fenetre);
}
