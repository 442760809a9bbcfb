#pragma once

// The painter of text and image clips, shared by the live preview and the render: painting a clip
// the same way in both is what makes the preview match the exported video. Positions, sizes and
// text sizes are fractions of the canvas, so a clip follows the canvas size it is painted on.

#include <QByteArray>
#include <QFont>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

#include <app/editeur/modele/element.h>

class QPainter;

struct OptionsTexte {
  double alpha = 1;
  double caracteres = 1;  // share of the text shown
  std::optional<QPointF> decalage = std::nullopt;  // in pixels
  double echelleAnim = 1;
};

void peindreTexte(QPainter& canevas, const Element& element, double largeur, double hauteur,
                  const OptionsTexte& options = {});
// `proportions`: the size of the picture `image` was reduced from, whose shape places it; the
// image's own when empty.
void peindreImage(QPainter& canevas, const Element& element, const QImage& image, double largeur, double hauteur,
                  double alpha = 1, double echelleAnim = 1, std::optional<QPointF> decalage = std::nullopt,
                  QSize proportions = QSize());
// How many device pixels a picture of this size spans along its own width once painted so.
double largeurPeinte(const QPainter& canevas, const Element& element, QSize image, double largeur, double hauteur,
                     double echelleAnim = 1);

// The text's box in pixels, before rotation and animation scale; the preview's handles and hit
// tests use it.
QSizeF mesurerTexte(const Element& element, double largeur, double hauteur);

// The file's first picture at its own size, or at `largeurMax` wide (height in proportion) when it
// is wider; decoded away from the calling thread. ErreurMontage when it cannot be read.
QCoro::Task<QImage> chargerImage(QString chemin, int largeurMax);

// A picture of exactly this size holding what `peindre` draws on a transparent background, as PNG
// bytes; encoded away from the calling thread.
QCoro::Task<QByteArray> rendrePng(int largeur, int hauteur, std::function<void(QPainter&)> peindre);
// The same in two steps, for a caller that looks at the picture before it is encoded.
QImage rendreImage(int largeur, int hauteur, const std::function<void(QPainter&)>& peindre);
QCoro::Task<QByteArray> encoderPng(QImage image);

// The canvas every layer is painted on: premultiplied ARGB at 96 dpi, the resolution text is laid
// out for, transparent.
QImage canevasCalque(int largeur, int hauteur);

// The font a text of this style is laid out in at a font size in pixels: the face of its family,
// or the sans-serif face when that one cannot draw the text.
QFont policeCalque(const StyleTexte& style, double pixels);

// A blur of a premultiplied ARGB picture close to a Gaussian of this deviation (three box blurs
// along its rows then its columns); the text's shadow.
void flouterPremultiplie(QImage& image, double sigma);

// The style a text clip without one is painted with.
StyleTexte styleParDefaut();
