/*
 * Renders with FFmpeg into a partial file beside the output, then renames it over the output once
 * the process has ended well and left a file that is not empty. While it runs, the bytes of its
 * two streams are cut into lines: error lines are kept for the failure message, output lines give
 * the progress times. `annulee` is looked at before the start, when the process appears and after
 * it ends, so a cancellation at any of these moments ends in RenduAnnule.
 */
#include "tache_ffmpeg.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstdio>
#include <deque>

#include "erreur_montage.h"
#include "ffmpeg.h"
#include "processus_ffmpeg.h"

namespace {

// Only the tail is kept, so a long render that complains a lot does not grow the list without end.
constexpr int kLignesErreurGardees = 60;

// Cuts a byte stream into lines, whatever the pieces in which it arrives.
class Lignes {
 public:
  template <typename F>
  void ajouter(const QByteArray& morceau, F&& surLigne) {
    // Both '\n' and '\r' end a line: "a\r\nb" gives "a", then an empty line, and leaves "b"
    // waiting for its end. Decoding waits for a whole line, so a UTF-8 character split between two
    // pieces is still read whole.
    _reste += morceau;
    qsizetype debut = 0;
    for (qsizetype i = 0; i < _reste.size(); ++i) {
      const char c = _reste.at(i);
      if (c != '\n' && c != '\r') continue;
      surLigne(QString::fromUtf8(_reste.constData() + debut, i - debut));
      debut = i + 1;
    }
    _reste.remove(0, debut);
  }
  template <typename F>
  void finir(F&& surLigne) {
    // The last line may come without an end-of-line; without this call it would be lost.
    if (!_reste.isEmpty()) surLigne(QString::fromUtf8(_reste));
    _reste.clear();
  }

 private:
  QByteArray _reste;
};

void progression(const QString& ligne, const TacheFfmpeg::RappelTemps& temps) {
  if (!temps) return;
  if (const auto t = tempsDeProgression(ligne)) temps(*t);
}

void effacer(const QString& chemin) { QFile::remove(chemin); }

}  // namespace

std::optional<double> tempsDeProgression(const QString& ligne) {
  if (!ligne.startsWith(QLatin1String("out_time_ms=")) && !ligne.startsWith(QLatin1String("out_time_us="))) {
    return std::nullopt;
  }
  bool lu = false;
  // "out_time_us=1500000" gives 1.5; a value that is not a number, such as "N/A", fails the
  // conversion and gives none.
  const qlonglong microsecondes = ligne.mid(ligne.indexOf(QLatin1Char('=')) + 1).trimmed().toLongLong(&lu);
  // Both keys carry microseconds.
  if (!lu || microsecondes < 0) return std::nullopt;
  return static_cast<double>(microsecondes) / 1'000'000.0;
}

QString sortiePartielle(const QString& sortie) {
  const qsizetype point = sortie.lastIndexOf(QLatin1Char('.'));
  // Without a slash this is -1, so "film.mp4" has its dot at 4, past 0, and gives
  // "film.partiel.mp4", while ".film" has it at 0 and gives ".film.partiel.mp4". A dot in a
  // folder's name comes before the slash and does not count.
  const qsizetype separateur = sortie.lastIndexOf(QLatin1Char('/'));
  // A dot that opens the file's name starts no extension.
  const bool extension = point > separateur + 1;
  return (extension ? sortie.left(point) : sortie) + QStringLiteral(".partiel.mp4");
}

QString expliquerEchec(const QString& erreurs) {
  const QString bas = erreurs.toLower();
  auto contient = [&bas](const char* a, const char* b) {
    return bas.contains(QLatin1String(a)) || bas.contains(QLatin1String(b));
  };
  // The first cause that matches wins, wherever it stands in the text, so the order of these tests
  // decides when several appear.
  if (contient("no space left", "not enough space")) {
    return QStringLiteral(
        "Le disque est plein. Libérez de la place ou choisissez un autre dossier, puis relancez l'export.");
  }
  if (contient("no such file", "does not exist")) {
    return QStringLiteral(
        "Un fichier du montage est introuvable (déplacé ou supprimé). Remettez-le en place ou retirez-le "
        "de la timeline.");
  }
  if (contient("permission denied", "access is denied")) {
    return QStringLiteral("Orvane n'a pas le droit d'écrire à cet endroit. Choisissez un autre dossier.");
  }
  if (bas.contains(QLatin1String("invalid data found"))) {
    return QStringLiteral("Un des fichiers est illisible ou endommagé.");
  }
  // Splitting gives at least one element even for an empty text, so last() has something to
  // return.
  const QStringList lignes = erreurs.trimmed().split(QLatin1Char('\n'));
  return QStringLiteral("Le rendu a échoué. ") + lignes.last().trimmed();
}

QCoro::Task<void> TacheFfmpeg::executer(QStringList arguments, QString sortie, RappelTemps temps) {
  if (annulee) throw RenduAnnule();
  const QString partiel = sortiePartielle(sortie);
  // The last match is taken: an earlier argument with the same text keeps its value.
  const qsizetype derniere = arguments.lastIndexOf(sortie);
  if (derniere >= 0) arguments[derniere] = partiel;

  std::deque<QString> erreurs;
  Lignes lignesErreur;
  Lignes lignesSortie;
  auto garderErreur = [&erreurs](const QString& ligne) {
    erreurs.push_back(ligne);
    if (erreurs.size() > kLignesErreurGardees) erreurs.pop_front();
  };
  auto lireProgression = [&temps](const QString& ligne) { progression(ligne, temps); };

  ExecutionProcessus execution;
  execution.programme = Ffmpeg::exiger();
  execution.arguments = arguments;
  execution.prioriteBasse = true;
  // The callbacks hold references to locals, which live in the coroutine's frame until the awaited
  // run is over.
  execution.surErreurs = [&](const QByteArray& morceau) { lignesErreur.ajouter(morceau, garderErreur); };
  execution.surSortie = [&](const QByteArray& morceau) { lignesSortie.ajouter(morceau, lireProgression); };
  execution.surProcessus = [this](QProcess* enCours) {
    processus = enCours;
    // Cancelled while it was starting: it is stopped as soon as it runs.
    if (enCours && annulee) enCours->kill();
  };
  const IssueProcessus issue = co_await executerProcessus(std::move(execution));
  lignesErreur.finir(garderErreur);
  lignesSortie.finir(lireProgression);
  processus = nullptr;

  // Tested before the exit status: a killed FFmpeg ends abnormally and would otherwise be reported
  // as a failed render. A cancellation that comes just as FFmpeg finishes also drops the result.
  if (annulee) {
    effacer(partiel);
    throw RenduAnnule();
  }
  if (!issue.demarre) throw ErreurMontage(QStringLiteral("Le rendu a échoué. ffmpeg n'a pas pu être lancé."));
  if (!issue.normale || issue.code != 0) {
    effacer(partiel);
    QStringList texte(erreurs.begin(), erreurs.end());
    throw ErreurMontage(expliquerEchec(texte.join(QLatin1Char('\n'))));
  }
  const QFileInfo fait(partiel);
  if (!fait.isFile() || fait.size() <= 0) throw ErreurMontage(QStringLiteral("Le rendu n'a produit aucun fichier."));
  // Renamed over the old file in one step: at no moment is there neither the old nor the new video.
  if (std::rename(QFile::encodeName(partiel).constData(), QFile::encodeName(sortie).constData()) != 0) {
    // Copied at once, since removing the partial file may change errno.
    const int cause = errno;
    effacer(partiel);
    if (cause == EACCES || cause == EPERM || cause == EROFS) {
      throw ErreurMontage(expliquerEchec(QStringLiteral("permission denied")));
    }
    throw ErreurMontage(QStringLiteral("Le rendu a échoué. Le fichier ") + sortie +
                        QStringLiteral(" n'a pas pu être remplacé."));
  }
}

// Only raises the flag and kills the process; `executer`, resumed by the end of that process,
// removes the partial file and throws.
void TacheFfmpeg::annuler() {
  annulee = true;
  if (processus) processus->kill();
}
