#pragma once

// Video pictures made into images with the matrix and range their source was encoded with, read
// from the file as FFmpeg reads it for the export. Qt's own conversion takes BT.601 whatever the
// picture, and the players guess BT.709 for an untagged HD picture where FFmpeg takes BT.601: either
// way the preview's colours would differ from the exported ones.

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QVideoFrame;
struct SwsContext;

// The matrix (an AVColorSpace value, which libswscale's coefficient tables share) and the range of
// a source's pictures.
struct CouleursSource {
  int matrice = 5;  // BT.601
  bool pleineGamme = false;

  bool operator==(const CouleursSource&) const = default;
};

// What the file says of its first video stream, as the export's scaler reads it: an unspecified
// matrix is BT.601, an unspecified range is full only for the JPEG pixel formats. None when the
// file cannot be read.
std::optional<CouleursSource> lireCouleursSource(const QString& chemin);

// The colours of a picture whose file could not be read: what the player says of it.
CouleursSource couleursDeTrame(const QVideoFrame& trame);

struct LibererSws {
  void operator()(SwsContext* contexte) const;
};

// Converts the pictures of one source; the file is read once, at the first picture.
class ConvertisseurTrames {
 public:
  explicit ConvertisseurTrames(QString chemin);

  // `auPlus`: see imageDeTrame.
  QImage convertir(const QVideoFrame& trame, QSize auPlus = {});

 private:
  QString _chemin;
  bool _lu = false;
  std::optional<CouleursSource> _couleurs;
  std::unique_ptr<SwsContext, LibererSws> _contexte;
};

// One picture in RGB with these colours; a picture in RGB already, or of a layout libswscale does
// not read, is converted by Qt. `contexte` is the scaler kept from the previous picture. Given
// `auPlus`, the size the upright picture is shown at, a larger picture comes reduced to cover it
// and no more: a picture drawn small needs no full-size copy. Empty: the picture's own size.
QImage imageDeTrame(const QVideoFrame& trame, const CouleursSource& couleurs,
                    std::unique_ptr<SwsContext, LibererSws>& contexte, QSize auPlus = {});

// The size a picture of `taille` (as decoded, before any turn) is converted to, for `auPlus` as
// above: the same proportions, at least as large as `auPlus` in both directions, never larger than
// the picture.
QSize tailleConvertie(QSize taille, bool tournee, QSize auPlus);
QSize tailleConvertie(const QVideoFrame& trame, QSize auPlus);
