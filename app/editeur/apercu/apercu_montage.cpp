#include "apercu_montage.h"

#include "animation.h"
#include "edition.h"
#include "geometrie.h"
#include "miniatures.h"
#include "peintre_calques.h"
#include "theme_orvane.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

bool actif(const Element& e, double t) { return e.debut <= t && t < e.debut + e.duree; }

QColor fond(const Projet& projet) {
  return QColor::fromRgb(static_cast<QRgb>(projet.couleurFond) | 0xFF000000u);
}

// Draws `peindre` into a picture of its own and lays it at `opacite`: a layer made of several
// drawings must be blended once, not drawing by drawing.
void couche(QPainter& p, QSizeF taille, double opacite, const std::function<void(QPainter&)>& peindre) {
  if (opacite >= 0.999) {
    peindre(p);
    return;
  }
  const qreal ratio = p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0;
  QImage image(QSize(std::ceil(taille.width() * ratio), std::ceil(taille.height() * ratio)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    QPainter q(&image);
    q.setRenderHints(p.renderHints());
    peindre(q);
  }
  p.save();
  p.setOpacity(p.opacity() * std::clamp(opacite, 0.0, 1.0));
  p.drawImage(QPointF(0, 0), image);
  p.restore();
}

}  // namespace

ApercuMontage::ApercuMontage(ControleurMontage& c, MoteurLecture& moteur, ImagesApercu& images, QWidget* parent,
                             Miniature miniature)
    : QWidget(parent), _c(c), _moteur(&moteur), _images(&images), _miniature(std::move(miniature)) {
  setObjectName(QStringLiteral("apercu"));
  setMinimumSize(64, 36);
  if (!_miniature) {
    _miniature = [](const QString& source, double temps, double duree) {
      return Miniatures::instance().a(source, temps, duree);
    };
    connect(&Miniatures::instance(), &Miniatures::revisionChangee, this, qOverload<>(&QWidget::update));
  }
  const auto repeindre = [this] { update(); };
  connect(&_c, &ControleurMontage::change, this, repeindre);
  connect(&_c.tete, &SignalObservable::change, this, repeindre);
  connect(&_c.enScrub, &SignalObservable::change, this, repeindre);
  connect(&moteur, &MoteurLecture::revisionChangee, this, repeindre);
  connect(&moteur, &MoteurLecture::imageVideo, this, repeindre);
  connect(&images, &ImagesApercu::revisionChangee, this, repeindre);
}

ApercuMontage::~ApercuMontage() = default;

QRectF ApercuMontage::boitePour(QSize canevas, QSizeF espace) {
  const double rapport = canevas.height() > 0 ? double(canevas.width()) / canevas.height() : 16.0 / 9.0;
  double bw = espace.width();
  double bh = bw / rapport;
  if (bh > espace.height()) {
    bh = espace.height();
    bw = rapport * bh;
  }
  return {(espace.width() - bw) / 2, (espace.height() - bh) / 2, bw, bh};
}

QRectF ApercuMontage::boite() const { return boitePour(tailleCanevas(_c.projet()), QSizeF(size())); }

void ApercuMontage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  const QRectF b = boite();
  p.translate(b.topLeft());
  p.setClipRect(QRectF(QPointF(0, 0), b.size()));
  peindreScene(p, _c.tete.valeur(), b.size());
}

void ApercuMontage::peindreScene(QPainter& p, double t, QSizeF taille) {
  const Projet& projet = _c.projet();
  const QSize canevas = tailleCanevas(projet);
  const QRectF tout(QPointF(0, 0), taille);
  p.fillRect(tout, fond(projet));

  const Piste& principale = projet.principale();
  const auto& elements = principale.elements;
  std::vector<int> indices;
  for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
    if (actif(*elements[i], t)) indices.push_back(i);
  }
  if (indices.empty() && !elements.empty() && t >= principale.fin() - limites::kTolerance) {
    indices.push_back(static_cast<int>(elements.size()) - 1);
  }
  if (!principale.masquee) {
    for (int m : indices) {
      const Element& clip = *elements[m];
      double opacite = 1;
      double decalage = 0;
      const bool croise = clip.transition == TypeTransition::enchaine || clip.transition == TypeTransition::glissement;
      const double e = m >= 1 && croise ? dureeTransitionEffective(elements, m) : 0;
      if (e > 0 && t < clip.debut + e) {
        const double u = std::clamp((t - clip.debut) / e, 0.0, 1.0);
        if (clip.transition == TypeTransition::enchaine) opacite = u;
        else decalage = taille.width() * std::pow(1 - u, 3);
      }
      const bool plusieurs = indices.size() >= 2;
      p.save();
      p.translate(decalage, 0);
      couche(p, taille, opacite, [&](QPainter& q) {
        if (plusieurs) q.fillRect(tout, fond(projet));
        _peindreMedia(q, clip, t, true, taille, canevas);
        const auto [noirEntree, noirSortie] = fondusNoirs(elements, m);
        const double f = fonduPrincipal(clip, t - clip.debut, noirEntree, noirSortie);
        if (f < 1) {
          q.save();
          q.setOpacity(q.opacity() * (1 - f));
          q.fillRect(tout, Qt::black);
          q.restore();
        }
      });
      p.restore();
    }
  }

  for (auto piste = projet.pistes.rbegin(); piste != projet.pistes.rend(); ++piste) {
    if ((*piste)->type != TypePiste::superposition || (*piste)->masquee) continue;
    for (const auto& e : (*piste)->elements) {
      if (actif(*e, t)) _peindreMedia(p, *e, t, false, taille, canevas);
    }
  }

  if (projet.tousLesElements().empty()) {
    QFont police = p.font();
    police.setPixelSize(13);
    p.setFont(police);
    p.setPen(themeClair() ? QColor(0xFF6B6B7B) : QColor(0xFF8A8A99));
    p.drawText(tout, Qt::AlignCenter, kInviteVide);
  }
}

void ApercuMontage::_peindreMedia(QPainter& p, const Element& clip, double t, bool principale, QSizeF taille,
                                  QSize canevas) {
  const double local = t - clip.debut;
  const EtatAnimation anim = principale ? EtatAnimation{} : etatAnimation(clip, local);
  const double W = canevas.width();
  const double H = canevas.height();
  switch (clip.type) {
    case TypeElement::audio:
      return;
    case TypeElement::video:
      _peindreVideo(p, clip, local, principale, taille);
      return;
    case TypeElement::texte:
    case TypeElement::image: {
      QImage image;
      if (clip.type == TypeElement::image) {
        if (!clip.source || !_images) return;
        image = _images->de(*clip.source);
        if (image.isNull()) return;
      }
      // Drawn in canvas pixels under one uniform scale, exactly as the render paints them.
      p.save();
      p.scale(taille.width() / W, taille.width() / W);
      const QPointF decalage(anim.dx * W, anim.dy * H);
      if (clip.type == TypeElement::texte) {
        peindreTexte(p, clip, W, H, OptionsTexte{anim.alpha, anim.caracteres, decalage, anim.echelle});
      } else {
        peindreImage(p, clip, image, W, H, anim.alpha, anim.echelle, decalage);
      }
      p.restore();
      return;
    }
  }
}

void ApercuMontage::_peindreVideo(QPainter& p, const Element& clip, double local, bool principale, QSizeF taille) {
  const EtatAnimation anim = principale ? EtatAnimation{} : etatAnimation(clip, local);
  const QString cle = _moteur ? (principale ? _moteur->clePrincipal(clip) : MoteurLecture::cleIncrustation(clip))
                              : QString();
  LecteurVideo* lecteur = _moteur ? _moteur->video(cle) : nullptr;
  const QRectF rect = rectMedia(clip, taille.width(), taille.height());
  const double dureeSource = std::max(clip.dureeSource, 0.01);
  const double pos = std::clamp(clip.entree + local * clip.vitesse, 0.0, dureeSource);

  // The thumbnail, when there is one, covers the player's picture entirely.
  QImage image;
  if (clip.source && (_c.enScrub.valeur() || lecteur == nullptr)) image = _miniature(*clip.source, pos, dureeSource);
  if (image.isNull() && lecteur != nullptr) image = lecteur->image();
  const bool echec = image.isNull() && lecteur == nullptr && _moteur && _moteur->videoEnEchec(cle);
  if (image.isNull() && !echec) return;

  const double o = std::clamp(clip.opacite * anim.alpha, 0.0, 1.0);
  const QRectF place(rect.left() + anim.dx * taille.width(), rect.top() + anim.dy * taille.height(), rect.width(),
                     rect.height());
  p.save();
  if (o < 0.999) p.setOpacity(p.opacity() * o);
  if (echec) {
    p.fillRect(place, themeClair() ? QColor(0xFFEEF0F5) : QColor(0xFF1F1F27));
    QFont police = p.font();
    police.setPixelSize(11);
    p.setFont(police);
    p.setPen(PaletteOrvane::courante().texte);
    p.drawText(place.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, kIndisponible);
    p.restore();
    return;
  }
  // Turned by quarter turns clockwise, then mirrored, into the oriented rectangle; one scaling
  // from the frame straight to the box.
  const int quarts = ((clip.quartTours % 4) + 4) % 4;
  p.translate(place.center());
  p.scale(clip.miroirH ? -1 : 1, clip.miroirV ? -1 : 1);
  p.rotate(90.0 * quarts);
  const QSizeF cote = quarts % 2 == 1 ? QSizeF(place.height(), place.width()) : place.size();
  p.drawImage(QRectF(QPointF(-cote.width() / 2, -cote.height() / 2), cote), image);
  p.restore();
}
