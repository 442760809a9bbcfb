#pragma once

#include <QFont>
#include <QString>

#include <optional>

// The faces the editor's texts are drawn in. A family a text style names stands for a face
// installed with the program that draws Latin text (a metric-compatible one where there is one),
// so that a missing family never falls to whatever face fontconfig answers, such as a dingbat one.
class PolicesTexte {
 public:
  // An installed face: its family, its width and, for a heavy display family, its least weight.
  struct Face {
    QString famille;
    QFont::Stretch etirement = QFont::Unstretched;
    std::optional<QFont::Weight> graisseMin = std::nullopt;
  };

  // The sans-serif face every other falls back to: the application's own ("DejaVu Sans").
  static const QString& sansSerif();

  // The face that stands for `famille`: the family itself when it is installed, else the one
  // chosen for it; none for a family that is neither (and for an empty one).
  static std::optional<Face> face(const QString& famille);

  // Gives `police`, whose size, weight and slant are set, the face of `famille` (an empty family
  // keeps the font's own), or the sans-serif face when that one cannot draw every character of
  // `texte`.
  static void appliquer(QFont& police, const QString& famille, const QString& texte);

  // Whether the face `police` resolves to is a face of `famille` that draws every visible
  // character of `texte` as text (a symbol face draws none).
  static bool dessine(const QFont& police, const QString& famille, const QString& texte);
};
