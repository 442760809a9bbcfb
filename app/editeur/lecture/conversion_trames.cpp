/*
 * Turns Qt video frames into upright RGB images through libswscale, using the colour matrix and
 * range of the source file. ConvertisseurTrames reads those colours from the file at its first
 * valid frame and falls back on what the frame declares. imageDeTrame then maps the frame, scales
 * and converts it in one pass, and finally mirrors and turns it. Frames that this path cannot
 * handle go through Qt's own toImage. The scaling context is kept by the caller and passed back in
 * for each frame.
 */
#include "conversion_trames.h"

#include <QFile>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>
#include <array>
#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

struct FermerEntree {
  // avformat_close_input wants the address of a pointer to set it to null; here that is the local
  // copy.
  void operator()(AVFormatContext* entree) const { avformat_close_input(&entree); }
};
using Entree = std::unique_ptr<AVFormatContext, FermerEntree>;

// These formats imply full range by themselves, so they settle the matter when the stream states
// no range.
bool formatJpeg(int format) {
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
         format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

// Where libswscale finds the planes of a Qt picture: its pixel format and, for each of its planes,
// the plane of the mapped picture that holds it.
struct Disposition {
  // Left at NONE for a format without an entry, which sends the frame to toImage.
  AVPixelFormat format = AV_PIX_FMT_NONE;
  std::array<int, 3> plans = {0, 1, 2};
};

Disposition dispositionDe(QVideoFrameFormat::PixelFormat format) {
  switch (format) {
    case QVideoFrameFormat::Format_YUV420P: return {AV_PIX_FMT_YUV420P};
    // YV12 stores V before U while YUV420P expects U first, so planes 1 and 2 trade places.
    case QVideoFrameFormat::Format_YV12: return {AV_PIX_FMT_YUV420P, {0, 2, 1}};
    case QVideoFrameFormat::Format_YUV422P: return {AV_PIX_FMT_YUV422P};
    case QVideoFrameFormat::Format_YUV420P10: return {AV_PIX_FMT_YUV420P10LE};
    case QVideoFrameFormat::Format_NV12: return {AV_PIX_FMT_NV12};
    case QVideoFrameFormat::Format_NV21: return {AV_PIX_FMT_NV21};
    case QVideoFrameFormat::Format_P010: return {AV_PIX_FMT_P010LE};
    case QVideoFrameFormat::Format_P016: return {AV_PIX_FMT_P016LE};
    case QVideoFrameFormat::Format_UYVY: return {AV_PIX_FMT_UYVY422};
    case QVideoFrameFormat::Format_YUYV: return {AV_PIX_FMT_YUYV422};
    case QVideoFrameFormat::Format_Y8: return {AV_PIX_FMT_GRAY8};
    case QVideoFrameFormat::Format_Y16: return {AV_PIX_FMT_GRAY16LE};
    default: return {};
  }
}

// Upright as it is meant to be seen.
QImage redresser(QImage image, const QVideoFrame& trame) {
  // Mirrored before it is turned: for a quarter turn, the other order would give a different
  // picture.
  if (trame.mirrored()) image = image.mirrored(true, false);
  if (trame.rotationAngle() != QVideoFrame::Rotation0) {
    QTransform tour;
    tour.rotate(static_cast<int>(trame.rotationAngle()));
    image = image.transformed(tour);
  }
  return image;
}

}  // namespace

void LibererSws::operator()(SwsContext* contexte) const { sws_freeContext(contexte); }

// Gives nothing when the file cannot be opened or has no video stream; the caller then relies on
// the frame.
std::optional<CouleursSource> lireCouleursSource(const QString& chemin) {
  const QByteArray nom = QFile::encodeName(chemin);
  AVFormatContext* brut = nullptr;
  // When opening fails, FFmpeg has already freed the context, so there is nothing to close on this
  // path.
  if (avformat_open_input(&brut, nom.constData(), nullptr, nullptr) < 0) return std::nullopt;
  const Entree entree(brut);
  // A lambda because the search is repeated after avformat_find_stream_info, which may add streams
  // or fill in their parameters.
  const auto flux = [&]() -> const AVCodecParameters* {
    const int i = av_find_best_stream(entree.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    return i >= 0 ? entree->streams[i]->codecpar : nullptr;
  };
  const AVCodecParameters* parametres = flux();
  // Most containers tell the colours in their header; the others only once a picture is read.
  if (parametres == nullptr || (parametres->color_space == AVCOL_SPC_UNSPECIFIED &&
                                parametres->color_range == AVCOL_RANGE_UNSPECIFIED)) {
    if (avformat_find_stream_info(entree.get(), nullptr) < 0) return std::nullopt;
    parametres = flux();
  }
  if (parametres == nullptr) return std::nullopt;
  CouleursSource couleurs;
  couleurs.matrice = parametres->color_space;
  // An unstated range counts as limited, except for the JPEG formats.
  couleurs.pleineGamme = parametres->color_range == AVCOL_RANGE_JPEG ||
                         (parametres->color_range == AVCOL_RANGE_UNSPECIFIED && formatJpeg(parametres->format));
  return couleurs;
}

CouleursSource couleursDeTrame(const QVideoFrame& trame) {
  const QVideoFrameFormat format = trame.surfaceFormat();
  CouleursSource couleurs;
  switch (format.colorSpace()) {
    case QVideoFrameFormat::ColorSpace_BT709: couleurs.matrice = AVCOL_SPC_BT709; break;
    case QVideoFrameFormat::ColorSpace_BT2020: couleurs.matrice = AVCOL_SPC_BT2020_NCL; break;
    // Every other colour space, undefined included, is read with the BT.601 coefficients, which
    // BT470BG stands for.
    default: couleurs.matrice = AVCOL_SPC_BT470BG; break;
  }
  couleurs.pleineGamme = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
  return couleurs;
}

// taille is the stored size and auPlus the displayed one, so a turned frame is transposed for the
// comparison alone. The larger ratio wins, so the result covers auPlus instead of fitting inside
// it: 1920x1080 for 640x480 gives max(0.333, 0.444), hence 854x480. A turned 1920x1080 for 540x960
// gives 960x540, still in stored orientation.
QSize tailleConvertie(QSize taille, bool tournee, QSize auPlus) {
  // An empty auPlus means no limit.
  if (auPlus.isEmpty() || taille.isEmpty()) return taille;
  const QSize droite = tournee ? taille.transposed() : taille;
  const double f = std::min(1.0, std::max(static_cast<double>(auPlus.width()) / droite.width(),
                                          static_cast<double>(auPlus.height()) / droite.height()));
  // A frame is never enlarged.
  if (f >= 1.0) return taille;
  // Rounded up, less what the division leaves over an exact fit.
  const auto cote = [f](int n) { return std::clamp(static_cast<int>(std::ceil(n * f - 1e-6)), 1, n); };
  return {cote(taille.width()), cote(taille.height())};
}

QSize tailleConvertie(const QVideoFrame& trame, QSize auPlus) {
  const bool tournee = trame.rotationAngle() == QVideoFrame::Rotation90 || trame.rotationAngle() == QVideoFrame::Rotation270;
  return tailleConvertie(trame.size(), tournee, auPlus);
}

// contexte goes in and out: sws_getCachedContext reuses it while sizes and formats stay the same
// and frees it otherwise, which is why ownership is released to it and then taken back. The
// toImage fallbacks use neither couleurs nor auPlus.
QImage imageDeTrame(const QVideoFrame& trame, const CouleursSource& couleurs,
                    std::unique_ptr<SwsContext, LibererSws>& contexte, QSize auPlus) {
  if (!trame.isValid()) return {};
  const Disposition disposition = dispositionDe(trame.pixelFormat());
  const int l = trame.width();
  const int h = trame.height();
  if (disposition.format == AV_PIX_FMT_NONE || l <= 0 || h <= 0) return trame.toImage();
  // Mapping needs a frame that is not const; the copy shares the same picture data. Every exit
  // after a successful map has to unmap.
  QVideoFrame lue = trame;
  if (!lue.map(QVideoFrame::ReadOnly)) return trame.toImage();
  const int plans = av_pix_fmt_count_planes(disposition.format);
  // Fewer mapped planes than the format needs would leave the loop below without data to point at.
  if (plans > lue.planeCount()) {
    lue.unmap();
    return trame.toImage();
  }
  const QSize sortie = tailleConvertie(trame, auPlus);
  // Reduced, the bilinear filter widens to the reduction and reads every source pixel.
  contexte.reset(sws_getCachedContext(contexte.release(), l, h, disposition.format, sortie.width(), sortie.height(),
                                      AV_PIX_FMT_BGRA, SWS_BILINEAR | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
  // RGB32 lies in memory as B, G, R, A on a little-endian machine, which matches the BGRA output
  // asked for above.
  QImage image(sortie, QImage::Format_RGB32);
  if (!contexte || image.isNull()) {
    lue.unmap();
    return trame.toImage();
  }
  // The matrix only reads from the picture: RGB out is the same whatever it was.
  sws_setColorspaceDetails(contexte.get(), sws_getCoefficients(couleurs.matrice), couleurs.pleineGamme ? 1 : 0,
                           sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  // libswscale takes four entries; those beyond the format's planes stay null.
  std::array<const std::uint8_t*, 4> source{};
  std::array<int, 4> pas{};
  for (int i = 0; i < plans; ++i) {
    const int plan = disposition.plans[static_cast<std::size_t>(i)];
    source[static_cast<std::size_t>(i)] = lue.bits(plan);
    pas[static_cast<std::size_t>(i)] = lue.bytesPerLine(plan);
  }
  std::uint8_t* const destination[4] = {image.bits(), nullptr, nullptr, nullptr};
  const int pasDestination[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
  const int faites = sws_scale(contexte.get(), source.data(), pas.data(), 0, h, destination, pasDestination);
  // Only now, since the source pointers lead into the mapped memory.
  lue.unmap();
  // sws_scale returns the rows written; fewer than the full height means an incomplete picture.
  if (faites != sortie.height()) return trame.toImage();
  // Turned after the reduction, which is why the output size was worked out in stored orientation.
  return redresser(std::move(image), trame);
}

ConvertisseurTrames::ConvertisseurTrames(QString chemin) : _chemin(std::move(chemin)) {}

QImage ConvertisseurTrames::convertir(const QVideoFrame& trame, QSize auPlus) {
  if (!trame.isValid()) return {};
  if (!_lu) {
    // Set before reading, so a file that cannot be read is tried once and not again for each
    // frame.
    _lu = true;
    _couleurs = lireCouleursSource(_chemin);
  }
  return imageDeTrame(trame, _couleurs.value_or(couleursDeTrame(trame)), _contexte, auPlus);
}
