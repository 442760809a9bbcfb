#include "polices_texte.h"

#include <QFontDatabase>
#include <QRawFont>

#include <array>
#include <utility>

namespace {

// The faces that stand for the families the editor offers when they are not installed. Liberation
// has the same metrics as Arial, Times New Roman and Courier New; the others are near in design:
// DejaVu Sans shares Verdana's wide screen letters, Cabin is a humanist sans as Trebuchet MS is,
// DejaVu Serif a large-eyed screen serif as Georgia is, DejaVu Sans Condensed Bold a heavy narrow
// sans as Impact is, and Comic Neue was drawn after Comic Sans.
const std::array<std::pair<const char*, PolicesTexte::Face>, 8>& faces() {
  static const std::array<std::pair<const char*, PolicesTexte::Face>, 8> table = {{
      {"Arial", {QStringLiteral("Liberation Sans")}},
      {"Verdana", {QStringLiteral("DejaVu Sans")}},
      {"Trebuchet MS", {QStringLiteral("Cabin")}},
      {"Georgia", {QStringLiteral("DejaVu Serif")}},
      {"Times New Roman", {QStringLiteral("Liberation Serif")}},
      {"Impact", {QStringLiteral("DejaVu Sans"), QFont::Condensed, QFont::Bold}},
      {"Courier New", {QStringLiteral("Liberation Mono")}},
      {"Comic Sans MS", {QStringLiteral("Comic Neue")}},
  }};
  return table;
}

bool installee(const QString& famille) {
  return QFontDatabase::families().contains(famille, Qt::CaseInsensitive);
}

// Spaces, line breaks and format marks are drawn by no face.
bool visible(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
      return false;
    default:
      return true;
  }
}

void donnerFace(QFont& police, const PolicesTexte::Face& face) {
  police.setFamily(face.famille);
  police.setStretch(face.etirement);
  if (face.graisseMin && police.weight() < *face.graisseMin) police.setWeight(*face.graisseMin);
}

}  // namespace

const QString& PolicesTexte::sansSerif() {
  static const QString nom = QStringLiteral("DejaVu Sans");
  return nom;
}

std::optional<PolicesTexte::Face> PolicesTexte::face(const QString& famille) {
  if (famille.isEmpty()) return std::nullopt;
  if (installee(famille)) return Face{famille};
  for (const auto& [nom, face] : faces()) {
    if (famille.compare(QLatin1String(nom), Qt::CaseInsensitive) == 0 && installee(face.famille)) return face;
  }
  return std::nullopt;
}

bool PolicesTexte::dessine(const QFont& police, const QString& famille, const QString& texte) {
  const QRawFont brute = QRawFont::fromFont(police);
  if (!brute.isValid() || brute.familyName().compare(famille, Qt::CaseInsensitive) != 0) return false;
  // A symbol face answers for Latin code points with its own pictures.
  if (brute.supportedWritingSystems().contains(QFontDatabase::Symbol)) return false;
  for (const char32_t c : texte.toUcs4()) {
    if (visible(c) && !brute.supportsCharacter(c)) return false;
  }
  return true;
}

void PolicesTexte::appliquer(QFont& police, const QString& famille, const QString& texte) {
  if (famille.isEmpty()) {
    const QString propre = QRawFont::fromFont(police).familyName();
    if (!propre.isEmpty() && dessine(police, propre, texte)) return;
  } else if (const std::optional<Face> choisie = face(famille)) {
    QFont essai = police;
    donnerFace(essai, *choisie);
    if (dessine(essai, choisie->famille, texte)) {
      police = essai;
      return;
    }
  }
  donnerFace(police, Face{sansSerif()});
}
