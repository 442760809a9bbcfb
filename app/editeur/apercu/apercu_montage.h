#pragma once

// The editor's live preview: the project's picture at the playhead, composed in a box that keeps
// the canvas's proportions and fills the space given. Videos come from the playback engine's
// players (thumbnails while scrubbing or while a player is not ready), texts and images from the
// same layer painter as the render.

#include "controleur_montage.h"
#include "images_apercu.h"
#include "moteur_lecture.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class ApercuMontage : public QWidget {
  Q_OBJECT

 public:
  static inline const QString kInviteVide = QStringLiteral("Importez une vidéo pour commencer");
  static inline const QString kIndisponible =
      QStringLiteral("Aperçu indisponible pour ce fichier.\nL'export fonctionnera.");

  // (source, time, source length) → a thumbnail, or a null image while none is ready.
  using Miniature = std::function<QImage(const QString&, double, double)>;

  // The thumbnails come from the editor's thumbnail cache unless `miniature` is given.
  ApercuMontage(ControleurMontage& c, MoteurLecture& moteur, ImagesApercu& images, QWidget* parent = nullptr,
                Miniature miniature = {});
  ~ApercuMontage() override;

  // The box of a canvas of `canevas` pixels in a space of `espace`, centred.
  static QRectF boitePour(QSize canevas, QSizeF espace);
  QRectF boite() const;

  // The scene at `t` in a box of `taille`, painted from the box's top-left corner.
  void peindreScene(QPainter& p, double t, QSizeF taille);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // The layer of one clip; `principale` for a main-track clip, which is never animated here.
  void _peindreMedia(QPainter& p, const Element& clip, double t, bool principale, QSizeF taille, QSize canevas);
  void _peindreVideo(QPainter& p, const Element& clip, double local, bool principale, QSizeF taille);

  ControleurMontage& _c;
  QPointer<MoteurLecture> _moteur;
  QPointer<ImagesApercu> _images;
  Miniature _miniature;
};
