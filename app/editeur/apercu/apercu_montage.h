#pragma once

// The editor's live preview: the project's picture at the playhead, composed in a box that keeps
// the canvas's proportions and fills the space given. Videos come from the playback engine's
// players (thumbnails while scrubbing or while a player is not ready), texts and images from the
// same layer painter as the render.

#include <app/editeur/controleur/controleur_montage.h>
#include "edition_apercu.h"
#include "images_apercu.h"
#include <app/editeur/lecture/moteur_lecture.h>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QTextEdit;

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

  // Canvas editing. The clip's box on screen, none for a sound.
  std::optional<BoiteEcran> boiteDe(const Element& clip) const;
  // The text clip being edited in place, and its field.
  const std::optional<QString>& edition() const { return _edition; }
  QTextEdit* champ() const { return _champ; }
  void editer(const QString& id);
  bool guideV() const { return _guideV; }
  bool guideH() const { return _guideH; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* objet, QEvent* e) override;

 private:
  enum class Poignee { aucune, cadre, coin, rotation };
  struct Calques {
    const Element* principal = nullptr;         // the current main clip
    std::vector<const Element*> incrustations;  // visible overlays, in drawing order
  };
  Calques _calques(double t) const;
  // The selected clip when its handles are offered.
  const Element* _offert() const;
  // Which handle of the offered clip lies under `p` (box coordinates).
  // `coin` tells which corner: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
  Poignee _poigneeSous(QPointF p, int* coin = nullptr) const;
  const Element* _sous(QPointF p, const std::vector<const Element*>& candidats) const;
  void _debut(QPointF p, const Element& clip, Poignee poignee);
  void _suivreGeste(QPointF p, bool maj);
  void _fin();
  void _peindrePoignees(QPainter& p, const Element& clip);
  void _placerChamp();
  void _surDemandeEdition();
  // The in-place field is open only while its clip is the selection and is shown at the playhead;
  // otherwise it closes, so no key ever reaches a clip out of sight.
  void _suivreEdition();
  bool _montre(const QString& id) const;
  void _fermerEdition();
  // The layer of one clip; `principale` for a main-track clip, which is never animated here.
  void _peindreMedia(QPainter& p, const Element& clip, double t, bool principale, QSizeF taille, QSize canevas);
  void _peindreVideo(QPainter& p, const Element& clip, double local, bool principale, QSizeF taille);

  ControleurMontage& _c;
  // The editor screen may free the controller before its child views.
  QPointer<ControleurMontage> _controleurVivant;
  QPointer<MoteurLecture> _moteur;
  QPointer<ImagesApercu> _images;
  Miniature _miniature;

  std::optional<QString> _edition;
  QTextEdit* _champ;
  bool _remplissage = false;  // the field is being filled, not typed into
  std::optional<QPointF> _depart;
  QString _geste;  // the clip being dragged
  Poignee _poignee = Poignee::aucune;
  double _cx0 = 0, _cy0 = 0, _echelle0 = 1, _rotation0 = 0;
  double _distance0 = 1;
  double _angle0 = 0;
  QPointF _centre0;
  bool _guideV = false;
  bool _guideH = false;
};
