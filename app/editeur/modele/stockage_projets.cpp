#include "stockage_projets.h"

#include "fichiers_projets.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace {

QThreadPool& filDuStockage() {
  static QThreadPool fil;
  static const bool unSeul = [] {
    fil.setMaxThreadCount(1);
    return true;
  }();
  (void)unSeul;
  return fil;
}

// A job on the store's thread: done when `fini` is, with its result in `resultat`.
template <class T>
struct Tache {
  QFuture<void> fini;
  std::shared_ptr<std::optional<T>> resultat;

  T prendre() { return std::move(**resultat); }
};

// Starts `travail` on the store's thread. Not a coroutine itself: the job is built and started
// here, and the caller awaits `fini`.
template <class F>
auto lancer(F travail) -> Tache<decltype(travail())> {
  using T = decltype(travail());
  Tache<T> tache{{}, std::make_shared<std::optional<T>>()};
  auto promesse = std::make_shared<QPromise<void>>();
  tache.fini = promesse->future();
  promesse->start();
  filDuStockage().start([travail = std::move(travail), resultat = tache.resultat, promesse]() mutable {
    *resultat = travail();
    promesse->finish();
  });
  return tache;
}

QString cheminDe(const QString& dossier, const QString& id) { return dossier + u'/' + id + QStringLiteral(".json"); }

// Opens a project file for reading: a regular file, not a link, within the size limit. A file
// too large is refused before anything of it is read.
bool ouvrirProjet(QFile& fichier) {
  const QFileInfo info(fichier.fileName());
  if (!info.isFile() || info.isSymLink() || info.size() > StockageProjets::kTailleMax) return false;
  return fichier.open(QIODevice::ReadOnly);
}

// The project stored under `id`, when its file reads and holds that same project.
std::optional<Projet> lireProjet(const QString& chemin, const QString& id) {
  QFile fichier(chemin);
  if (!ouvrirProjet(fichier)) return std::nullopt;
  // A file that grew since it was measured is read no further than the limit.
  const QByteArray texte = fichier.read(StockageProjets::kTailleMax + 1);
  if (texte.size() > StockageProjets::kTailleMax) return std::nullopt;
  try {
    Projet projet = Projet::depuisTexteJson(texte);
    if (projet.id != id) return std::nullopt;
    return projet;
  } catch (const ErreurLectureProjet&) {
    return std::nullopt;
  }
}

// The summary of the project stored under `id`, on the same terms as lireProjet.
std::optional<ResumeProjet> lireResumeDe(const QString& chemin, const QString& id) {
  QFile fichier(chemin);
  if (!ouvrirProjet(fichier)) return std::nullopt;
  try {
    ResumeProjet resume = lireResume(fichier);
    if (resume.id != id || fichier.pos() > StockageProjets::kTailleMax) return std::nullopt;
    return resume;
  } catch (const ErreurLectureProjet&) {
    return std::nullopt;
  }
}

QString ecrireProjet(const QString& dossier, const QString& id, const QByteArray& texte) {
  // A file the store would refuse to read is not written: the last readable one stays.
  if (texte.size() > StockageProjets::kTailleMax)
    return QStringLiteral("Ce projet est trop volumineux pour être enregistré (plus de %1 Mo).")
        .arg(StockageProjets::kTailleMax / (1024 * 1024));
  if (!QDir().mkpath(dossier))
    return QStringLiteral("Impossible de créer le dossier des projets « %1 ».").arg(QDir::toNativeSeparators(dossier));
  const QString chemin = cheminDe(dossier, id);
  const QString erreur = ecrireParRemplacement(chemin, texte);
  if (erreur.isEmpty()) return {};
  return QStringLiteral("Impossible d'enregistrer le projet dans « %1 » : %2")
      .arg(QDir::toNativeSeparators(chemin), erreur);
}

}  // namespace

StockageProjets::StockageProjets(QString dossier) : _dossier(std::move(dossier)) {}

bool StockageProjets::identifiantValide(const QString& id) {
  static const QRegularExpression forme(QStringLiteral("^[A-Za-z0-9_-]{1,200}$"));
  return forme.match(id).hasMatch();
}

QCoro::Task<void> StockageProjets::enregistrer(Projet& projet) const {
  if (!identifiantValide(projet.id))
    throw ErreurStockage(QStringLiteral("Ce projet ne peut pas être enregistré : son identifiant n'est pas valable."));
  projet.modifieLe = maintenantLocal();
  // The text is taken now: later edits of the project belong to the next save.
  const QByteArray texte = projet.texteJson();
  auto tache = lancer([dossier = _dossier, id = projet.id, texte] { return ecrireProjet(dossier, id, texte); });
  co_await tache.fini;
  if (const QString erreur = tache.prendre(); !erreur.isEmpty()) throw ErreurStockage(erreur);
}

QCoro::Task<std::optional<Projet>> StockageProjets::charger(QString id) const {
  if (!identifiantValide(id)) co_return std::nullopt;
  auto tache = lancer([chemin = cheminDe(_dossier, id), id] { return lireProjet(chemin, id); });
  co_await tache.fini;
  co_return tache.prendre();
}

QCoro::Task<ProjetsRecents> StockageProjets::recents() const {
  auto tache = lancer([dossier = _dossier] {
    ProjetsRecents recents;
    // Links and other special entries too, so that every ".json" entry is either listed or named.
    const QFileInfoList entrees = QDir(dossier).entryInfoList(QDir::Files | QDir::System | QDir::Hidden |
                                                              QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entree : entrees) {
      const QString nom = entree.fileName();
      if (!nom.endsWith(QLatin1String(".json")) || entree.isDir()) continue;
      const QString id = nom.chopped(5);
      std::optional<ResumeProjet> resume;
      if (identifiantValide(id)) resume = lireResumeDe(entree.filePath(), id);
      if (resume) recents.resumes.append(std::move(*resume));
      else recents.illisibles.append(nom);
    }
    std::stable_sort(recents.resumes.begin(), recents.resumes.end(),
                     [](const ResumeProjet& a, const ResumeProjet& b) { return a.modifieLe > b.modifieLe; });
    return recents;
  });
  co_await tache.fini;
  co_return tache.prendre();
}

QCoro::Task<void> StockageProjets::renommer(QString id, QString nom) const {
  if (!identifiantValide(id)) co_return;
  // Read, renamed and written in one step of the store's thread, so no other save comes between.
  auto tache = lancer([dossier = _dossier, id, nom] {
    std::optional<Projet> projet = lireProjet(cheminDe(dossier, id), id);
    if (!projet) return QString();
    projet->nom = nom;
    projet->modifieLe = maintenantLocal();
    return ecrireProjet(dossier, id, projet->texteJson());
  });
  co_await tache.fini;
  if (const QString erreur = tache.prendre(); !erreur.isEmpty()) throw ErreurStockage(erreur);
}

QCoro::Task<void> StockageProjets::supprimer(QString id) const {
  if (!identifiantValide(id)) co_return;
  auto tache = lancer([chemin = cheminDe(_dossier, id)] {
    QFile fichier(chemin);
    if (!QFileInfo::exists(chemin) && !QFileInfo(chemin).isSymLink()) return QString();
    if (fichier.remove()) return QString();
    return QStringLiteral("Impossible de supprimer le projet « %1 » : %2")
        .arg(QDir::toNativeSeparators(chemin), fichier.errorString());
  });
  co_await tache.fini;
  if (const QString erreur = tache.prendre(); !erreur.isEmpty()) throw ErreurStockage(erreur);
}
