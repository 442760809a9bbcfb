/*
 * Reads, writes and deletes one keyring entry through qtkeychain jobs. Each operation prepares a
 * job for the stored service and key, starts it, suspends until the job has finished, and turns
 * its error code into the answer of the interface. The job stays owned by the coroutine
 * throughout, so its result can still be read after the wait.
 */
#include "coffre_jeton.h"

#include <QCoro/QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

// A job reads its own state after emitting finished, so it is never deleted inside that signal.
struct SupprimerPlusTard {
  void operator()(QKeychain::Job* travail) const { travail->deleteLater(); }
};

template <typename Travail>
std::unique_ptr<Travail, SupprimerPlusTard> preparer(const QString& service, const QString& cle) {
  std::unique_ptr<Travail, SupprimerPlusTard> travail(new Travail(service));
  // With auto-deletion on, the job would free itself after finishing while the unique_ptr still
  // owns it.
  travail->setAutoDelete(false);
  travail->setInsecureFallback(false);
  travail->setKey(cle);
  return travail;
}

QCoro::Task<QKeychain::Error> executer(QKeychain::Job& travail) {
  // The wait is set up before the start, so that the signal cannot be missed.
  auto fini = qCoro(&travail, &QKeychain::Job::finished);
  travail.start();
  co_await fini;
  co_return travail.error();
}

}  // namespace

CoffreTrousseau::CoffreTrousseau(QString service, QString cle) : _service(std::move(service)), _cle(std::move(cle)) {}

QCoro::Task<CoffreJeton::Lecture> CoffreTrousseau::lire() {
  auto travail = preparer<QKeychain::ReadPasswordJob>(_service, _cle);
  const QKeychain::Error erreur = co_await executer(*travail);
  if (erreur == QKeychain::NoError) co_return Lecture{travail->textData(), true};
  // A missing entry is ordinary: no token, utilisable true. Any other error gives utilisable
  // false.
  co_return Lecture{std::nullopt, erreur == QKeychain::EntryNotFound};
}

QCoro::Task<bool> CoffreTrousseau::ecrire(QString jeton) {
  auto travail = preparer<QKeychain::WritePasswordJob>(_service, _cle);
  travail->setTextData(jeton);
  co_return co_await executer(*travail) == QKeychain::NoError;
}

QCoro::Task<bool> CoffreTrousseau::effacer() {
  auto travail = preparer<QKeychain::DeletePasswordJob>(_service, _cle);
  const QKeychain::Error erreur = co_await executer(*travail);
  co_return erreur == QKeychain::NoError || erreur == QKeychain::EntryNotFound;
}
