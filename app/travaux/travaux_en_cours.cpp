/*
 * Keeps one list of questions for the whole program, each tied to a QObject's life, and answers
 * with the first non-empty reply in order of registration.
 */
#include "travaux_en_cours.h"

#include <QObject>
#include <QPointer>
#include <vector>

namespace {

struct Inscription {
  QPointer<const QObject> proprietaire;
  TravauxEnCours::Question question;
};

std::vector<Inscription>& inscriptions() {
  static std::vector<Inscription> liste;
  return liste;
}

}  // namespace

void TravauxEnCours::inscrire(const QObject* proprietaire, Question question) {
  if (proprietaire == nullptr || !question) return;
  inscriptions().push_back({proprietaire, std::move(question)});
}

QString TravauxEnCours::enCours() {
  auto& liste = inscriptions();
  // Entries of destroyed owners go first, so no question runs after its owner has died.
  std::erase_if(liste, [](const Inscription& inscription) { return inscription.proprietaire.isNull(); });
  for (const Inscription& inscription : liste) {
    const QString travail = inscription.question();
    if (!travail.isEmpty()) return travail;
  }
  return {};
}

TravailEnCours::TravailEnCours(QString travail) : _proprietaire(std::make_unique<QObject>()) {
  TravauxEnCours::inscrire(_proprietaire.get(), [travail = std::move(travail)] { return travail; });
}

// Defined here because the header only declares QObject, and unique_ptr needs the full type to
// delete it.
TravailEnCours::~TravailEnCours() = default;
