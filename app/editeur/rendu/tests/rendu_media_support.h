#pragma once

// What the render tests read back from a written video with the real FFmpeg.

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

struct FaitsVideo {
  double duree = -1;       // of the container
  double dureeImage = -1;  // of the picture stream
  QStringList flux;        // "video", "audio" in stream order
  int largeur = 0;
  int hauteur = 0;
  QString matrice, primaires, transfert, plage;  // the picture stream's colour tags
};
FaitsVideo lireFaits(const QString& chemin);

// Where the file's picture and sound end on its time line, as FFmpeg's reader gives each stream and
// as GStreamer's demuxer delivers them; -1 where a reader says nothing.
struct FinsDesFlux {
  double imageFfprobe = -1, sonFfprobe = -1;
  double imageGst = -1, sonGst = -1;
};
FinsDesFlux finsDesFlux(const QString& chemin);

// The types of the file's top-level MP4 boxes, in file order ("ftyp", "moov", "mdat"...).
QStringList boitesDeTete(const QString& chemin);

// The file's length as GStreamer's discoverer reads it, in seconds; -1 when it reads none.
double dureeSelonGStreamer(const QString& chemin);

// The colorimetry a second reader, GStreamer's discoverer, finds in the picture stream.
QString colorimetrieGst(const QString& chemin);

// The picture's colour at (x, y) at `t` seconds.
std::optional<QColor> couleurA(const QString& chemin, double t, int x, int y);

// The mean sound level in dB over [t, t + duree).
std::optional<double> niveauSon(const QString& chemin, double t, double duree);

// A 3 s 320x180 clip of one colour at 30 fps with a 440 Hz tone.
bool fabriquerClipUni(const QString& chemin, const QString& couleur, double secondes = 3);
bool fabriquerSon(const QString& chemin, double secondes = 3);

// A 320x160 JPEG made by FFmpeg, its top half red and its bottom half blue as stored, with the EXIF
// orientation "rotate 90" that turns it upright: 160x320, blue on the left and red on the right.
bool fabriquerJpegTourne(const QString& chemin);

bool prochesCouleurs(const QColor& a, const QColor& b, int ecart = 40);
