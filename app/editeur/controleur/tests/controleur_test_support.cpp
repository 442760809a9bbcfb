/*
 * Stands in for the disk and the effect renderer, so that controller tests run without real
 * storage or video processing. Saves and renders are coroutines that finish only while the Qt
 * event loop turns, which is what laisserTourner provides. Tests steer them through fields of
 * DisqueFactice and RenduFactice, then read back what was recorded there.
 */
#include "controleur_test_support.h"

#include <app/editeur/ffmpeg/erreur_montage.h>

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QThread>

#include <stdexcept>

namespace {

QCoro::Task<void> ecrire(DisqueFactice* disque, QByteArray texte) {
  if (disque->attente.count() > 0) co_await QCoro::sleepFor(disque->attente);
  // Read after the wait, so a test can set `echouer` while a write is pending; a failed write adds
  // nothing to `ecrits`.
  if (disque->echouer) throw std::runtime_error("disque plein");
  disque->ecrits.append(std::move(texte));
}

// A clip of the whole of its file "/medias/<id>".
Element clip(const QString& id, TypeElement type, double debut, double duree, bool avecSon) {
  return FabriqueClip(id, type)
      .de(QStringLiteral("/medias/") + id, {.duree = duree, .son = avecSon})
      .nomme(id)
      .sur(debut, duree);
}

QCoro::Task<QString> rendreFactice(std::shared_ptr<RenduFactice> rendu, bool clics, QString metadonnees,
                                   QString video, std::function<void(double)> progression, bool suivreSouris) {
  // Noted before the first suspension, so a request is recorded even if its render is held or
  // later fails.
  rendu->demandes.push_back({clics, std::move(metadonnees), std::move(video), suivreSouris});
  progression(0.5);
  co_await QCoro::sleepFor(std::chrono::milliseconds(10));
  while (rendu->retenu) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
  // Runs once the hold is lifted but before `echec` is read, so `pendant` can still decide the
  // outcome.
  if (rendu->pendant) rendu->pendant();
  if (rendu->echec) throw ErreurMontage(*rendu->echec);
  co_return RenduFactice::kChemin;
}

}  // namespace

ControleurMontage::Enregistreur DisqueFactice::enregistreur() {
  // The JSON is taken at the call, so edits made during a slow write don't alter it. The raw
  // `this` means the disk must outlive the saver and its pending writes.
  return [this](Projet& projet) { return ecrire(this, projet.texteJson()); };
}

Element clipVideo(const QString& id, double duree, bool avecSon) {
  return clip(id, TypeElement::video, 0, duree, avecSon);
}

Element clipImage(const QString& id, double duree) { return clip(id, TypeElement::image, 0, duree, false); }

Element clipSon(const QString& id, double debut, double duree) { return clip(id, TypeElement::audio, debut, duree, true); }

std::unique_ptr<ControleurMontage> controleurSur(DisqueFactice& disque, Projet projet,
                                                 std::chrono::milliseconds delai) {
  auto controleur = std::make_unique<ControleurMontage>(std::move(projet), disque.enregistreur());
  controleur->fixerDelaiSauvegarde(delai);
  return controleur;
}

void laisserTourner(std::chrono::milliseconds duree) {
  QDeadlineTimer limite(duree);
  while (!limite.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents returns once nothing is pending, so this pause keeps the loop from spinning
    // until the deadline.
    QThread::msleep(1);
  }
}

int etapesAnnulables(ControleurMontage& controleur) {
  int n = 0;
  while (controleur.historique().peutAnnuler()) {
    // Leaves the project at its oldest state, so a second count straight away gives 0.
    controleur.annuler();
    ++n;
  }
  return n;
}

void rendreAvec(ControleurMontage& controleur, std::shared_ptr<RenduFactice> rendu) {
  ControleurMontage::Sources sources = ControleurMontage::Sources::parDefaut();
  // The lambda shares ownership of `rendu`, so the test can keep its own pointer and change the
  // script between renders.
  sources.preparerEffets = [rendu](bool clics, QString metadonnees, QString video, std::function<void(double)> p,
                                   bool suivre) {
    return rendreFactice(rendu, clics, std::move(metadonnees), std::move(video), std::move(p), suivre);
  };
  controleur.fixerSources(std::move(sources));
}
