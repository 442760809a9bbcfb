#include "ouvrir_montage.h"

#include <QPointer>
#include <exception>
#include <memory>
#include <stdexcept>

#include "accueil_montage.h"
#include "editeur_montage.h"
#include <app/editeur/modele/identifiants.h>
#include <app/navigation/navigateur.h>

QString nomProjetPour(const QString& video) { return sansExtension(video); }

QCoro::Task<> ouvrirMontage(QWidget* contexte, QStringList videos, QHash<QString, QString> metadonnees,
                            FenetreMontage fenetre, EnvironnementMontage environnement) {
  // The caller's navigator, taken before anything is awaited.
  QPointer<Navigateur> navigateur = contexte ? Navigateur::de(contexte) : nullptr;
  if (!navigateur) navigateur = cleNavigateur.navigateur();
  const bool agrandie = co_await agrandirFenetre(fenetre);
  std::exception_ptr echec;
  try {
    if (!navigateur) throw std::runtime_error("no navigator to open the editor on");
    // The page is a named local, not built inside the awaited call: g++ 12 destroys temporaries of a
    // co_await too early.
    std::unique_ptr<QWidget> page;
    if (videos.isEmpty()) {
      page = std::make_unique<AccueilMontage>(environnement);
    } else {
      Projet projet(nouvelId(QStringLiteral("m")), nomProjetPour(videos.first()));
      page = std::make_unique<EditeurMontage>(std::move(projet), videos, std::move(metadonnees), environnement);
    }
    co_await navigateur->push(std::move(page));
  } catch (...) {
    echec = std::current_exception();
  }
  // A navigator gone with the editor means the window itself is going: nothing left to restore.
  if (navigateur) co_await restaurerFenetre(fenetre, agrandie);
  if (echec) std::rethrow_exception(echec);
}
