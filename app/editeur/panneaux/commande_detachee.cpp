/*
 * Keeps the task in its own coroutine frame and turns whatever it throws into one warning line.
 */
#include "commande_detachee.h"

#include <QDebug>

#include <exception>

QCoro::Task<> detacher(QCoro::Task<> tache, const char* quoi) {
  try {
    co_await std::move(tache);
  } catch (const std::exception& e) {
    qWarning().noquote() << quoi << ":" << e.what();
  } catch (...) {
    qWarning().noquote() << quoi << ": unknown failure";
  }
}
