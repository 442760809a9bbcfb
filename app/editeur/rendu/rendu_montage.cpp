#include "rendu_montage.h"

#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <memory>

#include <app/editeur/modele/animation.h>
#include <app/editeur/ffmpeg/erreur_montage.h>
#include <app/editeur/ffmpeg/ffmpeg.h>
#include "formats_sources.h"
#include <app/editeur/modele/geometrie.h>
#include "longueurs_sources.h"
#include "peintre_calques.h"
#include "plan_rendu.h"
#include <app/travaux/travaux_en_cours.h>

using namespace std::chrono;

namespace {

// The same file on disk, whatever the two names.
bool memeFichier(const QString& a, const QString& b) {
  struct stat x {};
  struct stat y {};
  if (::stat(QFile::encodeName(a).constData(), &x) != 0 || ::stat(QFile::encodeName(b).constData(), &y) != 0) {
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
  }
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

void refuserSortieSource(const Projet& projet, const QString& sortie) {
  const QString partiel = sortiePartielle(sortie);
  for (const Element* e : projet.tousLesElements()) {
    if (!e->source) continue;
    // The partial file is written over as soon as FFmpeg starts: it must not be a source either.
    if (memeFichier(*e->source, sortie) || memeFichier(*e->source, partiel)) {
      throw ErreurMontage(QStringLiteral("La vidéo exportée ne peut pas remplacer un fichier utilisé par le montage "
                                         ": ") +
                          *e->source + QStringLiteral(". Choisissez un autre nom."));
    }
  }
}

// The system's temporary folder, unless its path holds a '%': the frame patterns handed to FFmpeg
// would read it as a number.
QString racineTravail() {
  const QString temporaire = QDir::tempPath();
  return temporaire.contains(QLatin1Char('%')) ? QStringLiteral("/tmp") : temporaire;
}

void ecrireFichier(const QString& chemin, const QByteArray& octets) {
  QFile fichier(chemin);
  if (!fichier.open(QIODevice::WriteOnly) || fichier.write(octets) != octets.size() || !fichier.flush()) {
    const bool plein = errno == ENOSPC || fichier.error() == QFileDevice::ResourceError;
    fichier.close();
    QFile::remove(chemin);
    throw ErreurMontage(expliquerEchec(plein ? QStringLiteral("No space left on device")
                                             : QStringLiteral("Permission denied")));
  }
}

// The pixels that are not transparent, widened to even edges so that the chroma planes of the
// overlay line up with the canvas's; at least 2x2.
QRect zoneCouverte(const QImage& image) {
  int gauche = image.width(), haut = image.height(), droite = -1, bas = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* ligne = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(ligne[x]) == 0) continue;
      gauche = std::min(gauche, x);
      droite = std::max(droite, x);
      haut = std::min(haut, y);
      bas = std::max(bas, y);
    }
  }
  if (droite < 0) return QRect(0, 0, 2, 2);
  gauche &= ~1;
  haut &= ~1;
  droite = std::min(image.width(), (droite + 2) & ~1);
  bas = std::min(image.height(), (bas + 2) & ~1);
  return QRect(gauche, haut, std::max(2, droite - gauche), std::max(2, bas - haut));
}

QString cadre(const QString& base, const char* sens, int i) {
  return base + QStringLiteral("_%1_%2.png").arg(QLatin1String(sens)).arg(i, 4, 10, QLatin1Char('0'));
}

// Paints the layer pictures of every text and image clip into the scratch folder.
class Calques {
 public:
  Calques(const Projet& projet, const DimensionsExport& d, const QString& dossier, TacheFfmpeg& tache)
      : _projet(projet), _d(d), _dossier(dossier), _tache(tache) {}

  QCoro::Task<CalquesRendu> peindre() {
    CalquesRendu calques;
    int j = 0;
    for (const Element* e : calquesRequis(_projet)) {
      if (_tache.annulee) throw RenduAnnule();
      const QString base = QDir(_dossier).filePath(QStringLiteral("calque_%1").arg(j++));
      const bool principal = _projet.pisteDe(e->id) == &_projet.principale();
      std::optional<QImage> image;
      if (e->type == TypeElement::image) {
        // An image without a file is left out, as a blank on the main track.
        if (!e->source) continue;
        image = co_await chargerImage(*e->source, 2 * _d.largeur);
        if (_tache.annulee) throw RenduAnnule();
      }
      CalqueRendu calque{base + QStringLiteral(".png"), std::nullopt, std::nullopt, std::nullopt};
      // A still layer off the main track is cropped to what it covers; the main track's cover the canvas.
      calque.position = co_await ecrire(*e, principal, image, calque.image, std::nullopt, !principal);
      if (!principal && animationPeinte(e->animEntree) && e->fonduEntree > 0) {
        const double duree = std::clamp(e->fonduEntree, 0.0, e->duree);
        for (int i = 0; i < nombreDeCadres(duree); ++i) {
          if (_tache.annulee) throw RenduAnnule();
          const QString chemin = cadre(base, "e", i);
          co_await ecrire(*e, false, image, chemin, double(i) / _d.cadence);
        }
        calque.entree = base + QStringLiteral("_e_%04d.png");
      }
      if (!principal && animationPeinte(e->animSortie) && e->fonduSortie > 0) {
        const double duree = std::clamp(e->fonduSortie, 0.0, e->duree);
        for (int k = 0; k < nombreDeCadres(duree); ++k) {
          if (_tache.annulee) throw RenduAnnule();
          const QString chemin = cadre(base, "s", k);
          co_await ecrire(*e, false, image, chemin, e->duree - duree + double(k) / _d.cadence);
        }
        calque.sortie = base + QStringLiteral("_s_%04d.png");
      }
      calques.insert(e->id, calque);
    }
    co_return calques;
  }

 private:
  int nombreDeCadres(double duree) const { return std::max(1, int(std::ceil(_d.cadence * duree - 1e-9))); }

  QCoro::Task<std::optional<QPoint>> ecrire(const Element& e, bool principal, const std::optional<QImage>& image,
                                             QString chemin, std::optional<double> t, bool recadrer = false) {
    // The offsets of the animation are left to the filter graph, which moves the layers.
    const EtatAnimation etat = t ? etatAnimation(e, *t) : EtatAnimation{};
    const double w = _d.largeur;
    const double h = _d.hauteur;
    const QColor fond = QColor::fromRgb(quint32(_projet.couleurFond) | 0xFF000000u);
    std::function<void(QPainter&)> peintre = [&](QPainter& p) {
      if (principal) p.fillRect(QRectF(0, 0, w, h), fond);
      if (image) {
        peindreImage(p, e, *image, w, h, etat.alpha, etat.echelle);
      } else {
        peindreTexte(p, e, w, h, {.alpha = etat.alpha, .caracteres = etat.caracteres, .echelleAnim = etat.echelle});
      }
    };
    QImage calque = rendreImage(_d.largeur, _d.hauteur, peintre);
    std::optional<QPoint> position;
    if (recadrer) {
      const QRect couvert = zoneCouverte(calque);
      position = couvert.topLeft();
      calque = calque.copy(couvert);
    }
    const QByteArray png = co_await encoderPng(std::move(calque));
    ecrireFichier(chemin, png);
    co_return position;
  }

  const Projet& _projet;
  const DimensionsExport& _d;
  const QString _dossier;
  TacheFfmpeg& _tache;
};

}  // namespace

DimensionsExport dimensionsExport(const Projet& projet, const OptionsExport& options) {
  const QSize taille = tailleSortie(tailleCanevas(projet), options.resolution);
  return {cadenceSortie(projet, options.cadence), taille.height(), taille.width()};
}

QStringList sourcesManquantes(const Projet& projet) {
  QStringList manquantes;
  for (const Element* e : projet.tousLesElements()) {
    if (!e->source || manquantes.contains(*e->source)) continue;
    // FFmpeg reads regular files only: a folder or a pipe in its place is as good as gone.
    if (!Ffmpeg::estFichierLocal(*e->source)) manquantes << *e->source;
  }
  return manquantes;
}

std::optional<milliseconds> tempsRestant(double fraction, milliseconds ecoule) {
  if (!(fraction > 0.02) || ecoule < seconds(2)) return std::nullopt;
  return milliseconds(std::llround(double(ecoule.count()) * (1 - fraction) / fraction));
}

QCoro::Task<ResultatRendu> rendreMontage(Projet projet, OptionsExport options, RappelRendu progression,
                                          TacheFfmpeg& tache) {
  // An update waits until the render has ended, whichever way it ends.
  const TravailEnCours enCours(QStringLiteral("l'export de la vidéo en cours"));
  auto signaler = [&progression](double f, std::optional<milliseconds> reste) {
    if (progression) progression(f, reste);
  };
  const QStringList manquantes = sourcesManquantes(projet);
  if (manquantes.size() == 1) {
    throw ErreurMontage(QStringLiteral("Fichier introuvable (déplacé ou supprimé) : ") + manquantes.first());
  }
  if (manquantes.size() > 1) {
    throw ErreurMontage(QString::number(manquantes.size()) + QStringLiteral(" fichiers sont introuvables, dont ") +
                        manquantes.first());
  }
  refuserSortieSource(projet, options.chemin);
  if (co_await Ffmpeg::encodeur() == EncodeurH264::aucun) {
    throw ErreurMontage(QStringLiteral("Ce ffmpeg ne sait pas encoder en H.264."));
  }
  const DimensionsExport d = dimensionsExport(projet, options);

  // Removed with all it holds when this frame ends, by a return, an error or a cancel.
  QTemporaryDir travail(racineTravail() + QStringLiteral("/orvane-montage-XXXXXX"));
  if (!travail.isValid()) {
    throw ErreurMontage(QStringLiteral("Le dossier temporaire du rendu n'a pas pu être créé : ") + travail.errorString());
  }
  Calques peintre(projet, d, travail.path(), tache);
  const CalquesRendu calques = co_await peintre.peindre();

  ParametresRendu parametres;
  parametres.cadence = d.cadence;
  parametres.largeur = d.largeur;
  parametres.hauteur = d.hauteur;
  parametres.encodeur = co_await Ffmpeg::encodeur();
  parametres.fils = Ffmpeg::fils();
  parametres.qualite = options.qualite;
  parametres.sortie = options.chemin;
  parametres.scriptGraphe = travail.filePath(QStringLiteral("graphe.txt"));
  // Only a main-track clip that covers the whole canvas can do without a background under it.
  QStringList aSonder;
  for (const auto& e : projet.principale().elements) {
    if (e->type == TypeElement::video && e->source && couvreCanevas(*e, d.largeur, d.hauteur)) aSonder << *e->source;
  }
  if (!projet.principale().masquee && !aSonder.isEmpty()) parametres.sourcesOpaques = co_await sourcesOpaques(aSonder);
  if (tache.annulee) throw RenduAnnule();
  const PlanRendu plan = planifierRendu(projet, calques, parametres);
  ecrireFichier(parametres.scriptGraphe, plan.graphe.toUtf8());

  const QString dossierSortie = QFileInfo(options.chemin).absolutePath();
  if (!QDir().mkpath(dossierSortie)) {
    throw ErreurMontage(QStringLiteral("Le dossier ") + dossierSortie + QStringLiteral(" n'a pas pu être créé."));
  }
  if (tache.annulee) throw RenduAnnule();
  QElapsedTimer depuis;
  depuis.start();
  signaler(0, std::nullopt);
  const double duree = plan.duree;
  TacheFfmpeg::RappelTemps temps = [&](double t) {
    const double f = std::clamp(t / duree, 0.0, 1.0);
    signaler(f, tempsRestant(f, milliseconds(depuis.elapsed())));
  };
  co_await tache.executer(plan.arguments, options.chemin, std::move(temps));
  // Read after the render, which has just brought the sources into the system's cache.
  QStringList courtes = co_await sourcesCourtes(projet);
  signaler(1, milliseconds(0));
  co_return ResultatRendu{options.chemin, plan.duree, QFileInfo(options.chemin).size(), d.largeur, d.hauteur, d.cadence,
                          std::move(courtes)};
}
